#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace lumaquill {

// A blurred drop shadow under a rounded rectangle (the platform's "shadow with radius R"): the
// shape filled with the colour, blurred with a Gaussian-like kernel of standard deviation R / 2,
// moved by the offset. The blurred picture is kept and reused while the shape's size, the radius
// and the pixel density stay the same, so repainting over a moving preview costs one image draw.
class SoftShadow {
public:
    void draw(QPainter& painter, const QRectF& shape, double cornerRadius, const QColor& color, double radius,
              QPointF offset);

private:
    QImage image_;
    QSizeF shapeSize_;
    double cornerRadius_ = -1;
    double radius_ = -1;
    double pixelRatio_ = 0;
    QColor color_;
};

}  // namespace lumaquill
