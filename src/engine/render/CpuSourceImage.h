#pragma once

// Internal to the render library: a source picture of the CPU compositor.

#include <QImage>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/render/VideoFrameBuffer.h"

namespace lumaquill::render_detail {

class RowPool;

// 32-bit pixels in memory order B, G, R, A (premultiplied), rows 4 x width bytes apart, with a mip
// chain like a GPU texture's (level i is max(1, size >> i) across, each texel the linear filter of
// the level above at its centre: a 2 x 2 average where the size halves evenly). Levels below the
// first are made on first use and dropped when level 0 changes.
class CpuSourceImage {
public:
    struct Level {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;
        const std::uint8_t* row(int y) const {
            return pixels.data() + static_cast<std::size_t>(y) * 4 * static_cast<std::size_t>(width);
        }
    };

    CpuSourceImage(int width, int height);

    int width() const { return base_.width; }
    int height() const { return base_.height; }
    int levelCount() const { return levelCount_; }
    // Changes whenever level 0 does; no two images (nor two contents of one) share a value.
    std::uint64_t generation() const { return generation_; }

    // Level 0, for filling; call levelsChanged() once it changed while the image is not in use.
    Level& base() { return base_; }
    void levelsChanged();

    // Makes levels 0..last (clamped to the chain) if missing; any thread, at any time except while
    // level 0 is written. Returns the last level now available.
    int ensureLevels(int last) const;
    // A level made by ensureLevels.
    const Level& level(int i) const { return i == 0 ? base_ : mips_[static_cast<std::size_t>(i) - 1]; }

    // Fills level 0 from a picture (converted to premultiplied B, G, R, A).
    void assign(const QImage& image);
    // Fills level 0 from a decoded frame of the image's size, converting YUV with the frame's own
    // matrix and range (chroma filtered linearly at each pixel's centre); rows run on `pool`.
    void assign(const VideoFrameBuffer& frame, RowPool& pool);

private:
    Level base_;
    int levelCount_ = 1;
    std::uint64_t generation_ = 0;
    mutable std::mutex mutex_;
    mutable std::vector<Level> mips_;  // levels 1.. made so far
};

}  // namespace lumaquill::render_detail
