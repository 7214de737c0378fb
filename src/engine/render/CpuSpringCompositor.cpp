/*
 * Builds CPU textures and render targets that all share one row pool, and accepts back only those
 * made on that same pool. Pictures and video frames are copied into a CpuSourceImage held by a
 * CpuSourceTexture; video conversion runs on the pool. encode does no pixel work: it stores on the
 * target a CpuFrame holding the picture's image, the target size and the camera state. renderImage
 * builds the same kind of CpuFrame and shades it at once into a QImage through the pool. Every
 * picture and target side is capped at kMaxSize.
 */
#include "engine/render/CpuSpringCompositor.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/render/CpuFrame.h"
#include "engine/render/CpuRenderTarget.h"
#include "engine/render/CpuSourceImage.h"
#include "engine/render/CpuSourceTexture.h"
#include "engine/render/RowPool.h"
#include "engine/render/VideoFrameBuffer.h"

namespace lumaquill {

using namespace render_detail;

namespace {

// The largest picture and target side, as a GL driver's texture limit.
constexpr int kMaxSize = 16384;

}  // namespace

// hardware_concurrency may report 0 when the core count is unknown; max(1u, ...) still gives one
// thread, and 8 reported cores give 8 threads.
CpuSpringCompositor::CpuSpringCompositor()
    : CpuSpringCompositor(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))) {}

// Zero or negative counts become 1. Every texture and target made here holds this same shared
// pool, so the pool outlives the compositor while any of them lives.
CpuSpringCompositor::CpuSpringCompositor(int threads)
    : pool_(std::make_shared<RowPool>(std::max(threads, 1))) {}

CpuSpringCompositor::~CpuSpringCompositor() = default;

std::string CpuSpringCompositor::deviceDescription() const {
    return "CPU compositor, " + std::to_string(pool_->threads()) + " threads";
}

std::shared_ptr<SourceTexture> CpuSpringCompositor::makeTexture(const QImage& image) const {
    // A null image yields no texture rather than an empty one.
    if (image.isNull()) return nullptr;
    // A picture wider or taller than allowed is scaled down to fit, keeping its aspect.
    QImage pixels = image;
    // Both sides are tested; e.g. 20000 x 10000 scales to 16384 x 8192, and 16384 x 16384 is kept
    // as is.
    if (image.width() > kMaxSize || image.height() > kMaxSize) {
        pixels = image.scaled(kMaxSize, kMaxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (pixels.isNull()) return nullptr;
    }
    // The picture is sized from the possibly scaled pixels, not from the input image.
    auto picture = std::make_shared<CpuSourceImage>(pixels.width(), pixels.height());
    picture->assign(pixels);
    return std::make_shared<CpuSourceTexture>(pool_, std::move(picture));
}

std::shared_ptr<SourceTexture> CpuSpringCompositor::makeTexture(const VideoFrameBuffer& frame) const {
    // Frames that validVideoFrame rejects against kMaxSize give no texture; the frame's pixels are
    // converted on the pool's threads.
    if (!validVideoFrame(frame, kMaxSize)) return nullptr;
    auto picture = std::make_shared<CpuSourceImage>(frame.width, frame.height);
    picture->assign(frame, *pool_);
    return std::make_shared<CpuSourceTexture>(pool_, std::move(picture));
}

bool CpuSpringCompositor::updateTexture(SourceTexture& texture, const VideoFrameBuffer& frame) const {
    // Only a CPU texture from this compositor's pool, with the frame's exact size, is refilled; a
    // size change needs a new texture from makeTexture.
    auto* mine = dynamic_cast<CpuSourceTexture*>(&texture);
    if (mine == nullptr || mine->pool != pool_ || frame.width != mine->width() ||
        frame.height != mine->height() || !validVideoFrame(frame, kMaxSize)) {
        return false;
    }
    // A frame encoded from the old pixels and not read yet keeps them.
    if (mine->image.use_count() > 1)
        mine->image = std::make_shared<CpuSourceImage>(frame.width, frame.height);
    // When the old image was still shared, this writes into the fresh one, so a CpuFrame that
    // holds the old pointer keeps its pixels; an unshared image is overwritten in place.
    mine->image->assign(frame, *pool_);
    return true;
}

std::unique_ptr<SpringRenderTarget> CpuSpringCompositor::makeRenderTarget(int width, int height) const {
    // The same per-side cap as textures; zero or negative sizes give no target.
    if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize) return nullptr;
    return std::make_unique<CpuRenderTarget>(pool_, width, height);
}

bool CpuSpringCompositor::encode(const SourceTexture& source, SpringRenderTarget& target,
                                 const CameraFrameState& camera, const SpringZoomSettings& settings,
                                 std::int32_t splitCompare) const {
    const auto* picture = dynamic_cast<const CpuSourceTexture*>(&source);
    auto* destination = dynamic_cast<CpuRenderTarget*>(&target);
    // Both objects must come from this pool, and the target must report itself usable here, or
    // nothing is stored.
    if (picture == nullptr || destination == nullptr || picture->pool != pool_ ||
        destination->pool != pool_ || !destination->usableHere()) {
        return false;
    }
    // The new frame replaces any frame stored before; it holds picture->image by shared pointer,
    // which is what raises that image's use count and sends the next updateTexture into a fresh
    // image.
    destination->frame = std::make_shared<CpuFrame>(picture->image, destination->width(),
                                                    destination->height(), camera, settings, splitCompare);
    return true;
}

std::optional<QImage> CpuSpringCompositor::renderImage(const SourceTexture& source, double outputWidth,
                                                       double outputHeight, const CameraFrameState& camera,
                                                       const SpringZoomSettings& settings,
                                                       std::int32_t splitCompare) const {
    const auto* picture = dynamic_cast<const CpuSourceTexture*>(&source);
    // Non-finite sizes and sizes below 1 are rejected first, so the truncation below never yields
    // 0; 16384.7 passes and becomes 16384, while 16385.0 fails.
    if (picture == nullptr || picture->pool != pool_ || !std::isfinite(outputWidth) ||
        !std::isfinite(outputHeight) || outputWidth < 1 || outputHeight < 1 ||
        outputWidth >= kMaxSize + 1.0 || outputHeight >= kMaxSize + 1.0) {
        return std::nullopt;
    }
    // The casts truncate: 1280.9 x 720.5 renders 1280 x 720.
    const CpuFrame frame(picture->image, static_cast<int>(outputWidth), static_cast<int>(outputHeight),
                         camera, settings, splitCompare);
    QImage image(frame.width(), frame.height(), QImage::Format_ARGB32_Premultiplied);
    // A failed allocation gives a null QImage, reported as no image.
    if (image.isNull()) return std::nullopt;
    // renderBGRA writes the rows straight into the image's bits at its bytesPerLine stride.
    frame.renderBGRA(*pool_, image.bits(), image.bytesPerLine());
    return image;
}

}  // namespace lumaquill
