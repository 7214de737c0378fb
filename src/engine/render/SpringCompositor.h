#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/camera/CameraFrameState.h"
#include "engine/model/SpringZoomSettings.h"
#include "engine/render/CompositorError.h"
#include "engine/render/SourceTexture.h"
#include "engine/render/SpringRenderTarget.h"
#include "engine/render/SpringShaderLibrary.h"
#include "engine/render/VideoFrameBuffer.h"

namespace lumaquill {

namespace render_detail {
struct ThreadContext;
}

// Which compositor renders: the GPU through EGL + OpenGL ES, or the CPU compositor, which shades
// the same frames on every core with no GPU (much faster than a software GL rasteriser).
enum class RenderBackend { gpu, cpu };

// Renders output frames on the GPU through EGL + OpenGL ES 3.0, without any window or display
// server: it uses the EGL device platform (a real GPU) and falls back to Mesa's surfaceless
// platform (which also serves the llvmpipe software rasteriser).
//
// A frame is the source sampled through the camera viewport, framed as a rounded window with a
// soft shadow on a procedural backdrop (settings.backdrop), with the cursor pointer, reticle,
// click pulse and motion blur, or the unprocessed source (compare mode 2), or the A/B split of
// both at settings.splitPosition (mode 1: unprocessed left, processed right). Geometry and units
// are described in SpringFrameLayout.h.
//
// Threads: the object is immutable after construction and every member is safe to call from
// several threads at once. Each calling thread gets its own EGL context, made lazily on its first
// call, and all contexts sit in one share group (programs and textures are shared; framebuffers
// and per-frame uniform buffers are per context). A call makes the thread's context current and
// restores whatever context the thread had current before it returns. A thread's context is
// released when the thread ends or when the compositor's last user (the compositor itself, its
// textures and render targets) goes away, whichever comes first.
//
// Backend: the default constructor takes the GL compositor when the machine has a real GPU (an
// EGL device that is not Mesa's software one), else the CPU compositor, which is several times
// faster than a software GL rasteriser. The environment variable LUMAQUILL_RENDERER forces one:
// "gpu" or "cpu" (anything else chooses as above). The CPU compositor renders the same pictures
// (within 2 levels per channel, 4 where the window blends two mip levels); its textures are CPU
// pictures, its targets shade a frame when it is read (straight into the caller's BGRA or YUV
// rows), and it cannot fail to construct. The other members behave the same on both.
class SpringCompositor {
public:
    // The compositor chosen as above; the GL one with its built-in shaders. The GL compositor
    // throws CompositorError:
    //  - metalUnavailable when no EGL display with an OpenGL ES 3.0 context can be had;
    //  - pipelineFailed("Missing springCompositeVertex/springCompositeFragment in default
    //    metallib") when a shader source or either function is missing;
    //  - pipelineFailed(driver's compile or link log) when the GPU rejects the shaders.
    SpringCompositor();
    explicit SpringCompositor(RenderBackend backend);
    // Always the GPU compositor.
    explicit SpringCompositor(const SpringShaderLibrary& library);

    // The backend LUMAQUILL_RENDERER names, else the one chosen for this machine (see above).
    static RenderBackend backendFromEnvironment();
    RenderBackend backend() const;
    ~SpringCompositor();
    SpringCompositor(const SpringCompositor&) = delete;
    SpringCompositor& operator=(const SpringCompositor&) = delete;

    // A still image as a source texture (any QImage format). An image wider or taller than the
    // GPU allows is scaled down to fit, keeping its aspect. Nothing when the image is null or on
    // GPU failure.
    std::shared_ptr<SourceTexture> makeTexture(const QImage& image) const;
    // A decoded video frame as a source texture; the pixels are copied, YUV is converted to RGB on
    // the GPU. Nothing on a malformed buffer or GPU failure.
    std::shared_ptr<SourceTexture> makeTexture(const VideoFrameBuffer& frame) const;
    // Re-uploads a frame of the texture's own size into it without reallocating (the exporter's
    // per-frame path). False, leaving the texture unchanged, when the size differs or on failure.
    bool updateTexture(SourceTexture& texture, const VideoFrameBuffer& frame) const;

    // A destination of the given pixel size for encode on the calling thread; nullptr on failure
    // (size not positive or beyond the GPU's limit).
    std::unique_ptr<SpringRenderTarget> makeRenderTarget(int width, int height) const;

    // Renders one frame into `target` (cleared first to (0.04, 0.04, 0.05, 1)). Returns once the
    // work is submitted; reading the target waits for it. False when nothing could be drawn
    // (e.g. the target belongs to another thread).
    bool encode(const SourceTexture& source, SpringRenderTarget& target, const CameraFrameState& camera,
                const SpringZoomSettings& settings, std::int32_t splitCompare) const;

    // Renders one frame synchronously into a new image of outputWidth x outputHeight truncated to
    // whole pixels, Format_ARGB32_Premultiplied (memory B, G, R, A). Nothing on any failure.
    std::optional<QImage> renderImage(const SourceTexture& source, double outputWidth, double outputHeight,
                                      const CameraFrameState& camera, const SpringZoomSettings& settings,
                                      std::int32_t splitCompare) const;

    // The byte offset of every member of the shaders' `SpringUniforms` block as the GL driver
    // laid it out, by member name (for checking it against SpringUniformsBridge); empty for the
    // CPU compositor.
    std::map<std::string, int> shaderUniformOffsets() const;

    // Which EGL platform and renderer serve this compositor, e.g. "surfaceless: llvmpipe (...)",
    // or "CPU compositor, N threads".
    std::string deviceDescription() const;

    struct Core;
    struct CpuCore;

private:
    // A new source texture of the given size with its mipmapped storage, filled by `upload` with
    // the calling thread's context current; nothing when any step fails.
    std::shared_ptr<SourceTexture> newSourceTexture(
        int width, int height,
        const std::function<bool(SourceTexture::Impl&, render_detail::ThreadContext&)>& upload) const;

    std::shared_ptr<Core> core_;    // the GPU compositor's, or
    std::shared_ptr<CpuCore> cpu_;  // the CPU compositor's
};

}  // namespace lumaquill
