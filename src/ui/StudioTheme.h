#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>

class QPainter;
class QPalette;

namespace lumaquill {

// The studio's fixed dark palette and drawing conventions, the one place every view draws from.
//
// Sizes are device-independent pixels (Qt's logical pixels); a font size N is N logical pixels
// high (em size). Text is Inter, with Noto Sans CJK for scripts Inter lacks.
namespace StudioTheme {

// Palette: sRGB, opaque unless an opacity is part of the name's meaning.
QColor stageBg();
QColor canvasBg();
QColor surfaceBg();
QColor elevatedBg();
QColor controlBg();
QColor hairline();        // white at 0.08: 1-pixel borders and rules
QColor hairlineStrong();  // white at 0.15
QColor inkPrimary();
QColor inkSecondary();
QColor inkMuted();
QColor indigo();
QColor indigoLight();
QColor indigoSoft();  // indigo at 0.22
QColor clipGoldTop();
QColor clipGoldBot();
QColor clipGoldBorder();
QColor cutBadgeBg();
QColor cutBadgeInk();
QColor crimson();
QColor emerald();

// `color` with its alpha replaced by `opacity` (0..1).
QColor withOpacity(QColor color, double opacity);

// The preview's empty backdrop (what shows before the first frame arrives).
QColor previewClear();

enum class Weight { regular, medium, semibold, bold };

// The text font at `size` logical pixels; `monospaced` selects the monospaced design.
QFont font(double size, Weight weight = Weight::regular, bool monospaced = false);

// A rounded rectangle with continuous (smoothed) corners: each corner is a cubic curve that
// starts further along the edge than a circular arc would, so the curvature has no step where
// the straight edge meets the corner.
QPainterPath roundedRect(const QRectF& rect, double radius);

// Fills `rect` as a rounded rectangle `radius` with `fill`, then strokes a 1-pixel `border` on its
// outline (no border when the colour is fully transparent). The stroke lies inside the shape.
void drawCard(QPainter& painter, const QRectF& rect, double radius, const QBrush& fill, const QColor& border);

// The keyboard focus ring of a control whose outline is `rect` rounded by `radius` (a capsule, or a
// circle on a square, once `radius` reaches half the shorter side): a 2-pixel indigoLight line along
// the inside of the outline with a 1-pixel dark line just inside it, which keeps the ring apart
// from an indigo or bright face. Drawn over the face, last.
void drawFocusRing(QPainter& painter, const QRectF& rect, double radius);

// The application palette for standard widgets (menus, dialogs, scroll bars): always dark,
// whatever the desktop says.
QPalette darkPalette();

// Style sheet for the menu bar and menus in the studio look.
QString menuStyleSheet();

}  // namespace StudioTheme

}  // namespace lumaquill
