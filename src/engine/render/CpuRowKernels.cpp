#include "engine/render/CpuRowKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumaquill::render_detail {

namespace {

template <typename T>
T* scratch(std::vector<T>& buffer, std::size_t n) {
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}

// Mixes the two texel rows into 15-bit texels ((a (256 - f) + b f) / 2) over `count` bytes.
LUMAQUILL_VECTOR_CLONES
void mixRows(const std::uint8_t* a, const std::uint8_t* b, int f, std::size_t count, std::uint16_t* out) {
    const int keep = 256 - f;
    for (std::size_t k = 0; k < count; ++k) {
        out[k] = static_cast<std::uint16_t>((a[k] * keep + b[k] * f) >> 1);
    }
}

// One pixel of the horizontal mix: (t0 g + t1 f + 2^14) >> 15 per channel.
inline void mixPixel(const std::uint16_t* t0, const std::uint16_t* t1, std::int32_t weights, std::uint8_t* px) {
    const std::int32_t g = weights & 0xffff;
    const std::int32_t f = weights >> 16;
    for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>((t0[c] * g + t1[c] * f + 16384) >> 15);
    px[3] = 255;
}

}  // namespace

LUMAQUILL_VECTOR_CLONES
void makeSourceColumns(int levelWidth, float start, float du, int count, SourceColumns& columns) {
    columns.first.resize(static_cast<std::size_t>(std::max(count, 0)));
    columns.second.resize(columns.first.size());
    columns.weights.resize(columns.first.size());
    const float w = static_cast<float>(levelWidth);
    const int last = levelWidth - 1;
    std::int32_t* first = columns.first.data();
    std::int32_t* second = columns.second.data();
    std::int32_t* weights = columns.weights.data();
    for (int i = 0; i < count; ++i) {
        const float tx = (start + du * static_cast<float>(i)) * w - 0.5f;
        const int ix = static_cast<int>(tx + 1024.0f) - 1024;
        const int f = static_cast<int>((tx - static_cast<float>(ix)) * 256.0f);
        first[i] = std::clamp(ix, 0, last);
        second[i] = std::clamp(ix + 1, 0, last);
        weights[i] = (256 - f) | f << 16;
    }
}

void fetchRow(const CpuSourceImage::Level& level, const SourceColumns& columns, int offset, int count, float v,
              std::uint8_t* out) {
    if (count <= 0) return;
    const float ty = v * static_cast<float>(level.height) - 0.5f;
    const int iy = static_cast<int>(ty + 1024.0f) - 1024;
    const int fy = static_cast<int>((ty - static_cast<float>(iy)) * 256.0f);
    const std::uint8_t* r0 = level.row(std::clamp(iy, 0, level.height - 1));
    const std::uint8_t* r1 = level.row(std::clamp(iy + 1, 0, level.height - 1));
    const std::int32_t* first = columns.first.data() + offset;
    const std::int32_t* second = columns.second.data() + offset;
    const std::int32_t* weights = columns.weights.data() + offset;

    // The columns are monotonic in i, so the ends bound them.
    const int lowest = std::min(first[0], first[count - 1]);
    const int end = std::max(second[0], second[count - 1]) + 1;
    thread_local std::vector<std::uint16_t> mixed;
    std::uint16_t* m = scratch(mixed, 4 * static_cast<std::size_t>(end - lowest) + 4);
    mixRows(r0 + 4 * static_cast<std::size_t>(lowest), r1 + 4 * static_cast<std::size_t>(lowest), fy,
            4 * static_cast<std::size_t>(end - lowest), m);

    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: each pixel's two texels interleaved channel by channel, multiplied by
    // their weights and summed in one step (pmaddwd); the 15-bit texels keep the products signed.
    const __m128i round = _mm_set1_epi32(1 << 14);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    auto pixel = [&](int k) {
        const __m128i t0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + 4 * (first[k] - lowest)));
        const __m128i t1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + 4 * (second[k] - lowest)));
        const __m128i sum = _mm_madd_epi16(_mm_unpacklo_epi16(t0, t1), _mm_set1_epi32(weights[k]));
        return _mm_srai_epi32(_mm_add_epi32(sum, round), 15);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i lo = _mm_packs_epi32(pixel(i), pixel(i + 1));
        const __m128i hi = _mm_packs_epi32(pixel(i + 2), pixel(i + 3));
        const __m128i bytes = _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * static_cast<std::size_t>(i)), bytes);
    }
#endif
    for (; i < count; ++i) {
        mixPixel(m + 4 * (first[i] - lowest), m + 4 * (second[i] - lowest), weights[i], out + 4 * static_cast<std::size_t>(i));
    }
}

LUMAQUILL_VECTOR_CLONES
void blendBytes(std::uint8_t* dst, const std::uint8_t* other, int bytes, int weight) {
    const int keep = 256 - weight;
    for (int i = 0; i < bytes; ++i) {
        dst[i] = static_cast<std::uint8_t>((dst[i] * keep + other[i] * weight + 128) >> 8);
    }
}

// Fixed point at 16 bits: luma 16 + 219 (0.0722 B + 0.7152 G + 0.2126 R) / 255, and chroma
// 128 + 224 (coefficients . the 2 x 2 sums) / 1020, each plus one half and truncated.
LUMAQUILL_VECTOR_CLONES
void packYuv(const std::uint8_t* row0, const std::uint8_t* row1, int width, std::uint8_t* y0, std::uint8_t* y1,
             std::uint8_t* u, std::uint8_t* v) {
    constexpr std::int32_t kYb = 4064, kYg = 40254, kYr = 11966, kYo = 16 * 65536 + 32768;
    constexpr std::int32_t kUb = 7196, kUg = -5547, kUr = -1649;
    constexpr std::int32_t kVb = -660, kVg = -6536, kVr = 7196, kCo = 128 * 65536 + 32768;
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = row0 + 4 * x;
        y0[x] = static_cast<std::uint8_t>((kYo + kYb * p[0] + kYg * p[1] + kYr * p[2]) >> 16);
    }
    if (y1 != nullptr) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row1 + 4 * x;
            y1[x] = static_cast<std::uint8_t>((kYo + kYb * p[0] + kYg * p[1] + kYr * p[2]) >> 16);
        }
    }
    const int pairs = width / 2;
    for (int cx = 0; cx < pairs; ++cx) {
        const std::uint8_t* a = row0 + 8 * cx;
        const std::uint8_t* b = row1 + 8 * cx;
        const std::int32_t sb = a[0] + a[4] + b[0] + b[4];
        const std::int32_t sg = a[1] + a[5] + b[1] + b[5];
        const std::int32_t sr = a[2] + a[6] + b[2] + b[6];
        u[cx] = static_cast<std::uint8_t>(std::min((kCo + kUb * sb + kUg * sg + kUr * sr) >> 16, 255));
        v[cx] = static_cast<std::uint8_t>(std::min((kCo + kVb * sb + kVg * sg + kVr * sr) >> 16, 255));
    }
    if (width % 2 != 0) {
        const std::uint8_t* a = row0 + 4 * (width - 1);
        const std::uint8_t* b = row1 + 4 * (width - 1);
        const std::int32_t sb = 2 * (a[0] + b[0]), sg = 2 * (a[1] + b[1]), sr = 2 * (a[2] + b[2]);
        u[pairs] = static_cast<std::uint8_t>(std::min((kCo + kUb * sb + kUg * sg + kUr * sr) >> 16, 255));
        v[pairs] = static_cast<std::uint8_t>(std::min((kCo + kVb * sb + kVg * sg + kVr * sr) >> 16, 255));
    }
}

}  // namespace lumaquill::render_detail
