#pragma once

#include <memory>

#include "engine/render/SpringCompositor.h"
#include "engine/render/SpringShaderLibrary.h"

namespace lumaquill {

namespace render_detail {
struct GlCore;
}

// The GPU backend: renders through EGL + OpenGL ES 3.0 without any window or display server. It
// uses the EGL device platform (a real GPU) and falls back to Mesa's surfaceless platform (which
// also serves the llvmpipe software rasteriser).
//
// Threads: each calling thread gets its own EGL context, made lazily on its first call, and all
// contexts sit in one share group (programs and textures are shared; framebuffers and per-frame
// uniform buffers are per context). A call makes the thread's context current and restores
// whatever context the thread had current before it returns. A thread's context is released when
// the thread ends or when the compositor's last user (the compositor itself, its textures and
// render targets) goes away, whichever comes first.
class GlSpringCompositor final : public SpringCompositor {
public:
    // With the built-in shaders, or with `library`. Throws CompositorError:
    //  - metalUnavailable when no EGL display with an OpenGL ES 3.0 context can be had;
    //  - pipelineFailed("Missing springCompositeVertex/springCompositeFragment in default
    //    metallib") when a shader source or either function is missing;
    //  - pipelineFailed(driver's compile or link log) when the GPU rejects the shaders.
    GlSpringCompositor();
    explicit GlSpringCompositor(const SpringShaderLibrary& library);
    ~GlSpringCompositor() override;

    RenderBackend backend() const override { return RenderBackend::gpu; }
    std::shared_ptr<SourceTexture> makeTexture(const QImage& image) const override;
    std::shared_ptr<SourceTexture> makeTexture(const VideoFrameBuffer& frame) const override;
    bool updateTexture(SourceTexture& texture, const VideoFrameBuffer& frame) const override;
    std::unique_ptr<SpringRenderTarget> makeRenderTarget(int width, int height) const override;
    bool encode(const SourceTexture& source, SpringRenderTarget& target, const CameraFrameState& camera,
                const SpringZoomSettings& settings, std::int32_t splitCompare) const override;
    std::optional<QImage> renderImage(const SourceTexture& source, double outputWidth, double outputHeight,
                                      const CameraFrameState& camera, const SpringZoomSettings& settings,
                                      std::int32_t splitCompare) const override;
    std::map<std::string, int> shaderUniformOffsets() const override;
    std::string deviceDescription() const override;

private:
    std::shared_ptr<render_detail::GlCore> core_;
};

}  // namespace lumaquill
