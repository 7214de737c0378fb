#include "engine/render/CpuRowKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumaquill::render_detail {

namespace {

// Mixes the two texel rows into 15-bit texels ((a (256 - f) + b f) / 2) over `count` bytes.
LUMAQUILL_VECTOR_CLONES
void mixRows(const std::uint8_t* a, const std::uint8_t* b, int f, std::size_t count, std::uint16_t* out) {
    const int keep = 256 - f;
    std::size_t k = 0;
#if defined(__SSE2__)
    // In 16-bit lanes: each product and their sum stay below 2^16.
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa = _mm_set1_epi16(static_cast<short>(keep));
    const __m128i wb = _mm_set1_epi16(static_cast<short>(f));
    for (; k + 16 <= count; k += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_srli_epi16(lo, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8), _mm_srli_epi16(hi, 1));
    }
#endif
    for (; k < count; ++k) {
        out[k] = static_cast<std::uint16_t>((a[k] * keep + b[k] * f) >> 1);
    }
}

// One pixel of the horizontal mix: (t0 g + t1 f + 2^14) >> 15 per channel.
inline void mixPixel(const std::uint16_t* t0, const std::uint16_t* t1, std::int32_t weights,
                     std::uint8_t* px) {
    const std::int32_t g = weights & 0xffff;
    const std::int32_t f = weights >> 16;
    for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>((t0[c] * g + t1[c] * f + 16384) >> 15);
    px[3] = 255;
}

}  // namespace

LUMAQUILL_VECTOR_CLONES
void makeSourceColumns(int levelWidth, float start, float du, int count, SourceColumns& columns) {
    columns.first.resize(static_cast<std::size_t>(std::max(count, 0)));
    columns.weights.resize(columns.first.size());
    const float w = static_cast<float>(levelWidth);
    const int last = levelWidth - 1;
    std::int32_t* first = columns.first.data();
    std::int32_t* weights = columns.weights.data();
    for (int i = 0; i < count; ++i) {
        const float tx = (start + du * static_cast<float>(i)) * w - 0.5f;
        const int ix = static_cast<int>(tx + 1024.0f) - 1024;
        const int f = static_cast<int>((tx - static_cast<float>(ix)) * 256.0f);
        // Beyond either end both texels are the end one: all the weight on the first.
        const bool inside = ix >= 0 && ix < last;
        first[i] = std::clamp(ix, 0, last);
        weights[i] = inside ? (256 - f) | f << 16 : 256;
    }
}

namespace {

#if defined(__SSE2__)
// Four pixels at a time: each pixel's two neighbouring texels interleaved channel by channel,
// multiplied by their weights and summed in one step (pmaddwd); the 15-bit texels keep the
// products signed. Returns how many pixels it wrote.
int mixPixelsSse2(const std::uint16_t* m, const std::int32_t* first, const std::int32_t* weights, int lowest,
                  int count, std::uint8_t* out) {
    const __m128i round = _mm_set1_epi32(1 << 14);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    auto pixel = [&](int k) {
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 4 * (first[k] - lowest)));
        const __m128i sum =
            _mm_madd_epi16(_mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8)), _mm_set1_epi32(weights[k]));
        return _mm_srai_epi32(_mm_add_epi32(sum, round), 15);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i lo = _mm_packs_epi32(pixel(i), pixel(i + 1));
        const __m128i hi = _mm_packs_epi32(pixel(i + 2), pixel(i + 3));
        const __m128i bytes = _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * static_cast<std::size_t>(i)), bytes);
    }
    return i;
}
#endif

}  // namespace

void fetchRow(const CpuSourceImage::Level& level, const SourceColumns& columns, int offset, int count,
              float v, std::uint8_t* out) {
    if (count <= 0) return;
    const float ty = v * static_cast<float>(level.height) - 0.5f;
    const int iy = static_cast<int>(ty + 1024.0f) - 1024;
    const int fy = static_cast<int>((ty - static_cast<float>(iy)) * 256.0f);
    const std::uint8_t* r0 = level.row(std::clamp(iy, 0, level.height - 1));
    const std::uint8_t* r1 = level.row(std::clamp(iy + 1, 0, level.height - 1));
    const std::int32_t* first = columns.first.data() + offset;
    const std::int32_t* weights = columns.weights.data() + offset;

    // The columns are monotonic in i, so the ends bound them; each pixel reads its texel and the
    // next (with no weight on the next at the level's last column: it is the zeros after the row).
    const int lowest = std::min(first[0], first[count - 1]);
    const int end = std::min(std::max(first[0], first[count - 1]) + 2, level.width);
    const std::size_t texels = static_cast<std::size_t>(end - lowest);
    thread_local std::vector<std::uint16_t> mixed;
    std::uint16_t* m = scratch(mixed, 4 * texels + 4);
    mixRows(r0 + 4 * static_cast<std::size_t>(lowest), r1 + 4 * static_cast<std::size_t>(lowest), fy,
            4 * texels, m);
    std::memset(m + 4 * texels, 0, 4 * sizeof(std::uint16_t));

#if defined(__SSE2__)
    int i = mixPixelsSse2(m, first, weights, lowest, count, out);
#else
    int i = 0;
#endif
    for (; i < count; ++i) {
        const std::uint16_t* t0 = m + 4 * (first[i] - lowest);
        mixPixel(t0, t0 + 4, weights[i], out + 4 * static_cast<std::size_t>(i));
    }
}

LUMAQUILL_VECTOR_CLONES
void blendBytes(std::uint8_t* dst, const std::uint8_t* other, int bytes, int weight) {
    const int keep = 256 - weight;
    for (int i = 0; i < bytes; ++i) {
        dst[i] = static_cast<std::uint8_t>((dst[i] * keep + other[i] * weight + 128) >> 8);
    }
}

// Fixed point at 15 bits: luma 16 + 219 (0.0722 B + 0.7152 G + 0.2126 R) / 255, and chroma
// 128 + 224 (coefficients . the 2 x 2 sums) / 1020, each plus one half and truncated. Every
// coefficient fits a signed 16-bit lane, every sum a 32-bit one, and no result leaves 0..255.
namespace {
constexpr std::int16_t kYb = 2032, kYg = 20127, kYr = 5983;
constexpr std::int16_t kUb = 3598, kUg = -2774, kUr = -824;
constexpr std::int16_t kVb = -330, kVg = -3268, kVr = 3598;
constexpr std::int32_t kYo = 16 * 32768 + 16384, kCo = 128 * 32768 + 16384;

inline std::uint8_t lumaOf(const std::uint8_t* p) {
    return static_cast<std::uint8_t>((kYo + kYb * p[0] + kYg * p[1] + kYr * p[2]) >> 15);
}
inline void chromaOf(std::int32_t sb, std::int32_t sg, std::int32_t sr, std::uint8_t* u, std::uint8_t* v) {
    *u = static_cast<std::uint8_t>((kCo + kUb * sb + kUg * sg + kUr * sr) >> 15);
    *v = static_cast<std::uint8_t>((kCo + kVb * sb + kVg * sg + kVr * sr) >> 15);
}

#if defined(__SSE2__)
// The sums of neighbouring 32-bit lanes of a and b: [a0 + a1, a2 + a3, b0 + b1, b2 + b3].
inline __m128i pairSums(__m128i a, __m128i b) {
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Luma of four B, G, R, A pixels as four 32-bit lanes.
inline __m128i luma4(__m128i pixels, __m128i coefficients, __m128i offset) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), coefficients);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), coefficients);
    return _mm_srai_epi32(_mm_add_epi32(pairSums(lo, hi), offset), 15);
}

// The 2 x 2 sums of two pairs of pixels (a and b: [p0 p1] of the top row widened to 16 bits,
// c and d the same of the bottom row) as [B G R A B G R A].
inline __m128i blockSums(__m128i top, __m128i bottom) {
    const __m128i s = _mm_add_epi16(top, bottom);
    return _mm_add_epi16(s, _mm_srli_si128(s, 8));
}
#endif
}  // namespace

LUMAQUILL_VECTOR_CLONES
void packYuv(const std::uint8_t* row0, const std::uint8_t* row1, int width, std::uint8_t* y0,
             std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i yc = _mm_setr_epi16(kYb, kYg, kYr, 0, kYb, kYg, kYr, 0);
    const __m128i uc = _mm_setr_epi16(kUb, kUg, kUr, 0, kUb, kUg, kUr, 0);
    const __m128i vc = _mm_setr_epi16(kVb, kVg, kVr, 0, kVb, kVg, kVr, 0);
    const __m128i yo = _mm_set1_epi32(kYo);
    const __m128i co = _mm_set1_epi32(kCo);
    for (; x + 8 <= width; x += 8) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 4 * x));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 4 * x + 16));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 4 * x));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 4 * x + 16));
        const __m128i top = _mm_packs_epi32(luma4(a0, yc, yo), luma4(a1, yc, yo));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y0 + x), _mm_packus_epi16(top, top));
        if (y1 != nullptr) {
            const __m128i bottom = _mm_packs_epi32(luma4(b0, yc, yo), luma4(b1, yc, yo));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(y1 + x), _mm_packus_epi16(bottom, bottom));
        }
        // Four chroma samples: [s0 s1] and [s2 s3], each as B G R A sums.
        const __m128i s0 = blockSums(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));
        const __m128i s1 = blockSums(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));
        const __m128i s2 = blockSums(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
        const __m128i s3 = blockSums(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
        const __m128i s01 = _mm_unpacklo_epi64(s0, s1);
        const __m128i s23 = _mm_unpacklo_epi64(s2, s3);
        const __m128i cu =
            _mm_srai_epi32(_mm_add_epi32(pairSums(_mm_madd_epi16(s01, uc), _mm_madd_epi16(s23, uc)), co), 15);
        const __m128i cv =
            _mm_srai_epi32(_mm_add_epi32(pairSums(_mm_madd_epi16(s01, vc), _mm_madd_epi16(s23, vc)), co), 15);
        const __m128i uv = _mm_packus_epi16(_mm_packs_epi32(cu, cv), zero);  // u0..u3 v0..v3
        const int uBytes = _mm_cvtsi128_si32(uv);
        const int vBytes = _mm_cvtsi128_si32(_mm_srli_si128(uv, 4));
        std::memcpy(u + x / 2, &uBytes, 4);
        std::memcpy(v + x / 2, &vBytes, 4);
    }
#endif
    for (int i = x; i < width; ++i) {
        y0[i] = lumaOf(row0 + 4 * i);
        if (y1 != nullptr) y1[i] = lumaOf(row1 + 4 * i);
    }
    for (int cx = x / 2; 2 * cx < width; ++cx) {
        const int xa = 4 * (2 * cx);
        const int xb = 4 * std::min(2 * cx + 1, width - 1);
        const std::int32_t sb = row0[xa] + row0[xb] + row1[xa] + row1[xb];
        const std::int32_t sg = row0[xa + 1] + row0[xb + 1] + row1[xa + 1] + row1[xb + 1];
        const std::int32_t sr = row0[xa + 2] + row0[xb + 2] + row1[xa + 2] + row1[xb + 2];
        chromaOf(sb, sg, sr, u + cx, v + cx);
    }
}

}  // namespace lumaquill::render_detail
