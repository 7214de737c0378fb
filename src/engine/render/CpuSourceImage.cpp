/*
 * Holds a picture's level 0 and builds its mip chain lazily. assign fills level 0 from a QImage or
 * a decoded video frame, either copying B, G, R, A rows or converting YUV with the frame's matrix
 * and bilinearly sampled chroma in row bands on the pool, then calls levelsChanged. levelsChanged
 * drops every made mip and takes a fresh generation from a process-wide counter. ensureLevels
 * later downsamples each missing level from the one before it, under the same mutex that
 * levelsChanged takes.
 */
#include "engine/render/CpuSourceImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/render/RowPool.h"

namespace lumaquill::render_detail {

namespace {

// The next level: each texel the bilinear filter of `src` at its centre.
void downsample(const CpuSourceImage::Level& src, CpuSourceImage::Level& dst) {
    // Each side halves rounding down but never below 1: a 5 x 1 level gives 2 x 1, then 1 x 1.
    dst.width = std::max(1, src.width / 2);
    dst.height = std::max(1, src.height / 2);
    dst.pixels.resize(static_cast<std::size_t>(dst.width) * dst.height * 4);
    // Only exact halving on both sides takes the 2 x 2 box path; any odd side, such as 5 to 2,
    // uses the general bilinear path below.
    const bool even = src.width == 2 * dst.width && src.height == 2 * dst.height;
    for (int y = 0; y < dst.height; ++y) {
        std::uint8_t* out = dst.pixels.data() + static_cast<std::size_t>(y) * 4 * dst.width;
        if (even) {
            const std::uint8_t* a = src.row(2 * y);
            const std::uint8_t* b = src.row(2 * y + 1);
            for (int x = 0; x < dst.width * 4; ++x) {
                const int c = x & 3;
                // x walks output bytes, so pixel x >> 2 and channel c read channel c of source
                // pixel 2 (x >> 2) at i and of its right neighbour at i + 4; the +2 rounds the
                // average of four.
                const int i = (x >> 2) * 8 + c;
                out[x] = static_cast<std::uint8_t>((a[i] + a[i + 4] + b[i] + b[i + 4] + 2) >> 2);
            }
            continue;
        }
        // Maps the output row's centre into the source: for 5 rows to 2, y 0 gives 0.5 * 5 / 2 -
        // 0.5 = 0.75, mixing rows 0 and 1 at 0.75; the clamp keeps edge rows on the end texel.
        const float sy =
            std::clamp((y + 0.5f) * src.height / dst.height - 0.5f, 0.0f, static_cast<float>(src.height - 1));
        const int y0 = static_cast<int>(sy);
        // At the last row y1 repeats y0, so the read stays inside the level.
        const int y1 = std::min(y0 + 1, src.height - 1);
        const float fy = sy - static_cast<float>(y0);
        for (int x = 0; x < dst.width; ++x) {
            const float sx = std::clamp((x + 0.5f) * src.width / dst.width - 0.5f, 0.0f,
                                        static_cast<float>(src.width - 1));
            const int x0 = static_cast<int>(sx);
            const int x1 = std::min(x0 + 1, src.width - 1);
            const float fx = sx - static_cast<float>(x0);
            for (int c = 0; c < 4; ++c) {
                const float top = src.row(y0)[4 * x0 + c] * (1 - fx) + src.row(y0)[4 * x1 + c] * fx;
                const float bottom = src.row(y1)[4 * x0 + c] * (1 - fx) + src.row(y1)[4 * x1 + c] * fx;
                // The +0.5 rounds to nearest before the truncating cast.
                out[4 * x + c] = static_cast<std::uint8_t>(top * (1 - fy) + bottom * fy + 0.5f);
            }
        }
    }
}

// Counts halvings of the larger side down to 1: 5 gives sizes 5, 2, 1, so 3 levels; a 1 x 1 image
// has one.
int chainLength(int width, int height) {
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size /= 2) ++levels;
    return levels;
}

}  // namespace

CpuSourceImage::CpuSourceImage(int width, int height) {
    base_.width = width;
    base_.height = height;
    base_.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    levelCount_ = chainLength(width, height);
    mips_.reserve(static_cast<std::size_t>(levelCount_ - 1));
    // Run from the constructor too, so even a fresh image gets its own generation.
    levelsChanged();
}

namespace {
// Shared by every image, and fetch_add hands out each value once whatever the thread, so
// generations differ across images and across one image's contents.
std::atomic<std::uint64_t> nextGeneration{1};
}  // namespace

void CpuSourceImage::levelsChanged() {
    std::lock_guard lock(mutex_);
    mips_.clear();
    generation_ = nextGeneration.fetch_add(1, std::memory_order_relaxed);
}

int CpuSourceImage::ensureLevels(int last) const {
    // Out-of-range requests are trimmed: last 10 on a 3-level image becomes 2, and a negative one
    // becomes 0.
    last = std::clamp(last, 0, levelCount_ - 1);
    std::lock_guard lock(mutex_);
    // Capacity is reserved for the whole chain, so references to made levels stay valid.
    while (static_cast<int>(mips_.size()) < last) {
        Level next;
        // Level 1 comes from the base and each later one from the previous mip, so building a
        // level first builds all the levels before it.
        downsample(mips_.empty() ? base_ : mips_.back(), next);
        mips_.push_back(std::move(next));
    }
    return last;
}

void CpuSourceImage::assign(const QImage& image) {
    QImage pixels = image;
    // RGB32 and premultiplied ARGB32 are copied as they are, RGB32 carrying alpha 0xff; any other
    // format is converted first.
    if (pixels.format() != QImage::Format_RGB32 && pixels.format() != QImage::Format_ARGB32_Premultiplied) {
        pixels = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Copies base_.width pixels from each scan line, so any padding in the picture's stride is
    // skipped.
    for (int y = 0; y < base_.height; ++y) {
        std::memcpy(base_.pixels.data() + static_cast<std::size_t>(y) * 4 * base_.width,
                    pixels.constScanLine(y), static_cast<std::size_t>(base_.width) * 4);
    }
    levelsChanged();
}

void CpuSourceImage::assign(const VideoFrameBuffer& frame, RowPool& pool) {
    const int width = base_.width;
    const int height = base_.height;
    if (frame.format == VideoPixelFormat::bgra) {
        // Rows go to the pool in bands of 32: 100 rows give 4 bands, the last holding rows 96 to
        // 99.
        pool.run((height + 31) / 32, [&](int band) {
            for (int y = band * 32; y < std::min(height, band * 32 + 32); ++y) {
                std::memcpy(base_.pixels.data() + static_cast<std::size_t>(y) * 4 * width,
                            frame.planes[0] + static_cast<std::ptrdiff_t>(y) * frame.strides[0],
                            static_cast<std::size_t>(width) * 4);
            }
        });
        levelsChanged();
        return;
    }
    float rows[3][4];
    // rows is a 3 x 4 matrix taking Y, U, V (each 0..1) plus a constant to R, G, B, applied per
    // pixel below.
    yuvToRgbRows(frame, rows);
    const bool nv12 = frame.format == VideoPixelFormat::nv12;
    const int chromaWidth = (width + 1) / 2;
    // Chroma is half size in each direction rounded up, so 5 pixels map to 3 samples.
    const int chromaHeight = (height + 1) / 2;
    // Chroma is filtered linearly at each pixel's centre, as a texture of the plane would be.
    std::vector<int> cx0(static_cast<std::size_t>(width)), cx1(cx0.size());
    std::vector<float> cfx(cx0.size());
    for (int x = 0; x < width; ++x) {
        // Pixel centre in chroma columns, made once and shared by all rows: width 4 over 2 gives x
        // 0 at -0.25, floor -1, both taps clamped to column 0; x 1 at 0.25 mixes columns 0 and 1
        // by 0.25.
        const float sx = (x + 0.5f) / width * chromaWidth - 0.5f;
        const float fl = std::floor(sx);
        cx0[x] = std::clamp(static_cast<int>(fl), 0, chromaWidth - 1);
        cx1[x] = std::clamp(static_cast<int>(fl) + 1, 0, chromaWidth - 1);
        cfx[x] = sx - fl;
    }
    // Step 2 with offset 0 or 1 reads the interleaved U, V pairs of one NV12 plane; step 1 reads a
    // separate plane.
    auto chroma = [&](int plane, int x, int y, int offset, int step) {
        return frame.planes[plane][static_cast<std::ptrdiff_t>(y) * frame.strides[plane] + x * step + offset];
    };
    pool.run((height + 15) / 16, [&](int band) {
        // Each band has its own u and v rows, so bands running at once do not share them.
        std::vector<float> u(static_cast<std::size_t>(width)), v(u.size());
        for (int y = band * 16; y < std::min(height, band * 16 + 16); ++y) {
            const float sy = (y + 0.5f) / height * chromaHeight - 0.5f;
            const float fl = std::floor(sy);
            const int y0 = std::clamp(static_cast<int>(fl), 0, chromaHeight - 1);
            const int y1 = std::clamp(static_cast<int>(fl) + 1, 0, chromaHeight - 1);
            const float fy = sy - fl;
            for (int x = 0; x < width; ++x) {
                const int up = nv12 ? 1 : 1;
                const int vp = nv12 ? 1 : 2;
                const int step = nv12 ? 2 : 1;
                const int uo = 0;
                const int vo = nv12 ? 1 : 0;
                auto sample = [&](int plane, int offset) {
                    const float top = chroma(plane, cx0[x], y0, offset, step) * (1 - cfx[x]) +
                                      chroma(plane, cx1[x], y0, offset, step) * cfx[x];
                    const float bottom = chroma(plane, cx0[x], y1, offset, step) * (1 - cfx[x]) +
                                         chroma(plane, cx1[x], y1, offset, step) * cfx[x];
                    // Divided by 255 so chroma enters the matrix on the same 0..1 scale as luma.
                    return (top * (1 - fy) + bottom * fy) / 255.0f;
                };
                u[x] = sample(up, uo);
                v[x] = sample(vp, vo);
            }
            const std::uint8_t* luma = frame.planes[0] + static_cast<std::ptrdiff_t>(y) * frame.strides[0];
            std::uint8_t* out = base_.pixels.data() + static_cast<std::size_t>(y) * 4 * width;
            for (int x = 0; x < width; ++x) {
                const float yy = luma[x] / 255.0f;
                const float r = rows[0][0] * yy + rows[0][1] * u[x] + rows[0][2] * v[x] + rows[0][3];
                const float g = rows[1][0] * yy + rows[1][1] * u[x] + rows[1][2] * v[x] + rows[1][3];
                const float b = rows[2][0] * yy + rows[2][1] * u[x] + rows[2][2] * v[x] + rows[2][3];
                // Each channel is clamped to 0..1 before scaling, so colours outside the range
                // saturate rather than wrap; bytes go out as B, G, R and opaque alpha.
                out[4 * x + 0] = static_cast<std::uint8_t>(std::clamp(b, 0.0f, 1.0f) * 255.0f + 0.5f);
                out[4 * x + 1] = static_cast<std::uint8_t>(std::clamp(g, 0.0f, 1.0f) * 255.0f + 0.5f);
                out[4 * x + 2] = static_cast<std::uint8_t>(std::clamp(r, 0.0f, 1.0f) * 255.0f + 0.5f);
                out[4 * x + 3] = 255;
            }
        }
    });
    // As on the copy path, the old mips are dropped and a new generation taken.
    levelsChanged();
}

}  // namespace lumaquill::render_detail
