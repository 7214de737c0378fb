#pragma once

// Internal to the render library: one frame of the CPU compositor, shaded row by row.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/camera/CameraFrameState.h"
#include "engine/model/SpringZoomSettings.h"
#include "engine/render/CpuRowKernels.h"
#include "engine/render/CpuSourceImage.h"
#include "engine/render/SpringFrameLayout.h"
#include "engine/render/SpringLayoutBlock.h"

namespace lumaquill::render_detail {

class RowPool;

// What the last YUV frame a render target made showed, and its planes when the camera rested. A
// frame that shows the same source picture through the same window and viewport copies the
// window's inside from them (all but the cursor's boxes, in either frame) instead of sampling the
// source again: the bytes are the same.
struct CpuFrameMemory {
    bool valid = false;            // the planes hold the last frame
    std::uint64_t generation = 0;  // of the source picture
    int width = 0, height = 0;
    float windowRect[4] = {}, viewport[4] = {};
    int cursorBox[4] = {};              // x0, y0, x1, y1 in pixels; empty when x1 <= x0
    std::vector<std::uint8_t> y, u, v;  // planes without padding
    std::int64_t reusedPixels = 0;      // by the last frame, for tests and benchmarks
};

// Everything needed to shade any row of one frame: the same layout and passes as the GPU
// compositor's shaders, evaluated on the CPU. Made by encode, shaded when the frame is read, so
// the rows are written straight into the reader's buffers (BGRA or YUV 4:2:0).
class CpuFrame {
public:
    CpuFrame(std::shared_ptr<const CpuSourceImage> source, int width, int height,
             const CameraFrameState& camera, const SpringZoomSettings& settings, std::int32_t splitCompare);

    int width() const { return width_; }
    int height() const { return height_; }

    // The frame as B, G, R, A rows (alpha 255), `stride` bytes apart.
    void renderBGRA(RowPool& pool, std::uint8_t* dst, std::ptrdiff_t stride) const;
    // The frame as BT.709 limited-range YUV 4:2:0, chroma the average of each 2 x 2 block (the
    // last column or row repeated at an odd edge).
    // With `memory`, the window's inside comes from the memory's frame where it can (see
    // CpuFrameMemory), and the memory then holds this frame.
    void renderYUV420P(RowPool& pool, std::uint8_t* y, int yStride, std::uint8_t* u, int uStride,
                       std::uint8_t* v, int vStride, CpuFrameMemory* memory = nullptr) const;

private:
    struct Span {
        int x0 = 0, x1 = 0;
        bool empty() const { return x1 <= x0; }
    };
    // How a run of columns samples the source: the mip levels blended, their weight, and each
    // level's columns for the pixels from x0 on.
    struct Sampling {
        int level[2] = {0, 0};
        float blend = 0;
        int x0 = 0;
        SourceColumns columns[2];
    };

    void prepare(RowPool& pool) const;
    // `keep`: up to two runs of the window's inside left as they are (not sampled).
    void shadeRow(int y, std::uint8_t* out, const Span (&keep)[2]) const;
    void shadeRow(int y, std::uint8_t* out) const;
    Span crossSpan(int y) const;  // the window's opaque cross in row y
    void cursorBox(int (&box)[4]) const;
    void shadeBackdrop(int y, Span span, bool near, std::uint8_t* out) const;
    void makeSampling(Sampling& sampling, Span span, float u0, float du) const;
    // The span's pixels from the source, written from dst on.
    void sampleSource(const Sampling& sampling, Span span, float v, std::uint8_t* dst) const;
    void shadeEdge(int y, Span span, std::uint8_t* out) const;
    void shadeRings(int y, Span span, std::uint8_t* out) const;
    void shadePointer(int y, Span span, std::uint8_t* out) const;
    void shadeDivider(int y, Span span, std::uint8_t* out) const;
    Span rowSpan(int rect, int y) const;

    std::shared_ptr<const CpuSourceImage> source_;
    int width_ = 0;
    int height_ = 0;
    std::int32_t compare_ = 0;
    SpringUniformsBridge uniforms_;
    SpringFrameLayout layout_;
    LayoutBlock block_{};
    CursorGeometry cursor_;
    // The window and its edge, and the original (split or whole frame); columns made by prepare.
    mutable Sampling window_;
    mutable Sampling original_;
    Span windowSpan_;  // columns the window's edge and content can touch
    // The backdrop field, plain and with the wide shadow, 3 floats per texel; made by prepare.
    int fieldWidth_ = 0;
    int fieldHeight_ = 0;
    float fieldScale_ = 1;
    mutable std::vector<float> field_;
    mutable std::vector<float> shadedField_;
    // Per output column: where it reads the field's rows (texel fieldColumn_, weight fieldWeight_
    // toward the next); per field texel, the first output column reading it (fieldStart_).
    mutable std::vector<float> fieldWeight_;
    mutable std::vector<int> fieldStart_;
};

}  // namespace lumaquill::render_detail
