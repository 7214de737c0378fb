#pragma once

// Internal to the render library: the GL backend's source texture.

#include <array>
#include <memory>

#include "engine/render/RenderCore.h"
#include "engine/render/SourceTexture.h"
#include "engine/render/VideoFrameBuffer.h"

namespace lumaquill::render_detail {

// A source picture in the share group of one GL core: an RGBA8 texture with a full mipmap chain,
// plus the plane textures of YUV frames kept for re-uploads. Its handles are released through the
// core's root context from any thread (no context is made for the thread that drops it).
struct GlSourceTexture final : SourceTexture {
    GlSourceTexture(std::shared_ptr<GlCore> core, int width, int height)
        : SourceTexture(width, height), core(std::move(core)) {}
    ~GlSourceTexture() override;

    std::shared_ptr<GlCore> core;  // declared first: the handles below need it to the end
    GlObject texture;
    VideoPixelFormat planeFormat = VideoPixelFormat::bgra;
    std::array<GlObject, 3> planes;
    GLsync ready = nullptr;  // signalled when the last upload is complete
};

}  // namespace lumaquill::render_detail
