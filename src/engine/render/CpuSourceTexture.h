#pragma once

// Internal to the render library: the CPU backend's source texture.

#include <memory>

#include "engine/render/CpuSourceImage.h"
#include "engine/render/RowPool.h"
#include "engine/render/SourceTexture.h"

namespace lumaquill::render_detail {

// A picture of the CPU backend. A frame encoded from it holds its image until the frame is read,
// so a re-upload while it is held goes to a new image.
struct CpuSourceTexture final : SourceTexture {
    CpuSourceTexture(std::shared_ptr<RowPool> pool, std::shared_ptr<CpuSourceImage> image)
        : SourceTexture(image->width(), image->height()), pool(std::move(pool)), image(std::move(image)) {}

    std::shared_ptr<RowPool> pool;  // of the compositor that made it
    std::shared_ptr<CpuSourceImage> image;
};

}  // namespace lumaquill::render_detail
