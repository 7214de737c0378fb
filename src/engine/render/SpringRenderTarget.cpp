/*
 * Reads the finished frame into a newly allocated premultiplied ARGB32 QImage through readBGRA,
 * giving nothing when allocation or readback fails.
 */
#include "engine/render/SpringRenderTarget.h"

namespace lumaquill {

std::optional<QImage> SpringRenderTarget::toImage() const {
    QImage image(width(), height(), QImage::Format_ARGB32_Premultiplied);
    // A null image means the allocation failed, for example at a zero or negative size, so there
    // is no buffer for readBGRA to fill.
    if (image.isNull()) return std::nullopt;
    // The QImage's own bytesPerLine is passed as the stride, so any row padding the image has is
    // kept.
    if (!readBGRA(image.bits(), static_cast<int>(image.bytesPerLine()))) return std::nullopt;
    return image;
}

}  // namespace lumaquill
