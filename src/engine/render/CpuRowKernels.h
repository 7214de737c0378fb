#pragma once

// Internal to the render library: the CPU compositor's innermost per-row loops.

#include <cstdint>
#include <vector>

#include "engine/render/CpuSourceImage.h"

// Functions marked with this are compiled twice on x86-64, for the baseline instruction set and
// for AVX2 + FMA (x86-64-v3); the loader picks the one the processor runs. The two agree to the
// last bit on every integer loop and to a rounding step on the float ones.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define LUMAQUILL_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define LUMAQUILL_VECTOR_CLONES
#endif

namespace lumaquill::render_detail {

// Sizes a per-thread scratch buffer to at least n elements; it never shrinks, so that spans of
// changing width do not clear it again and again.
template <typename T>
T* scratch(std::vector<T>& buffer, std::size_t n) {
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}

// Where each pixel of a run of output columns samples one mip level bilinearly: the first of the
// two neighbouring texel columns it mixes and their weights at 8 bits (first | second << 16, the
// two summing to 256; beyond the level's ends all on the first, the end texel). Made once per frame
// and level for the window, and shared by all its rows.
struct SourceColumns {
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> weights;
    int size() const { return static_cast<int>(first.size()); }
};

// Columns for `count` pixels whose centres sample the level (`levelWidth` texels across) at the
// normalised positions start + du * i.
void makeSourceColumns(int levelWidth, float start, float du, int count, SourceColumns& columns);

// `count` pixels of one output row from `level` at the normalised height v, using the columns'
// entries from `offset` on; written as B, G, R, 255. The two texel rows are mixed into 15-bit
// texels, each pixel then mixes its two texels; only the final value is rounded.
void fetchRow(const CpuSourceImage::Level& level, const SourceColumns& columns, int offset, int count,
              float v, std::uint8_t* out);

// dst = dst * (256 - weight) + other * weight, rounded, over `bytes` bytes (weight 0..256).
void blendBytes(std::uint8_t* dst, const std::uint8_t* other, int bytes, int weight);

// Two luma rows and one chroma row (BT.709, limited range) of a 2-row block of B, G, R, A rows;
// row1 may repeat row0 (then y1 is null). Chroma is the average of each 2 x 2 block, the last
// column repeated at an odd width.
void packYuv(const std::uint8_t* row0, const std::uint8_t* row1, int width, std::uint8_t* y0,
             std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v);

}  // namespace lumaquill::render_detail
