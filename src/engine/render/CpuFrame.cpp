/*
 * Renders one composited frame on the CPU, matching the GPU compositor. The constructor turns the
 * camera and settings into uniforms, a layout and a block of shading parameters. prepare then
 * builds the per-frame tables: source mip levels, column sampling, and a low-resolution backdrop
 * field stored plain and with the window's wide shadow. shadeRow paints one output row in pass
 * order: original, backdrop, window content, edge, cursor rings, pointer and divider. The compare
 * mode decides which passes run: 0 composited, 1 split at splitX with the original on the left, 2
 * the original only. renderBGRA and renderYUV420P run prepare and then shade rows in parallel
 * bands. The YUV path can copy unchanged window pixels from a CpuFrameMemory.
 */
#include "engine/render/CpuFrame.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/render/CpuRowKernels.h"
#include "engine/render/RowPool.h"
#include "engine/render/SpringShading.h"

namespace lumaquill::render_detail {

namespace {

// Bands begin at multiples of 16, so every row pair that renderYUV420P packs lies in one band, and
// each chroma row is written by a single task.
constexpr int kBandRows = 16;  // rows per part of a frame's job (even, for the 4:2:0 pairs)

struct Vec2 {
    float x, y;
};

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Rounds to the nearest byte after clamping; for example 0.5 gives 127.5 + 0.5, which is 128.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(clamp01(v) * 255.0f + 0.5f); }

// e^x for x <= 0, to a few parts in a million: 2^k times a polynomial on |fraction| <= 0.5. Below
// -87, where e^x leaves the normal floats (and 2^k its exponent field), it stays at e^-87.
// Branch-free so that the loops using it vectorise.
float expNegative(float x) {
    // t expresses x as a power of two, so that e^x = 2^t. The clamp keeps k + 127 at 1 or more,
    // which keeps the exponent field valid.
    const float t = std::max(x, -87.0f) * 1.44269504f;
    // For t <= 0, truncating t - 0.5 rounds to nearest. t = -1.3 gives k = -1 and a fraction of
    // -0.3; t = -1.7 gives k = -2 and a fraction of 0.3.
    const int k = static_cast<int>(t - 0.5f);
    // Turns the leftover fraction of a power of two back into a natural exponent f, so that the
    // polynomial approximates e^f.
    const float f = (t - static_cast<float>(k)) * 0.693147181f;
    // The Taylor series of e^f up to the sixth power, which is accurate because |f| stays small.
    const float p =
        1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6 + f * (1.0f / 24 + f * (1.0f / 120 + f / 720)))));
    // Writing k + 127 into the exponent bits of a float with a zero mantissa gives exactly 2^k,
    // without a call to pow.
    const std::int32_t bits = (k + 127) << 23;
    return p * std::bit_cast<float>(bits);
}

// Signed distance from p to a rounded rectangle: negative inside, zero on the border. Example:
// centre 0, half (10, 5), radius 2, p = (12, 0) gives qx 4 and qy -3, so 4 + 0 - 2 = 2, which is 2
// outside the right edge.
float sdRoundRect(Vec2 p, Vec2 center, Vec2 half, float radius) {
    const float qx = std::abs(p.x - center.x) - half.x + radius;
    const float qy = std::abs(p.y - center.y) - half.y + radius;
    const float ox = std::max(qx, 0.0f);
    const float oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float smoothstep(float e0, float e1, float x) {
    // The result is 0 at or below e0, 1 at or above e1, and a smooth ease between them.
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// A value in [0, 1) from the pixel position: the fractional part of a linear mix of x and y,
// scaled and reduced to its fractional part again. Callers centre it on zero for dithering.
float ditherNoise(float x, float y) {
    const float d = x * kDitherStep.x + y * kDitherStep.y;
    // Both are positive here, so truncation is the floor (and vectorises).
    const float inner = d - static_cast<float>(static_cast<int>(d));
    const float outer = kDitherScale * inner;
    return outer - static_cast<float>(static_cast<int>(outer));
}

// Puts a layer of colour c and coverage a on top of the premultiplied dst.
void over(Rgba& dst, float r, float g, float b, float a) {
    // The usual premultiplied "over": the layer's colour is weighted by a, and whatever is below
    // keeps 1 - a.
    dst = {r * a + dst.r * (1 - a), g * a + dst.g * (1 - a), b * a + dst.b * (1 - a), a + dst.a * (1 - a)};
}

void over(Rgba& dst, const ShadingColor& c, float a) { over(dst, c.red, c.green, c.blue, a); }

Rgba scaled(const Rgba& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }

// Blends a premultiplied colour over a B, G, R, A pixel.
void blendPixel(std::uint8_t* px, const Rgba& src) {
    // src is premultiplied in 0..1. The destination byte is scaled into the same units and
    // weighted by what src leaves uncovered. The pixel is always written fully opaque.
    const float keep = (1.0f - src.a) / 255.0f;
    px[0] = toByte(src.b + px[0] * keep);
    px[1] = toByte(src.g + px[1] * keep);
    px[2] = toByte(src.r + px[2] * keep);
    px[3] = 255;
}

// Signed distance to the polygon kArrow: negative inside. d tracks the smallest squared distance
// to any edge. s flips for each edge that crosses the point's horizontal line on the side the c2
// test selects, so an odd number of crossings means inside.
float sdArrow(Vec2 p) {
    float d = (p.x - kArrow[0].x) * (p.x - kArrow[0].x) + (p.y - kArrow[0].y) * (p.y - kArrow[0].y);
    float s = 1.0f;
    constexpr int n = static_cast<int>(kArrow.size());
    for (int i = 0, j = n - 1; i < n; j = i, ++i) {
        const Vec2 e{kArrow[j].x - kArrow[i].x, kArrow[j].y - kArrow[i].y};
        const Vec2 w{p.x - kArrow[i].x, p.y - kArrow[i].y};
        // The position of the closest point along this edge, clamped to the edge's ends.
        const float t = clamp01((w.x * e.x + w.y * e.y) / (e.x * e.x + e.y * e.y));
        const Vec2 b{w.x - e.x * t, w.y - e.y * t};
        d = std::min(d, b.x * b.x + b.y * b.y);
        const bool c0 = p.y >= kArrow[i].y, c1 = p.y<kArrow[j].y, c2 = e.x * w.y> e.y * w.x;
        if ((c0 && c1 && c2) || (!c0 && !c1 && !c2)) s = -s;
    }
    return s * std::sqrt(d);
}

// Distance from p to the segment a-b; h is p's projection onto the segment, clamped to its ends.
float sdSegment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 pa{p.x - a.x, p.y - a.y};
    const Vec2 ba{b.x - a.x, b.y - a.y};
    const float h = clamp01((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y));
    return std::hypot(pa.x - ba.x * h, pa.y - ba.y * h);
}

// Per column of the backdrop field, what its texels share: the position across the output, the
// blobs' horizontal falloff (each blob's gaussian is the product of a horizontal and a vertical
// one) and the height of the band.
struct FieldColumns {
    std::vector<float> fragX, qx, bandY;
    std::vector<float> blobX[3];
};

// Computes per field column what every row shares. A texel's centre lies at (i + 0.5) · scale
// output pixels, measured from the output centre in units of the shorter side, as BackdropRecipe
// positions are. On a 1920 x 1080 output, output x 960 gives qx 0.
void makeFieldColumns(const LayoutBlock& b, const float (&output)[2], float scale, int count,
                      FieldColumns& columns) {
    const float shorter = std::min(output[0], output[1]);
    const auto n = static_cast<std::size_t>(count);
    columns.fragX.resize(n);
    columns.qx.resize(n);
    columns.bandY.resize(n);
    for (auto& blob : columns.blobX) blob.resize(n);
    for (int i = 0; i < count; ++i) {
        const float frag = (static_cast<float>(i) + 0.5f) * scale;
        const float qx = (frag - 0.5f * output[0]) / shorter;
        columns.fragX[i] = frag;
        columns.qx[i] = qx;
        // The band's centre height varies across the frame as a sine of qx, built from the four
        // band values.
        columns.bandY[i] = b.band[0] + b.band[1] * std::sin(qx * b.band[2] + b.band[3]);
        for (int k = 0; k < 3; ++k) {
            const float d = qx - b.blobs[k][0];
            // The horizontal factor of blob k's gaussian, exp(-d²/r²); shadeFieldRow multiplies it
            // by the vertical factor and the blob's strength.
            columns.blobX[k][i] = std::exp(-(d * d) / (b.blobs[k][2] * b.blobs[k][2]));
        }
    }
}

// Row j of the backdrop field, plain and with the window's wide shadow, as three planes of `count`
// floats (red, green, blue), each stored at 10 bits per channel as the GPU's field is.
LUMAQUILL_VECTOR_CLONES
void shadeFieldRow(const LayoutBlock& b, const float (&output)[2], float scale, const FieldColumns& columns,
                   int j, int count, float* __restrict plain, float* __restrict shaded) {
    // Uses the same centre-relative, shorter-side units as makeFieldColumns, so that qx and qy
    // describe one point.
    const float shorter = std::min(output[0], output[1]);
    const float fragY = (static_cast<float>(j) + 0.5f) * scale;
    const float qy = (fragY - 0.5f * output[1]) / shorter;
    float blobY[3];
    for (int k = 0; k < 3; ++k) {
        const float d = qy - b.blobs[k][1];
        blobY[k] = b.blobs[k][3] * std::exp(-(d * d) / (b.blobs[k][2] * b.blobs[k][2]));
    }
    // The wide shadow's rectangle is the window moved down by shadowParams[0].
    const Vec2 center{0.5f * (b.windowRect[0] + b.windowRect[2]),
                      0.5f * (b.windowRect[1] + b.windowRect[3]) + b.shadowParams[0]};
    const Vec2 half{0.5f * (b.windowRect[2] - b.windowRect[0]), 0.5f * (b.windowRect[3] - b.windowRect[1])};
    // Rounds to 1023 steps, so that the CPU field holds the same values as the GPU's 10-bit field.
    auto q10 = [](float v) {
        return static_cast<float>(static_cast<int>(clamp01(v) * 1023.0f + 0.5f)) / 1023.0f;
    };
    const float* qxs = columns.qx.data();
    const float* bandYs = columns.bandY.data();
    const float* fragXs = columns.fragX.data();
    const float* blobXs[3] = {columns.blobX[0].data(), columns.blobX[1].data(), columns.blobX[2].data()};
    for (int i = 0; i < count; ++i) {
        const float qx = qxs[i];
        // The colour's position along the gradient direction, centred on 0.5 and clamped.
        // Smoothstepped and scaled, it mixes palette colour 0 towards colour 1.
        const float t = clamp01(0.5f + (qx * b.gradient[0] + qy * b.gradient[1]) * b.gradient[2]);
        const float m = t * t * (3.0f - 2.0f * t) * b.gradient[3];
        float r = b.palette[0][0] + (b.palette[1][0] - b.palette[0][0]) * m;
        float g = b.palette[0][1] + (b.palette[1][1] - b.palette[0][1]) * m;
        float bl = b.palette[0][2] + (b.palette[1][2] - b.palette[0][2]) * m;
        for (int k = 0; k < 3; ++k) {
            // Each blob pulls the colour towards its own colour by its gaussian weight, applied in
            // order, so later blobs paint over earlier ones.
            const float w = blobXs[k][i] * blobY[k];
            r += (b.blobColors[k][0] - r) * w;
            g += (b.blobColors[k][1] - g) * w;
            bl += (b.blobColors[k][2] - bl) * w;
        }
        // A gaussian in the vertical distance from the band's centre at this column, with
        // bandShape[0] as the band's width.
        const float bb = (qy - bandYs[i]) / b.bandShape[0];
        const float bandW = b.bandColor[3] * expNegative(-bb * bb);
        r += (b.bandColor[0] - r) * bandW;
        g += (b.bandColor[1] - g) * bandW;
        bl += (b.bandColor[2] - bl) * bandW;
        // The vignette pulls the colour towards palette colour 3 as the stretched distance from
        // the centre grows past kVignetteStart.
        const float vx = qx * kVignetteAspect;
        const float vignette =
            b.bandShape[1] * smoothstep(kVignetteStart, kVignetteEnd, std::sqrt(vx * vx + qy * qy));
        r += (b.palette[3][0] - r) * vignette;
        g += (b.palette[3][1] - g) * vignette;
        bl += (b.palette[3][2] - bl) * vignette;
        // The distance outside the offset window in shadow widths, zero inside. The darkening is a
        // gaussian in that distance, capped at kShadowCap.
        const float wide = std::max(sdRoundRect({fragXs[i], fragY}, center, half, b.frameParams[1]), 0.0f) /
                           b.shadowParams[1];
        const float shade = 1.0f - std::min(b.shadowParams[2] * expNegative(-wide * wide), kShadowCap);
        // Both planes are kept. shadeBackdrop reads `shaded` away from the window and `plain` near
        // it, where it adds exact per-pixel shadows.
        plain[0 * count + i] = q10(r);
        plain[1 * count + i] = q10(g);
        plain[2 * count + i] = q10(bl);
        shaded[0 * count + i] = q10(r * shade);
        shaded[1 * count + i] = q10(g * shade);
        shaded[2 * count + i] = q10(bl * shade);
    }
}

// Picks the two adjacent source levels around a fractional level, clamped to the levels that
// exist, and how far to blend towards the upper one. Level 1.3 with 4 levels gives {1, 2} and 0.3.
// Level 5.2 gives {3, 3} and 0. A negative level gives {0, 1} and the blend of the unclamped
// level.
void splitLevel(float level, int levels, int (&pair)[2], float& blend) {
    const int whole = static_cast<int>(std::floor(std::max(level, 0.0f)));
    pair[0] = std::min(whole, levels - 1);
    pair[1] = std::min(whole + 1, levels - 1);
    blend = pair[0] == pair[1] ? 0.0f : level - static_cast<float>(whole);
}

}  // namespace

CpuFrame::CpuFrame(std::shared_ptr<const CpuSourceImage> source, int width, int height,
                   const CameraFrameState& camera, const SpringZoomSettings& settings,
                   std::int32_t splitCompare)
    : source_(std::move(source)), width_(width), height_(height), compare_(splitCompare) {
    uniforms_ = makeSpringUniforms(width, height, source_->width(), source_->height(), camera, settings,
                                   splitCompare);
    layout_ = makeSpringFrameLayout(uniforms_);
    cursor_ = fillLayout(block_, uniforms_, layout_);
    // One field texel spans at least one output pixel. With more output pixels than
    // kFieldTexelsAcross on the shorter side, a texel covers proportionally more, which shrinks
    // the field.
    fieldScale_ = std::max(1.0f, static_cast<float>(std::min(width, height)) / kFieldTexelsAcross);
    fieldWidth_ = std::max(1, static_cast<int>(std::ceil(static_cast<float>(width) / fieldScale_)));
    fieldHeight_ = std::max(1, static_cast<int>(std::ceil(static_cast<float>(height) / fieldScale_)));
    block_.fieldParams[0] = fieldScale_;
    // Turns an output x into a field texture coordinate from 0 to 1; fieldParams[2] does the same
    // for y.
    block_.fieldParams[1] = 1.0f / (fieldScale_ * static_cast<float>(fieldWidth_));
    block_.fieldParams[2] = 1.0f / (fieldScale_ * static_cast<float>(fieldHeight_));
    // The block carries the window's source level in viewport[3] and the original's level in
    // bandShape[2]; each is split into two levels and a blend.
    splitLevel(block_.viewport[3], source_->levelCount(), window_.level, window_.blend);
    splitLevel(block_.bandShape[2], source_->levelCount(), original_.level, original_.blend);
    // Columns whose centres lie within one pixel of the window rect on either side, so the edge's
    // antialiasing pixel is included: x + 0.5 >= left - 1 and x + 0.5 < right + 1.
    windowSpan_ = {std::clamp(static_cast<int>(std::ceil(block_.windowRect[0] - 1.5f)), 0, width_),
                   std::clamp(static_cast<int>(std::ceil(block_.windowRect[2] + 0.5f)), 0, width_)};
}

// Source coordinate u for output column x is u0 + du · (x + 0.5). Column tables are built for both
// levels, or for one when the two levels are the same, and cover the span starting at x0.
void CpuFrame::makeSampling(Sampling& sampling, Span span, float u0, float du) const {
    sampling.x0 = span.x0;
    const float start = u0 + du * (static_cast<float>(span.x0) + 0.5f);
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && sampling.level[1] == sampling.level[0]) break;
        makeSourceColumns(source_->level(sampling.level[i]).width, start, du, span.x1 - span.x0,
                          sampling.columns[i]);
    }
}

void CpuFrame::prepare(RowPool& pool) const {
    // Makes sure the source has every level the frame reads: the original's upper level, the
    // window's upper level, or the larger when both are shown. This runs on each call, before the
    // early return.
    source_->ensureLevels(compare_ == 2 ? original_.level[1]
                                        : std::max(window_.level[1], compare_ == 1 ? original_.level[1] : 0));
    // Everything below is built once per frame; a filled fieldStart_ marks it done.
    if (!fieldStart_.empty()) return;  // prepared before
    const auto& b = block_;
    if (compare_ != 0) {
        const int end = compare_ == 2 ? width_ : std::clamp(layout_.splitX, 0, width_);
        // The original is stretched across the whole output width: u runs from 0 at the left edge
        // to 1 at the right.
        makeSampling(original_, {0, end}, 0.0f, 1.0f / static_cast<float>(width_));
    }
    if (compare_ != 2) {
        // du is source width per output pixel across the window, so the window's left edge lands
        // on viewport[0] and its right edge on viewport[0] + viewport[2].
        const float du = b.viewport[2] / (b.windowRect[2] - b.windowRect[0]);
        makeSampling(window_, windowSpan_, b.viewport[0] - b.windowRect[0] * du, du);
    }
    // Where each output column reads the field.
    const float scaleX = b.fieldParams[1] * static_cast<float>(fieldWidth_);
    // For each output column: the weight between its left texel and the next. fieldStart_[k + 1]
    // is the first column whose left texel is k, with k from -1, and width_ means no column.
    fieldWeight_.assign(static_cast<std::size_t>(width_) + 8, 0.0f);  // room for runs of eight
    fieldStart_.assign(static_cast<std::size_t>(fieldWidth_) + 2, width_);
    // Walking right to left leaves each texel's entry at the smallest column that maps to it.
    for (int x = width_ - 1; x >= 0; --x) {
        const float tx = (static_cast<float>(x) + 0.5f) * scaleX - 0.5f;
        // Adding and removing 1024 makes truncation act as a floor for negative tx. The clamp
        // keeps the left texel between -1 and the last texel.
        const int ix = std::clamp(static_cast<int>(tx + 1024.0f) - 1024, -1, fieldWidth_ - 1);
        fieldWeight_[x] = tx - static_cast<float>(ix);
        fieldStart_[static_cast<std::size_t>(ix) + 1] = x;
    }
    // Texels that no column starts at take the next entry's start, which makes fieldStart_
    // non-decreasing, as texelOf's binary search requires.
    for (int k = fieldWidth_; k >= 0; --k) {
        fieldStart_[k] = std::min(fieldStart_[k], fieldStart_[k + 1]);
    }
    // The original-only view draws no backdrop, so it needs no field.
    if (compare_ == 2) return;

    const std::size_t texels = static_cast<std::size_t>(fieldWidth_) * fieldHeight_;
    field_.resize(3 * texels);
    shadedField_.resize(3 * texels);
    FieldColumns columns;
    makeFieldColumns(b, uniforms_.outputSize, fieldScale_, fieldWidth_, columns);
    // Each field row writes its own slice of both planes, so rows can be shaded in parallel.
    pool.run(fieldHeight_, [&](int j) {
        const std::size_t at = 3 * static_cast<std::size_t>(j) * fieldWidth_;
        shadeFieldRow(b, uniforms_.outputSize, fieldScale_, columns, j, fieldWidth_, field_.data() + at,
                      shadedField_.data() + at);
    });
}

// Columns of rect `rect` on row y: the row's centre must lie in [top, bottom), and a column is in
// when its centre is at or right of the left edge and left of the right edge. Otherwise the span
// is empty.
CpuFrame::Span CpuFrame::rowSpan(int rect, int y) const {
    const float* r = block_.rects[rect];
    const float cy = static_cast<float>(y) + 0.5f;
    if (!(cy >= r[1] && cy < r[3])) return {};
    return {std::clamp(static_cast<int>(std::ceil(r[0] - 0.5f)), 0, width_),
            std::clamp(static_cast<int>(std::ceil(r[2] - 0.5f)), 0, width_)};
}

LUMAQUILL_VECTOR_CLONES
void CpuFrame::shadeBackdrop(int y, Span span, bool near, std::uint8_t* out) const {
    if (span.empty()) return;
    const auto& b = block_;
    const std::vector<float>& field = near ? field_ : shadedField_;
    const float cy = static_cast<float>(y) + 0.5f;
    // The row of the field, filtered vertically once.
    const float ty = cy * b.fieldParams[2] * static_cast<float>(fieldHeight_) - 0.5f;
    const int iy = static_cast<int>(std::floor(ty));
    const float fy = ty - static_cast<float>(iy);
    const float* f0 =
        field.data() + 3 * static_cast<std::size_t>(std::clamp(iy, 0, fieldHeight_ - 1)) * fieldWidth_;
    const float* f1 =
        field.data() + 3 * static_cast<std::size_t>(std::clamp(iy + 1, 0, fieldHeight_ - 1)) * fieldWidth_;
    // Only the texels the span reads.
    const auto texelOf = [&](int x) {
        return static_cast<int>(std::upper_bound(fieldStart_.begin(), fieldStart_.end(), x) -
                                fieldStart_.begin()) -
               2;
    };
    const int firstTexel = texelOf(span.x0);
    const int lineStart = std::clamp(firstTexel, 0, fieldWidth_ - 1);
    // One texel past the last column's left texel, because horizontal interpolation also reads the
    // texel to its right.
    const int lineEnd = std::clamp(texelOf(span.x1 - 1) + 1, 0, fieldWidth_ - 1) + 1;
    // Reused across the rows that one thread shades, so the row buffer is not allocated again for
    // each row.
    thread_local std::vector<float> line;
    line.resize(3 * static_cast<std::size_t>(fieldWidth_));
    for (int c = 0; c < 3; ++c) {
        const int plane = c * fieldWidth_;
        for (int i = plane + lineStart; i < plane + lineEnd; ++i) line[i] = f0[i] + (f1[i] - f0[i]) * fy;
    }
    const Vec2 center{0.5f * (b.windowRect[0] + b.windowRect[2]), 0.5f * (b.windowRect[1] + b.windowRect[3])};
    const Vec2 half{0.5f * (b.windowRect[2] - b.windowRect[0]), 0.5f * (b.windowRect[3] - b.windowRect[1])};
    const float radius = b.frameParams[1];
    // In three passes over the span (the field's filter, the shadows, the dither and packing),
    // written so that the compiler vectorises them.
    const int count = span.x1 - span.x0;
    thread_local std::vector<float> colours;
    // Eight spare floats per plane take the eight-wide loop's overrun past the end of the span.
    const int stride = count + 8;
    float* red = scratch(colours, 3 * static_cast<std::size_t>(stride));
    float* green = red + stride;
    float* blue = green + stride;
    // Texel by texel of the field's row, each over the columns between it and the next.
    const float* weight = fieldWeight_.data() + span.x0;
    // Starts at the span's first texel; -1 stands for the columns left of the first texel centre.
    for (int k = std::max(firstTexel, -1); k < fieldWidth_; ++k) {
        const int from = std::max(fieldStart_[static_cast<std::size_t>(k) + 1], span.x0) - span.x0;
        const int to = std::min(fieldStart_[static_cast<std::size_t>(k) + 2], span.x1) - span.x0;
        if (to <= from) {
            // A run that ends before the span is skipped; a run that starts after it ends the
            // loop.
            if (from >= count) break;
            continue;
        }
        // Clamped at the edges, so columns outside the first and last texel centres take the edge
        // texel's colour.
        const float* c0 = line.data() + std::clamp(k, 0, fieldWidth_ - 1);
        const float* c1 = line.data() + std::clamp(k + 1, 0, fieldWidth_ - 1);
        const int w = fieldWidth_;
        const float dr = c1[0] - c0[0], dg = c1[w] - c0[w], db = c1[2 * w] - c0[2 * w];
        // Eight at a time, past `to` if need be: the next texel's run overwrites the excess, and
        // the buffers have room for it.
        for (int i = from; i < to; i += 8) {
            for (int j = i; j < i + 8; ++j) {
                red[j] = c0[0] + dr * weight[j];
                green[j] = c0[w] + dg * weight[j];
                blue[j] = c0[2 * w] + db * weight[j];
            }
        }
    }
    // Near the window the shadows are computed per pixel from the plain field: the wide one plus a
    // tight contact shadow below the window, together capped at kShadowCap.
    if (near) {
        const Vec2 wideCenter{center.x, center.y + b.shadowParams[0]};
        const Vec2 tightCenter{center.x, center.y + kContactShadowOffset * b.shadowParams[0]};
        const float wideScale = 1.0f / b.shadowParams[1];
        const float tightScale = 1.0f / (kContactShadowSpread * b.shadowParams[1]);
        for (int i = 0; i < count; ++i) {
            const float cx = static_cast<float>(span.x0 + i) + 0.5f;
            const float wide = std::max(sdRoundRect({cx, cy}, wideCenter, half, radius), 0.0f) * wideScale;
            const float tight = std::max(sdRoundRect({cx, cy}, tightCenter, half, radius), 0.0f) * tightScale;
            const float shade = 1.0f - std::min(b.shadowParams[2] * expNegative(-wide * wide) +
                                                    kContactShadowStrength * expNegative(-tight * tight),
                                                kShadowCap);
            red[i] *= shade;
            green[i] *= shade;
            blue[i] *= shade;
        }
    }
    // Rounds to the nearest byte after clamping, as toByte does, but returns an integer for
    // packing.
    auto byte = [](float v) {
        return static_cast<std::uint32_t>(
            static_cast<int>(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f));
    };
    // Writes one 32-bit word per pixel with blue in the low byte and alpha at 255; on a
    // little-endian machine the bytes land as B, G, R, A.
    auto* dst = reinterpret_cast<std::uint32_t*>(out) + span.x0;
    for (int i = 0; i < count; ++i) {
        // Noise of plus or minus half a byte step, added before rounding, breaks up banding in
        // slow gradients.
        const float dither =
            (ditherNoise(static_cast<float>(span.x0 + i) + 0.5f, cy) - 0.5f) * (1.0f / 255.0f);
        dst[i] =
            byte(blue[i] + dither) | byte(green[i] + dither) << 8 | byte(red[i] + dither) << 16 | 0xff000000u;
    }
}

// Fills `dst` with BGRA source pixels for the span on source row v. The lower level is fetched
// first, then the upper level is mixed in by the blend.
void CpuFrame::sampleSource(const Sampling& sampling, Span span, float v, std::uint8_t* dst) const {
    if (span.empty()) return;
    const int count = span.x1 - span.x0;
    // The sampling's column tables begin at sampling.x0, so the span is read from that offset.
    const int offset = span.x0 - sampling.x0;
    fetchRow(source_->level(sampling.level[0]), sampling.columns[0], offset, count, v, dst);
    // The second level only where it has a weight at the filter's 8-bit precision.
    const int w = static_cast<int>(sampling.blend * 256.0f);
    if (w <= 0) return;
    thread_local std::vector<std::uint8_t> second;
    std::uint8_t* other = scratch(second, 4 * static_cast<std::size_t>(count));
    fetchRow(source_->level(sampling.level[1]), sampling.columns[1], offset, count, v, other);
    // Alpha stays 255: (255 (256 - w) + 255 w + 128) >> 8 is 255.
    blendBytes(dst, other, 4 * count, w);
}

// Antialiased window pixels outside the cross. Coverage is 0.5 minus the signed distance, so a
// pixel whose centre is on the border gets half. The source colour is tinted towards kRimColor in
// a band just inside the edge, then blended over the backdrop already in `out`.
void CpuFrame::shadeEdge(int y, Span span, std::uint8_t* out) const {
    if (span.empty()) return;
    const auto& b = block_;
    const float cy = static_cast<float>(y) + 0.5f;
    const float s = b.frameParams[0];
    const Vec2 center{0.5f * (b.windowRect[0] + b.windowRect[2]), 0.5f * (b.windowRect[1] + b.windowRect[3])};
    const Vec2 half{0.5f * (b.windowRect[2] - b.windowRect[0]), 0.5f * (b.windowRect[3] - b.windowRect[1])};
    const float wh = b.windowRect[3] - b.windowRect[1];
    // The source row for this output row: the window's top maps to viewport[1] and its bottom to
    // viewport[1] + viewport[2].
    const float v = b.viewport[1] + (cy - b.windowRect[1]) / wh * b.viewport[2];
    std::uint8_t texel[4];
    for (int x = span.x0; x < span.x1; ++x) {
        const float cx = static_cast<float>(x) + 0.5f;
        const float sd = sdRoundRect({cx, cy}, center, half, b.frameParams[1]);
        const float coverage = clamp01(0.5f - sd);
        // Pixels wholly outside the rounded rect keep the backdrop and cost no source fetch.
        if (coverage <= 0.0f) continue;
        sampleSource(window_, {x, x + 1}, v, texel);
        const float rim = clamp01(1.0f - std::abs(sd + kRimWidth * s) / (kRimWidth * s));
        const float k = kRimStrength * rim;
        Rgba src{texel[2] / 255.0f, texel[1] / 255.0f, texel[0] / 255.0f, 1.0f};
        src.r += (kRimColor.red - src.r) * k;
        src.g += (kRimColor.green - src.g) * k;
        src.b += (kRimColor.blue - src.b) * k;
        blendPixel(out + 4 * x, scaled(src, coverage));
    }
}

// The cursor's click pulse and reticle for the span. The pulse is a fading disc and a widening
// ring, drawn only while the pulse exceeds kPulseVisible. The reticle is drawn when
// uniforms_.showReticle is 1. The result is masked by the window's coverage.
void CpuFrame::shadeRings(int y, Span span, std::uint8_t* out) const {
    const auto& b = block_;
    const float cy = static_cast<float>(y) + 0.5f;
    const float s = b.frameParams[0];
    const Vec2 center{0.5f * (b.windowRect[0] + b.windowRect[2]), 0.5f * (b.windowRect[1] + b.windowRect[3])};
    const Vec2 half{0.5f * (b.windowRect[2] - b.windowRect[0]), 0.5f * (b.windowRect[3] - b.windowRect[1])};
    for (int x = span.x0; x < span.x1; ++x) {
        const float cx = static_cast<float>(x) + 0.5f;
        const float dist = std::hypot(cx - b.cursorParams[0], cy - b.cursorParams[1]);
        Rgba dst;
        const float pulse = b.cursorRings[2];
        if (pulse > kPulseVisible) {
            const float r = b.cursorRings[1];
            over(dst, kPulseColor, kPulseFillAlpha * pulse * (1.0f - smoothstep(0.0f, r, dist)));
            const float ring = std::abs(dist - r) - (kPulseRingWidth + kPulseRingWidthGrowth * pulse) * s;
            over(dst, kPulseColor, kPulseRingAlpha * pulse * clamp01(0.5f - ring));
        }
        if (uniforms_.showReticle == 1) {
            const float ring = std::abs(dist - b.cursorRings[0]);
            over(dst, kReticleHaloColor, kReticleHaloAlpha * clamp01(kReticleHaloWidth * s + 0.5f - ring));
            over(dst, kReticleLineColor, kReticleLineAlpha * clamp01(kReticleLineWidth * s + 0.5f - ring));
        }
        const float inside = clamp01(0.5f - sdRoundRect({cx, cy}, center, half, b.frameParams[1]));
        blendPixel(out + 4 * x, scaled(dst, inside));
    }
}

// The pointer arrow for the span. Its motion trail averages taps - 1 copies spaced back along the
// blur vector, each weighted less the further back it lies, and fades the average to kTrailAlpha.
// A soft drop shadow follows, then the sharp arrow on top. The result is masked to the window.
void CpuFrame::shadePointer(int y, Span span, std::uint8_t* out) const {
    const auto& b = block_;
    const float cy = static_cast<float>(y) + 0.5f;
    const float s = b.frameParams[0];
    const float size = b.frameParams[3];
    const Vec2 center{0.5f * (b.windowRect[0] + b.windowRect[2]), 0.5f * (b.windowRect[1] + b.windowRect[3])};
    const Vec2 half{0.5f * (b.windowRect[2] - b.windowRect[0]), 0.5f * (b.windowRect[3] - b.windowRect[1])};
    const Vec2 cursor{b.cursorParams[0], b.cursorParams[1]};
    const Vec2 blur{b.cursorParams[2], b.cursorParams[3]};
    const int taps = static_cast<int>(b.cursorRings[3]);
    auto pointerLayer = [&](Vec2 frag, Vec2 tip, float soft) {
        const float sd = sdArrow({(frag.x - tip.x) / size, (frag.y - tip.y) / size}) * size;
        Rgba layer;
        over(layer, kPointerBorderColor, clamp01(0.5f - (sd - kPointerBorder * s) / soft));
        over(layer, kPointerInk, clamp01(0.5f - sd / soft));
        return layer;
    };
    for (int x = span.x0; x < span.x1; ++x) {
        const Vec2 frag{static_cast<float>(x) + 0.5f, cy};
        Rgba dst;
        if (taps > 1) {
            // The trail's edges soften to the spacing between copies, but never below one pixel.
            // With taps 3, the copies sit at f = 0.5 and f = 1 along the blur.
            const float soft = std::max(1.0f, std::hypot(blur.x, blur.y) / static_cast<float>(taps - 1));
            Rgba trail;
            float total = 0;
            for (int i = 1; i < taps; ++i) {
                const float f = static_cast<float>(i) / static_cast<float>(taps - 1);
                const float weight = 1.0f - kTrailFade * f;
                const Rgba layer = pointerLayer(frag, {cursor.x - blur.x * f, cursor.y - blur.y * f}, soft);
                trail = {trail.r + weight * layer.r, trail.g + weight * layer.g, trail.b + weight * layer.b,
                         trail.a + weight * layer.a};
                total += weight;
            }
            dst = scaled(trail, kTrailAlpha / total);
        }
        const float shadowD =
            std::max(
                sdArrow({(frag.x - cursor.x) / size, (frag.y - cursor.y - kPointerShadowOffset * s) / size}) *
                    size,
                0.0f) /
            (kPointerShadowSpread * s);
        over(dst, 0, 0, 0, kPointerShadowAlpha * std::exp(-shadowD * shadowD));
        const Rgba pointer = pointerLayer(frag, cursor, 1.0f);
        const float keep = 1.0f - pointer.a;
        dst = {pointer.r + dst.r * keep, pointer.g + dst.g * keep, pointer.b + dst.b * keep,
               pointer.a + dst.a * keep};
        const float inside = clamp01(0.5f - sdRoundRect(frag, center, half, b.frameParams[1]));
        blendPixel(out + 4 * x, scaled(dst, inside));
    }
}

// The split view's divider: a dark glow and a line at x = frameParams[2], a round knob centred
// vertically with its own shadow, and two chevrons pointing outward. None of it is masked to the
// window.
void CpuFrame::shadeDivider(int y, Span span, std::uint8_t* out) const {
    const auto& b = block_;
    const float cy = static_cast<float>(y) + 0.5f;
    const float s = b.frameParams[0];
    const Vec2 knob{b.frameParams[2], 0.5f * uniforms_.outputSize[1]};
    for (int x = span.x0; x < span.x1; ++x) {
        const Vec2 frag{static_cast<float>(x) + 0.5f, cy};
        const float dx = std::abs(frag.x - b.frameParams[2]);
        Rgba dst;
        const float glow = kDividerGlowSpread * s;
        over(dst, 0, 0, 0, kDividerGlowAlpha * std::exp(-(dx * dx) / (glow * glow)));
        over(dst, kDividerLineColor,
             kDividerLineAlpha * clamp01(std::max(kDividerLineWidth * s, 1.0f) + 0.5f - dx));
        const float r = kKnobRadius * s;
        const float d = std::hypot(frag.x - knob.x, frag.y - knob.y);
        const float shadow =
            std::max(std::hypot(frag.x - knob.x, frag.y - knob.y - kKnobShadowOffset * s) - r, 0.0f) /
            (kKnobShadowSpread * s);
        over(dst, 0, 0, 0, kKnobShadowAlpha * std::exp(-shadow * shadow));
        over(dst, kKnobColor, clamp01(r + 0.5f - d));
        const Vec2 p{frag.x - knob.x, frag.y - knob.y};
        const Vec2 end{kChevronInset * s, kChevronHalfHeight * s};
        const Vec2 tip{kChevronTip * s, 0.0f};
        const float chevrons = std::min(std::min(sdSegment(p, {-end.x, -end.y}, {-tip.x, 0.0f}),
                                                 sdSegment(p, {-tip.x, 0.0f}, {-end.x, end.y})),
                                        std::min(sdSegment(p, {end.x, -end.y}, tip), sdSegment(p, tip, end)));
        over(dst, kChevronColor, clamp01(kChevronWidth * s + 0.5f - chevrons));
        blendPixel(out + 4 * x, dst);
    }
}

// The passes of the GPU compositor, in its order, over the columns each one covers in this row.
CpuFrame::Span CpuFrame::crossSpan(int y) const {
    // The union of the three kWindowRects spans on this row, starting from an empty span. The
    // content pass samples the source only inside it, and the edge pass shades the columns outside
    // it.
    Span cross{width_, 0};
    for (int k = 0; k < 3; ++k) {
        const Span part = rowSpan(kWindowRects + k, y);
        if (part.empty()) continue;
        cross = {std::min(cross.x0, part.x0), std::max(cross.x1, part.x1)};
    }
    return cross.empty() ? Span{} : cross;
}

// The pixels the pointer and the rings may touch, with a pixel to spare.
void CpuFrame::cursorBox(int (&box)[4]) const {
    // The union of the pointer and ring rects, each grown by one pixel outward. It stays all
    // zeros, an empty box, when neither is visible.
    box[0] = box[1] = box[2] = box[3] = 0;
    bool any = false;
    auto add = [&](const float* r) {
        const int x0 = static_cast<int>(std::floor(r[0])) - 1, y0 = static_cast<int>(std::floor(r[1])) - 1;
        const int x1 = static_cast<int>(std::ceil(r[2])) + 1, y1 = static_cast<int>(std::ceil(r[3])) + 1;
        if (!any) {
            box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
        } else {
            box[0] = std::min(box[0], x0), box[1] = std::min(box[1], y0);
            box[2] = std::max(box[2], x1), box[3] = std::max(box[3], y1);
        }
        any = true;
    };
    if (cursor_.pointerVisible) add(block_.rects[kCursorRect]);
    if (cursor_.ringsVisible) add(block_.rects[kCursorRingsRect]);
}

// Shades the whole row, with nothing kept.
void CpuFrame::shadeRow(int y, std::uint8_t* out) const {
    const Span none[2];
    shadeRow(y, out, none);
}

// Paints row y into `out` as BGRA, pass by pass, so that each pass overwrites or blends over the
// earlier ones. Columns in the `keep` runs get no window content, and their bytes are left as they
// were.
void CpuFrame::shadeRow(int y, std::uint8_t* out, const Span (&keep)[2]) const {
    const auto& b = block_;
    const float cy = static_cast<float>(y) + 0.5f;
    const bool original = compare_ == 2;
    const bool split = compare_ == 1;
    const int splitX = std::clamp(layout_.splitX, 0, width_);
    auto clip = [](Span a, Span limit) { return Span{std::max(a.x0, limit.x0), std::min(a.x1, limit.x1)}; };
    // The parts of `a` left and right of `hole`.
    auto minus = [](Span a, Span hole, auto&& visit) {
        if (hole.empty()) return visit(a);
        visit(Span{a.x0, std::min(a.x1, hole.x0)});
        visit(Span{std::max(a.x0, hole.x1), a.x1});
    };

    // Compare mode 2 fills the whole row with the original; mode 1 fills only the part left of the
    // split.
    if (original || split) {
        const Span left{0, original ? width_ : splitX};
        sampleSource(original_, left, cy / static_cast<float>(height_), out + 4 * left.x0);
    }
    if (!original) {
        const Span side{split ? splitX : 0, width_};
        const Span cross = crossSpan(y);
        // Per-pixel shadows inside the contact shadow's reach, the shaded field beyond.
        const float* nearTop = b.rects[kBackdropRects + 0];
        const float* nearBottom = b.rects[kBackdropRects + 1];
        Span near;
        // The rows between the top of the first near rect and the bottom of the second, using the
        // first rect's columns, get per-pixel shadows.
        if (cy >= nearTop[1] && cy < nearBottom[3]) {
            near = {std::clamp(static_cast<int>(std::ceil(nearTop[0] - 0.5f)), 0, width_),
                    std::clamp(static_cast<int>(std::ceil(nearTop[2] - 0.5f)), 0, width_)};
        }
        // Outside the near region the pre-shaded field is used. Inside it, only the part outside
        // the cross is shaded per pixel, because the content pass covers the cross.
        minus(side, near, [&](Span part) { shadeBackdrop(y, part, false, out); });
        minus(clip(near, side), cross, [&](Span part) { shadeBackdrop(y, part, true, out); });

        const float wh = b.windowRect[3] - b.windowRect[1];
        const Span content = clip(clip(cross, side), windowSpan_);
        const float v = b.viewport[1] + (cy - b.windowRect[1]) / wh * b.viewport[2];
        // But for the runs kept (ordered, apart).
        int from = content.x0;
        for (const Span& kept : keep) {
            if (kept.empty()) continue;
            const Span part = clip({from, kept.x0}, content);
            sampleSource(window_, part, v, out + 4 * part.x0);
            from = std::max(from, kept.x1);
        }
        const Span rest = clip({from, content.x1}, content);
        sampleSource(window_, rest, v, out + 4 * rest.x0);

        // The edge: the window and its outer antialiasing pixel, but for the cross.
        if (cy >= b.windowRect[1] - 1 && cy < b.windowRect[3] + 1) {
            minus(clip(windowSpan_, side), cross, [&](Span part) { shadeEdge(y, part, out); });
        }
        // The cursor, within the window's whole pixels.
        const int wy0 = static_cast<int>(std::floor(b.windowRect[1]));
        const int wy1 = static_cast<int>(std::ceil(b.windowRect[3]));
        // The cursor is drawn only on the window's whole pixel rows and columns, clipped to the
        // composited side of a split.
        if (y >= wy0 && y < wy1) {
            const Span window = clip(
                {static_cast<int>(std::floor(b.windowRect[0])), static_cast<int>(std::ceil(b.windowRect[2]))},
                side);
            if (cursor_.ringsVisible) {
                const Span rings = clip(rowSpan(kCursorRingsRect, y), window);
                if (!rings.empty()) shadeRings(y, rings, out);
            }
            if (cursor_.pointerVisible) {
                const Span pointer = clip(rowSpan(kCursorRect, y), window);
                if (!pointer.empty()) shadePointer(y, pointer, out);
            }
        }
    }
    // The divider is drawn last, over both halves.
    if (split) {
        for (int k = 0; k < 3; ++k) {
            const Span part = rowSpan(kDividerRects + k, y);
            if (!part.empty()) shadeDivider(y, part, out);
        }
    }
}

// Each band task writes its own 16 rows of dst, stride bytes apart, so the tasks never share a
// row.
void CpuFrame::renderBGRA(RowPool& pool, std::uint8_t* dst, std::ptrdiff_t stride) const {
    prepare(pool);
    pool.run((height_ + kBandRows - 1) / kBandRows, [&](int band) {
        const int end = std::min(height_, (band + 1) * kBandRows);
        for (int y = band * kBandRows; y < end; ++y) shadeRow(y, dst + stride * y);
    });
}

// Shades row pairs into a BGRA scratch buffer and packs them into the Y, U and V planes, with one
// chroma sample per 2 x 2 block. When the view matches the previous frame's memory, window pixels
// away from both cursor boxes are copied from the stored planes instead of being shaded again.
void CpuFrame::renderYUV420P(RowPool& pool, std::uint8_t* y, int yStride, std::uint8_t* u, int uStride,
                             std::uint8_t* v, int vStride, CpuFrameMemory* memory) const {
    prepare(pool);
    const auto& b = block_;
    const int chromaWidth = (width_ + 1) / 2;
    int box[4];
    cursorBox(box);
    // The planes are kept only while the camera rests (the same view as the frame before), so
    // frames in motion pay no copy; a rest is copied from its third frame on.
    const bool sameView = memory != nullptr && memory->generation == source_->generation() &&
                          memory->width == width_ && memory->height == height_ &&
                          std::equal(b.windowRect, b.windowRect + 4, memory->windowRect) &&
                          std::equal(b.viewport, b.viewport + 4, memory->viewport);
    // Reuse needs planes stored by an earlier frame with the same view. The first resting frame
    // only stores them, and the next one can copy from them. Compare modes never store or reuse.
    const bool reuse = sameView && memory->valid && compare_ == 0;
    const bool keepPlanes = sameView && compare_ == 0;
    if (keepPlanes) {
        memory->y.resize(static_cast<std::size_t>(width_) * height_);
        memory->u.resize(static_cast<std::size_t>(chromaWidth) * ((height_ + 1) / 2));
        memory->v.resize(memory->u.size());
    }
    // The previous frame's cursor box, so that pixels the cursor has just left are shaded again.
    // Without memory, the current box is used twice.
    const int* before = memory != nullptr ? memory->cursorBox : box;
    std::atomic<std::int64_t> reused{0};

    pool.run((height_ + kBandRows - 1) / kBandRows, [&](int band) {
        thread_local std::vector<std::uint8_t> rows;
        const std::size_t rowBytes = 4 * static_cast<std::size_t>(width_);
        rows.resize(2 * rowBytes);
        const int end = std::min(height_, (band + 1) * kBandRows);
        std::int64_t reusedHere = 0;
        for (int row = band * kBandRows; row < end; row += 2) {
            const bool pair = row + 1 < height_;
            // Whole 2 x 2 blocks of the window's inside, in both rows, outside both cursor boxes.
            Span keep[2];
            if (reuse && pair) {
                const Span a = crossSpan(row), c = crossSpan(row + 1);
                Span inside{(std::max({a.x0, c.x0, windowSpan_.x0}) + 1) & ~1,
                            std::min({a.x1, c.x1, windowSpan_.x1}) & ~1};
                Span hole;
                const int* boxes[] = {box, before};
                for (const int* r : boxes) {
                    // A box adds to the hole only if it is non-empty and overlaps row or row + 1.
                    if (r[2] <= r[0] || r[3] <= row || r[1] > row + 1) continue;
                    hole = hole.empty() ? Span{r[0], r[2]}
                                        : Span{std::min(hole.x0, r[0]), std::max(hole.x1, r[2])};
                }
                if (!inside.empty()) {
                    if (hole.empty() || hole.x1 <= inside.x0 || hole.x0 >= inside.x1) {
                        keep[0] = inside;
                    } else {
                        // The hole's left end is rounded down and its right end up, both to even
                        // columns, so the shaded gap covers whole 2 x 2 blocks.
                        keep[0] = {inside.x0, std::max(inside.x0, hole.x0 & ~1)};
                        keep[1] = {std::min(inside.x1, (hole.x1 + 1) & ~1), inside.x1};
                    }
                }
            }
            // Kept columns are not shaded, so their scratch bytes are stale. They are never
            // packed, because pack only converts the gaps.
            shadeRow(row, rows.data(), keep);
            if (pair) shadeRow(row + 1, rows.data() + rowBytes, keep);
            std::uint8_t* y0 = y + static_cast<std::ptrdiff_t>(yStride) * row;
            std::uint8_t* y1 = pair ? y + static_cast<std::ptrdiff_t>(yStride) * (row + 1) : nullptr;
            std::uint8_t* uRow = u + static_cast<std::ptrdiff_t>(uStride) * (row / 2);
            std::uint8_t* vRow = v + static_cast<std::ptrdiff_t>(vStride) * (row / 2);
            const std::uint8_t* second = rows.data() + (pair ? rowBytes : 0);
            // Shaded runs packed, kept runs (even ends) copied from the memory.
            int from = 0;
            // Converts the columns x0 to x1 of both scratch rows into luma and half-width chroma.
            // Without a second row, the first row is passed again and y1 is null.
            auto pack = [&](int x0, int x1) {
                if (x1 <= x0) return;
                packYuv(rows.data() + 4 * x0, second + 4 * x0, x1 - x0, y0 + x0,
                        y1 != nullptr ? y1 + x0 : nullptr, uRow + x0 / 2, vRow + x0 / 2);
            };
            for (const Span& kept : keep) {
                if (kept.empty()) continue;
                pack(from, kept.x0);
                const std::size_t at = static_cast<std::size_t>(row) * width_ + kept.x0;
                const std::size_t chromaAt = static_cast<std::size_t>(row / 2) * chromaWidth + kept.x0 / 2;
                const auto n = static_cast<std::size_t>(kept.x1 - kept.x0);
                std::memcpy(y0 + kept.x0, memory->y.data() + at, n);
                // y1 is valid here because runs are kept only for whole pairs.
                std::memcpy(y1 + kept.x0, memory->y.data() + at + width_, n);
                std::memcpy(uRow + kept.x0 / 2, memory->u.data() + chromaAt, n / 2);
                std::memcpy(vRow + kept.x0 / 2, memory->v.data() + chromaAt, n / 2);
                // Counts luma pixels copied in both rows.
                reusedHere += 2 * static_cast<std::int64_t>(n);
                from = kept.x1;
            }
            pack(from, width_);
            // Whole rows, shaded and copied alike, go back into the memory, so the next frame can
            // reuse them.
            if (keepPlanes) {
                const auto w = static_cast<std::size_t>(width_);
                std::memcpy(memory->y.data() + row * w, y0, w);
                if (pair) std::memcpy(memory->y.data() + (row + 1) * w, y1, w);
                const std::size_t chromaRow = static_cast<std::size_t>(row / 2) * chromaWidth;
                std::memcpy(memory->u.data() + chromaRow, uRow, static_cast<std::size_t>(chromaWidth));
                std::memcpy(memory->v.data() + chromaRow, vRow, static_cast<std::size_t>(chromaWidth));
            }
        }
        // Each band adds its count once, which keeps atomic traffic to one update per band.
        reused += reusedHere;
    });
    if (memory != nullptr) {
        // Records this frame's view and cursor box. The planes are marked valid only if they were
        // stored in full this frame.
        memory->valid = keepPlanes;
        memory->generation = source_->generation();
        memory->width = width_;
        memory->height = height_;
        std::copy(b.windowRect, b.windowRect + 4, memory->windowRect);
        std::copy(b.viewport, b.viewport + 4, memory->viewport);
        std::copy(box, box + 4, memory->cursorBox);
        memory->reusedPixels = reused;
    }
}

}  // namespace lumaquill::render_detail
