#pragma once

// Internal to the render library: the GL backend's render target.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/RenderCore.h"
#include "engine/render/SpringRenderTarget.h"

namespace lumaquill::render_detail {

// A colour target in the context of the thread that made it, read back through that context.
// Its surface's handles release its objects: the textures from any thread, the framebuffers
// through their context (dropped on another thread, they go with that context).
struct GlRenderTarget final : SpringRenderTarget {
    GlRenderTarget(std::shared_ptr<GlCore> core, std::shared_ptr<ThreadContext> context, int width,
                   int height)
        : SpringRenderTarget(width, height), core(std::move(core)), context(std::move(context)) {}

    bool readBGRA(std::uint8_t* dst, int stride) const override;
    bool readYUV420P(std::uint8_t* y, int yStride, std::uint8_t* u, int uStride, std::uint8_t* v,
                     int vStride) const override;
    // The target's context is alive and belongs to the calling thread.
    bool usableHere() const;

    std::shared_ptr<GlCore> core;
    std::shared_ptr<ThreadContext> context;
    mutable TargetSurface surface;                  // its YUV targets are made on first read
    mutable std::vector<std::uint8_t> readScratch;  // packed YUV rows on their way to the planes
};

}  // namespace lumaquill::render_detail
