#pragma once

#include <memory>

#include "engine/render/SpringCompositor.h"

namespace lumaquill {

namespace render_detail {
class RowPool;
}

// The CPU backend: shades the frames the GL backend's shaders shade, row by row with SIMD on a
// pool of threads (several times faster than a software GL rasteriser). Its textures are CPU
// pictures with a mip chain; its targets shade a frame when it is read, straight into the
// caller's BGRA or YUV rows. It cannot fail to construct. Pictures and targets are at most
// 16384 pixels on a side.
//
// Threads: calls from several threads at once take turns on the row pool (one frame at a time
// uses all of its threads).
class CpuSpringCompositor final : public SpringCompositor {
public:
    // Rows are shaded on one thread per core.
    CpuSpringCompositor();
    // Rows are shaded on `threads` threads, the calling one included (at least 1).
    explicit CpuSpringCompositor(int threads);
    ~CpuSpringCompositor() override;

    RenderBackend backend() const override { return RenderBackend::cpu; }
    std::shared_ptr<SourceTexture> makeTexture(const QImage& image) const override;
    std::shared_ptr<SourceTexture> makeTexture(const VideoFrameBuffer& frame) const override;
    bool updateTexture(SourceTexture& texture, const VideoFrameBuffer& frame) const override;
    std::unique_ptr<SpringRenderTarget> makeRenderTarget(int width, int height) const override;
    bool encode(const SourceTexture& source, SpringRenderTarget& target, const CameraFrameState& camera,
                const SpringZoomSettings& settings, std::int32_t splitCompare) const override;
    std::optional<QImage> renderImage(const SourceTexture& source, double outputWidth, double outputHeight,
                                      const CameraFrameState& camera, const SpringZoomSettings& settings,
                                      std::int32_t splitCompare) const override;
    // Empty: there are no shaders.
    std::map<std::string, int> shaderUniformOffsets() const override { return {}; }
    std::string deviceDescription() const override;

private:
    std::shared_ptr<render_detail::RowPool> pool_;
};

}  // namespace lumaquill
