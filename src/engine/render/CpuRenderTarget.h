#pragma once

// Internal to the render library: the CPU backend's render target.

#include <memory>
#include <thread>

#include "engine/render/CpuFrame.h"
#include "engine/render/RowPool.h"
#include "engine/render/SpringRenderTarget.h"

namespace lumaquill::render_detail {

// The last frame encoded, shaded when it is read (straight into the reader's rows). Belongs to
// the thread that made it.
struct CpuRenderTarget final : SpringRenderTarget {
    CpuRenderTarget(std::shared_ptr<RowPool> pool, int width, int height)
        : SpringRenderTarget(width, height), pool(std::move(pool)), owner(std::this_thread::get_id()) {}

    bool readBGRA(std::uint8_t* dst, int stride) const override;
    bool readYUV420P(std::uint8_t* y, int yStride, std::uint8_t* u, int uStride, std::uint8_t* v,
                     int vStride) const override;
    bool usableHere() const { return owner == std::this_thread::get_id(); }

    std::shared_ptr<RowPool> pool;  // of the compositor that made it
    std::thread::id owner;
    std::shared_ptr<const CpuFrame> frame;
    mutable CpuFrameMemory memory;  // the last frame read as YUV
};

}  // namespace lumaquill::render_detail
