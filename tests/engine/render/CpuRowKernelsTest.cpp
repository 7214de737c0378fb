/*
 * Checks the CPU row kernels against floating-point references, using seeded random input so any
 * failure repeats. fetchRow reads a level through columns from makeSourceColumns and is compared
 * pixel by pixel with a bilinear filter whose weights are cut to whole 256ths. packYuv is compared
 * with BT.709 limited-range formulas. Each comparison allows one level of difference. The cases
 * run the row kernels across level edges, over short and long runs, and from an offset into the
 * columns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/render/CpuRowKernels.h"

namespace lumaquill::render_detail {
namespace {

// Fills width×height four-byte pixels with seeded random bytes and sets every fourth byte to 255,
// so the fetch test can require opaque alpha in its output.
CpuSourceImage::Level randomLevel(int width, int height, unsigned seed) {
    CpuSourceImage::Level level;
    level.width = width;
    level.height = height;
    level.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < level.pixels.size(); ++i) {
        level.pixels[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(random() & 0xff);
    }
    return level;
}

// The bilinear filter at 8-bit weights, in floating point.
int referenceTexel(const CpuSourceImage::Level& level, float u, float v, int channel) {
    // Texel centres sit at half-integers. Example: u = 0.2 on a 97-wide level gives tx = 19.4 -
    // 0.5 = 18.9, so ix = 18 and fx = floor(0.9 × 256) / 256 = 230/256.
    const float tx = u * static_cast<float>(level.width) - 0.5f;
    const float ty = v * static_cast<float>(level.height) - 0.5f;
    const int ix = static_cast<int>(std::floor(tx));
    const int iy = static_cast<int>(std::floor(ty));
    // Cutting the fraction to whole 256ths leaves rounding as the only difference from fetchRow,
    // so the test allows a tolerance of 1.
    const float fx = std::floor((tx - static_cast<float>(ix)) * 256.0f) / 256.0f;
    const float fy = std::floor((ty - static_cast<float>(iy)) * 256.0f) / 256.0f;
    // Coordinates outside the level clamp to the border texel. The past-the-end cases and the
    // one-texel-wide level rely on this, since ix + 1 repeats the same column.
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, level.width - 1);
        y = std::clamp(y, 0, level.height - 1);
        return static_cast<float>(level.row(y)[4 * x + channel]);
    };
    const float top = at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx;
    const float bottom = at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx;
    return static_cast<int>(std::lround(top * (1 - fy) + bottom * fy));
}

// One scenario: the level size, the u of the first output pixel, the step du between pixels, the
// row's v, and how many pixels to produce.
struct FetchCase {
    const char* name;
    int levelWidth, levelHeight;
    float start, du, v;
    int count;
};

// The vector loop and the scalar tail, both ends of the level and both filter directions: every
// pixel matches the filter to a level.
TEST(CpuRowKernelsTest, FetchRowMatchesTheBilinearFilter) {
    // Starts, steps and counts make runs that cross a level edge or end on a short remainder. For
    // example, the minified case steps 1/200 across 400 texels, which is two texels per pixel.
    const FetchCase cases[] = {
        {"magnified", 97, 61, 0.2f, 0.003f, 0.37f, 203},
        {"minified, two texels per pixel", 400, 50, 0.01f, 1.0f / 200.0f, 0.5f, 197},
        {"past the left end", 64, 16, -0.03f, 0.004f, 0.5f, 40},
        {"past the right end", 64, 16, 0.9f, 0.004f, 0.5f, 45},
        {"top edge", 31, 9, 0.0f, 1.0f / 31.0f, 0.0f, 31},
        {"bottom edge", 31, 9, 0.0f, 1.0f / 31.0f, 1.0f, 31},
        {"one pixel", 8, 8, 0.51f, 0.1f, 0.3f, 1},
        {"three pixels", 8, 8, 0.11f, 0.1f, 0.3f, 3},
        {"one texel wide", 1, 5, 0.0f, 0.05f, 0.6f, 21},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding with the count gives each case a different level that repeats between runs.
        const auto level = randomLevel(c.levelWidth, c.levelHeight, static_cast<unsigned>(c.count));
        SourceColumns columns;
        makeSourceColumns(c.levelWidth, c.start, c.du, c.count, columns);
        std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(c.count));
        fetchRow(level, columns, 0, c.count, c.v, row.data());
        int worst = 0;
        for (int i = 0; i < c.count; ++i) {
            // The reference recomputes u from start and du for each pixel, while fetchRow reads
            // the precomputed columns, so any drift in the columns shows as a mismatch.
            const float u = c.start + c.du * static_cast<float>(i);
            // Only colour channels are compared within a tolerance. Alpha must be exactly 255
            // because every source alpha is 255.
            for (int channel = 0; channel < 3; ++channel) {
                worst =
                    std::max(worst, std::abs(row[4 * i + channel] - referenceTexel(level, u, c.v, channel)));
            }
            EXPECT_EQ(row[4 * i + 3], 255);
        }
        EXPECT_LE(worst, 1);
    }
}

// A run from the middle of a frame's columns reads the same texels as the whole row does there.
TEST(CpuRowKernelsTest, FetchRowFromAnOffsetMatchesTheWholeRow) {
    const auto level = randomLevel(300, 40, 7);
    SourceColumns columns;
    makeSourceColumns(300, 0.05f, 1.0f / 250.0f, 220, columns);
    std::vector<std::uint8_t> whole(4 * 220), part(4 * 101);
    fetchRow(level, columns, 0, 220, 0.4f, whole.data());
    // The part row is compared byte for byte with the whole row's bytes, starting at pixel 57
    // (byte 4 × 57).
    fetchRow(level, columns, 57, 101, 0.4f, part.data());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 4 * 57));
}

// BT.709 limited range, in floating point.
struct Yuv {
    double y, u, v;
};
// Arguments come in B, G, R byte order. The extra half in 16.5 and 128.5 makes floor() round to
// nearest. Example: white gives l = 1 and y = 235.5, which floors to 235. Both chroma weight rows
// sum to zero, so cb and cr stay at 128.5, which floors to 128.
Yuv referenceYuv(double b, double g, double r) {
    const double l = (0.0722 * b + 0.7152 * g + 0.2126 * r) / 255.0;
    const double cb = (0.5 * b - 0.385428 * g - 0.114572 * r) / 255.0;
    const double cr = (-0.045847 * b - 0.454153 * g + 0.5 * r) / 255.0;
    return {16.5 + 219.0 * l, 128.5 + 224.0 * cb, 128.5 + 224.0 * cr};
}

// Odd and even widths (the vector loop, its scalar tail and the repeated last column), with and
// without a second row.
TEST(CpuRowKernelsTest, PackYuvMatchesTheBt709Formula) {
    // Mixes single, odd, even and larger widths, so that both whole blocks and leftover pixels are
    // reached.
    for (const int width : {1, 2, 7, 8, 16, 37, 64, 101}) {
        for (const bool pair : {true, false}) {
            SCOPED_TRACE("width " + std::to_string(width) + (pair ? ", two rows" : ", one row"));
            std::mt19937 random(static_cast<unsigned>(width));
            std::vector<std::uint8_t> row0(4 * static_cast<std::size_t>(width)), row1(row0.size());
            for (auto& byte : row0) byte = static_cast<std::uint8_t>(random() & 0xff);
            for (auto& byte : row1) byte = static_cast<std::uint8_t>(random() & 0xff);
            // With one row, row1 copies row0 and the two-row chroma reference reduces to that row.
            // packYuv then gets nullptr for y1.
            if (!pair) row1 = row0;
            // Extremes at the start: black, white and saturated colours.
            const std::uint8_t extremes[4][4] = {
                {0, 0, 0, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
            // Only the first min(width, 4) pixels are overwritten, so width 1 gets black alone.
            for (int i = 0; i < std::min(width, 4); ++i)
                std::copy(extremes[i], extremes[i] + 4, &row0[4 * i]);
            // Chroma is halved horizontally with rounding up. Width 7 gives 4 samples.
            const int chroma = (width + 1) / 2;
            std::vector<std::uint8_t> y0(width), y1(width), u(chroma), v(chroma);
            packYuv(row0.data(), row1.data(), width, y0.data(), pair ? y1.data() : nullptr, u.data(),
                    v.data());
            double worst = 0;
            for (int x = 0; x < width; ++x) {
                const auto* p = &row0[4 * x];
                worst = std::max(worst, std::abs(y0[x] - std::floor(referenceYuv(p[0], p[1], p[2]).y)));
                if (pair) {
                    const auto* q = &row1[4 * x];
                    worst = std::max(worst, std::abs(y1[x] - std::floor(referenceYuv(q[0], q[1], q[2]).y)));
                }
            }
            for (int cx = 0; cx < chroma; ++cx) {
                // b clamps to width - 1, so for an odd width the last chroma sample averages the
                // last column with itself.
                const int a = 4 * (2 * cx), b = 4 * std::min(2 * cx + 1, width - 1);
                double sum[3];
                for (int c = 0; c < 3; ++c)
                    sum[c] = (row0[a + c] + row0[b + c] + row1[a + c] + row1[b + c]) / 4.0;
                const Yuv expected = referenceYuv(sum[0], sum[1], sum[2]);
                worst = std::max(worst, std::abs(u[cx] - std::floor(expected.u)));
                worst = std::max(worst, std::abs(v[cx] - std::floor(expected.v)));
            }
            EXPECT_LE(worst, 1);
        }
    }
}

}  // namespace
}  // namespace lumaquill::render_detail
