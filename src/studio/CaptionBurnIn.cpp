/*
 * Turns the caption active at a recording time into a positioned image for the exporter, painting
 * each segment's band once. overlayAt looks up the segment and takes the mutex. It returns the
 * cached overlay when the segment matches the last one painted; otherwise it paints a new image
 * and replaces the cache. The cache holds a single overlay, so going back to an earlier segment
 * paints it again.
 */
#include "studio/CaptionBurnIn.h"

#include <QPainter>
#include <cmath>

#include "studio/CaptionBand.h"

namespace lumaquill {

CaptionBurnIn::CaptionBurnIn(std::vector<CaptionSegment> segments, int width, int height)
    : segments_(std::move(segments)), width_(width), height_(height) {}

std::shared_ptr<const FrameOverlay> CaptionBurnIn::overlayAt(double t) const {
    const CaptionSegment* segment = activeCaption(segments_, t);
    // Gaps return before the lock and leave the cache as it is.
    if (segment == nullptr) return nullptr;
    std::lock_guard lock(mutex_);
    // segments_ is only set by the constructor, so a pointer into it identifies one segment across
    // calls.
    if (segment == cachedSegment_) return cached_;

    const double scale = caption_band::scaleFor(width_, height_);
    const QString text = QString::fromStdString(segment->text);
    const QRectF box = caption_band::boxFor(QRectF(0, 0, width_, height_), text, scale);
    // The image covers the box's whole pixels (and one more for the hairline's antialiasing).
    const QRect pixels = box.toAlignedRect().adjusted(-1, -1, 1, 1);
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // Shifts the painter so the box's frame coordinates land inside the image, whose origin is
        // the top left of pixels.
        painter.translate(-pixels.topLeft());
        caption_band::paint(painter, box, text, scale);
    }
    auto overlay = std::make_shared<FrameOverlay>();
    overlay->image = std::move(image);
    // The position is in frame pixels, taken from the padded aligned rectangle rather than from
    // box.
    overlay->x = pixels.x();
    overlay->y = pixels.y();
    cachedSegment_ = segment;
    cached_ = std::move(overlay);
    return cached_;
}

std::function<std::shared_ptr<const FrameOverlay>(const CameraFrameState&)> CaptionBurnIn::exportOverlay(
    std::vector<CaptionSegment> segments, int width, int height) {
    if (segments.empty()) return {};
    auto burnIn = std::make_shared<const CaptionBurnIn>(std::move(segments), width, height);
    // The lambda shares ownership of burnIn, so the cache lives as long as any copy of the
    // returned function.
    return [burnIn](const CameraFrameState& state) { return burnIn->overlayAt(state.sourceTime); };
}

}  // namespace lumaquill
