/*
 * Renders a drop shadow by drawing the rounded shape as an 8-bit alpha mask with a margin around
 * it, blurring that mask with three box passes, and tinting it into a premultiplied ARGB image at
 * the device's pixel density. draw rebuilds that image only when the shape size, corner radius,
 * blur radius, pixel ratio or colour differs from the cached fields. It then paints the image
 * shifted back by the margin, so the shape lands at the requested place plus the offset.
 */
#include "ui/SoftShadow.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

// One horizontal and one vertical running-sum box blur of the alpha channel (8-bit, one byte per
// pixel) with the given half width.
void boxBlur(std::vector<int>& alpha, int width, int height, int half) {
    // A half width of 0 would be a one-pixel window, which changes nothing.
    if (half <= 0) return;
    std::vector<int> line(static_cast<std::size_t>(std::max(width, height)));
    const int span = 2 * half + 1;
    for (int y = 0; y < height; ++y) {
        int* row = alpha.data() + static_cast<std::ptrdiff_t>(y) * width;
        int sum = 0;
        // The window sum starts centred on index 0, with out-of-range indices clamped to the
        // edges, so border pixels are repeated rather than read past the row.
        for (int i = -half; i <= half; ++i) sum += row[std::clamp(i, 0, width - 1)];
        for (int x = 0; x < width; ++x) {
            // Results go to a separate buffer because the running sum still needs the unblurred
            // neighbours; the integer division truncates.
            line[x] = sum / span;
            // Slides the window one step: adds the pixel entering on the right and drops the one
            // leaving on the left, both clamped to the row.
            sum += row[std::min(x + half + 1, width - 1)] - row[std::max(x - half, 0)];
        }
        std::copy_n(line.begin(), width, row);
    }
    for (int x = 0; x < width; ++x) {
        int sum = 0;
        const auto at = [&](int y) {
            return alpha[static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * width + x];
        };
        for (int i = -half; i <= half; ++i) sum += at(i);
        for (int y = 0; y < height; ++y) {
            line[y] = sum / span;
            sum += at(y + half + 1) - at(y - half);
        }
        for (int y = 0; y < height; ++y) alpha[static_cast<std::size_t>(y) * width + x] = line[y];
    }
}

}  // namespace

void SoftShadow::draw(QPainter& painter, const QRectF& shape, double cornerRadius, const QColor& color,
                      double radius, QPointF offset) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // 1.5 times the radius is three standard deviations (sigma is radius / 2), so the blur's tail
    // fits inside the image; e.g. radius 8 gives a 12-pixel logical margin.
    const double margin = std::ceil(radius * 1.5);
    if (image_.isNull() || shape.size() != shapeSize_ || cornerRadius != cornerRadius_ || radius != radius_ ||
        ratio != pixelRatio_ || color != color_) {
        const QSizeF logical(shape.width() + 2 * margin, shape.height() + 2 * margin);
        const int w = std::max(1, static_cast<int>(std::ceil(logical.width() * ratio)));
        const int h = std::max(1, static_cast<int>(std::ceil(logical.height() * ratio)));
        QImage mask(w, h, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.scale(ratio, ratio);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawPath(StudioTheme::roundedRect(QRectF(QPointF(margin, margin), shape.size()), cornerRadius));
        }
        std::vector<int> alpha(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            const uchar* row = mask.constScanLine(y);
            for (int x = 0; x < w; ++x) alpha[static_cast<std::size_t>(y) * w + x] = row[x];
        }
        // Three box passes approximate a Gaussian; each of half width h adds h(h+1)/3 to the variance.
        const double sigma = radius / 2.0 * ratio;
        // Three passes of half width h give variance h(h+1), so h solves h(h+1) = sigma squared;
        // e.g. radius 8 at ratio 1: sigma 4, (sqrt(65) - 1) / 2 is about 3.53, rounded to 4.
        const int half =
            std::max(0, static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
        for (int pass = 0; pass < 3; ++pass) boxBlur(alpha, w, h, half);

        image_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        const double a = color.alphaF();
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const double coverage = alpha[static_cast<std::size_t>(y) * w + x] / 255.0 * a;
                // Premultiplied: each channel is scaled by the final alpha byte; e.g. full mask
                // coverage with a colour alpha of 0.5 gives alpha 128, and pure red then gets a
                // red of 128.
                const int alphaByte = static_cast<int>(std::lround(coverage * 255));
                row[x] = qRgba(static_cast<int>(std::lround(color.redF() * alphaByte)),
                               static_cast<int>(std::lround(color.greenF() * alphaByte)),
                               static_cast<int>(std::lround(color.blueF() * alphaByte)), alphaByte);
            }
        }
        // Tagging the ratio makes drawImage paint the image at its logical size.
        image_.setDevicePixelRatio(ratio);
        shapeSize_ = shape.size();
        cornerRadius_ = cornerRadius;
        radius_ = radius;
        pixelRatio_ = ratio;
        color_ = color;
    }
    painter.drawImage(shape.topLeft() + offset - QPointF(margin, margin), image_);
}

}  // namespace lumaquill
