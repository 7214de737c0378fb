#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

#include "engine/model/CaptionSegment.h"

class QPainter;

namespace lumaquill {

// The caption shown at time t (seconds on the recording) from a list sorted by start time: the
// segment with text whose start is at or before t and whose end is after it; none otherwise.
const CaptionSegment* activeCaption(const std::vector<CaptionSegment>& segments, double t);

// The caption band drawn over the preview and burned into exports: white semibold text, wrapped
// and centred, in a rounded dark translucent box at the bottom centre of the frame. At scale 1
// (the preview, in logical pixels) the text is 19 pixels, the padding 18 across and 8 down, the
// corner radius 10, the box 10 above the frame's bottom edge and at least 24 in from its sides;
// every length is multiplied by the scale.
namespace caption_band {

// The scale of an exported frame of this size: its shorter side over 540 (a 1080p export draws
// the caption twice the preview's size).
double scaleFor(int width, int height);
QFont font(double scale);
// The box a text takes in `frame`.
QRectF boxFor(const QRectF& frame, const QString& text, double scale);
// The box (black at 0.84, a hairline of white at 0.08) and the text in it.
void paint(QPainter& painter, const QRectF& box, const QString& text, double scale);

}  // namespace caption_band

}  // namespace lumaquill
