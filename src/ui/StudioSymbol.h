#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include "ui/StudioTheme.h"

class QPainter;

namespace lumaquill {

// The studio's own small vector symbol set, drawn with QPainterPath at any size. A symbol of size N
// fits the glyph box of N-pixel text: its ink is about 0.75 N high; strokes thicken with the weight.
enum class StudioSymbol {
    chevronDown,       // "chevron.down"
    squareAndArrowUp,  // "square.and.arrow.up"
    playFill,          // "play.fill"
    pauseFill,         // "pause.fill"
    xmark,             // "xmark"
    wandAndStars,      // "wand.and.stars"
    arrowClockwise,    // "arrow.clockwise"
};

// The width and height the symbol takes in a row of text of the given size.
QSizeF symbolSize(StudioSymbol symbol, double size);

// Draws the symbol with its box's top-left corner at `origin`.
void drawSymbol(QPainter& painter, StudioSymbol symbol, QPointF origin, double size,
                StudioTheme::Weight weight, const QColor& color);

}  // namespace lumaquill
