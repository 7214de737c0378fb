#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/camera/CameraFrameState.h"
#include "engine/model/SpringZoomSettings.h"
#include "engine/render/CompositorError.h"
#include "engine/render/SourceTexture.h"
#include "engine/render/SpringRenderTarget.h"
#include "engine/render/VideoFrameBuffer.h"

namespace lumaquill {

// Which backend renders: the GPU through EGL + OpenGL ES (GlSpringCompositor), or the CPU
// compositor (CpuSpringCompositor), which shades the same frames on every core with no GPU (much
// faster than a software GL rasteriser).
enum class RenderBackend { gpu, cpu };

// The compositor: renders output frames from a source picture, a camera state and the settings.
// Callers hold it through this interface; makeSpringCompositor() (SpringCompositorFactory.h)
// starts the backend the program uses, trying the GPU first and falling back to the CPU.
//
// A frame is the source sampled through the camera viewport, framed as a rounded window with a
// soft shadow on a procedural backdrop (settings.backdrop), with the cursor pointer, reticle,
// click pulse and motion blur, or the unprocessed source (compare mode 2), or the A/B split of
// both at settings.splitPosition (mode 1: unprocessed left, processed right). Geometry and units
// are described in SpringFrameLayout.h. Both backends render the same pictures (within 2 levels
// per channel, 4 where the window blends two mip levels).
//
// Textures and render targets belong to the compositor that made them (or one sharing its
// device): handed to another backend, every call fails (false / nothing). They keep the
// backend's shared state alive, so they may outlive the compositor object.
//
// Threads: a compositor is immutable after construction and every member is safe to call from
// several threads at once. A render target belongs to the thread that made it.
class SpringCompositor {
public:
    virtual ~SpringCompositor() = default;
    SpringCompositor(const SpringCompositor&) = delete;
    SpringCompositor& operator=(const SpringCompositor&) = delete;

    virtual RenderBackend backend() const = 0;

    // A still image as a source texture (any QImage format). An image wider or taller than the
    // backend allows is scaled down to fit, keeping its aspect. Nothing when the image is null or
    // on failure.
    virtual std::shared_ptr<SourceTexture> makeTexture(const QImage& image) const = 0;
    // A decoded video frame as a source texture; the pixels are copied, YUV is converted to RGB.
    // Nothing on a malformed buffer or failure.
    virtual std::shared_ptr<SourceTexture> makeTexture(const VideoFrameBuffer& frame) const = 0;
    // Re-uploads a frame of the texture's own size into it without reallocating (the exporter's
    // per-frame path). False, leaving the texture unchanged, when the size differs or on failure.
    virtual bool updateTexture(SourceTexture& texture, const VideoFrameBuffer& frame) const = 0;

    // A destination of the given pixel size for encode on the calling thread; nullptr on failure
    // (size not positive or beyond the backend's limit).
    virtual std::unique_ptr<SpringRenderTarget> makeRenderTarget(int width, int height) const = 0;

    // Renders one frame into `target`. Returns once the work is submitted; reading the target
    // waits for it. False when nothing could be drawn (e.g. the target belongs to another thread
    // or another backend).
    virtual bool encode(const SourceTexture& source, SpringRenderTarget& target,
                        const CameraFrameState& camera, const SpringZoomSettings& settings,
                        std::int32_t splitCompare) const = 0;

    // Renders one frame synchronously into a new image of outputWidth x outputHeight truncated to
    // whole pixels, Format_ARGB32_Premultiplied (memory B, G, R, A). Nothing on any failure.
    virtual std::optional<QImage> renderImage(const SourceTexture& source, double outputWidth,
                                              double outputHeight, const CameraFrameState& camera,
                                              const SpringZoomSettings& settings,
                                              std::int32_t splitCompare) const = 0;

    // The byte offset of every member of the shaders' `SpringUniforms` block as the GL driver
    // laid it out, by member name (for checking it against SpringUniformsBridge), plus "<size>";
    // empty for a backend without shaders.
    virtual std::map<std::string, int> shaderUniformOffsets() const = 0;

    // Which device serves this compositor, e.g. "Mesa surfaceless: llvmpipe (...)", or
    // "CPU compositor, N threads".
    virtual std::string deviceDescription() const = 0;

protected:
    SpringCompositor() = default;
};

}  // namespace lumaquill
