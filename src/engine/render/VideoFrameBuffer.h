#pragma once

#include <array>
#include <cstdint>

namespace lumaquill {

enum class VideoPixelFormat {
    bgra,     // one plane, 4 bytes per pixel in memory order B, G, R, A (AV_PIX_FMT_BGRA)
    yuv420p,  // three planes Y, U, V; chroma at half width and half height (AV_PIX_FMT_YUV420P)
    nv12,     // two planes Y and interleaved U/V at half width and half height (AV_PIX_FMT_NV12)
};

// Matrix and range of YUV frames (ignored for bgra).
enum class VideoColorMatrix { bt601, bt709 };
enum class VideoColorRange { limited, full };

// A decoded video frame in CPU memory, borrowed for the duration of one call: the compositor
// copies the pixels to the GPU and keeps no pointer. Rows run top to bottom; strides are in bytes
// and may be larger than the visible row. Chroma planes are ceil(width/2) x ceil(height/2).
// Filled by the media layer from an AVFrame: planes[i] = frame->data[i], strides[i] =
// frame->linesize[i] (negative strides are not supported).
struct VideoFrameBuffer {
    VideoPixelFormat format = VideoPixelFormat::bgra;
    int width = 0;
    int height = 0;
    std::array<const std::uint8_t*, 3> planes{};
    std::array<int, 3> strides{};
    VideoColorMatrix matrix = VideoColorMatrix::bt709;
    VideoColorRange range = VideoColorRange::limited;
};

// Whether the frame is well formed for a backend whose pictures are at most `maxSize` pixels on a
// side: positive size within the limit, every plane of its format present, strides wide enough
// (the nv12 chroma stride even).
inline bool validVideoFrame(const VideoFrameBuffer& frame, int maxSize) {
    if (frame.width <= 0 || frame.height <= 0 || frame.width > maxSize || frame.height > maxSize) {
        return false;
    }
    const int chromaWidth = (frame.width + 1) / 2;
    switch (frame.format) {
        case VideoPixelFormat::bgra:
            return frame.planes[0] != nullptr && frame.strides[0] >= 4 * frame.width;
        case VideoPixelFormat::yuv420p:
            return frame.planes[0] != nullptr && frame.planes[1] != nullptr && frame.planes[2] != nullptr &&
                   frame.strides[0] >= frame.width && frame.strides[1] >= chromaWidth &&
                   frame.strides[2] >= chromaWidth;
        case VideoPixelFormat::nv12:
            return frame.planes[0] != nullptr && frame.planes[1] != nullptr &&
                   frame.strides[0] >= frame.width && frame.strides[1] >= 2 * chromaWidth &&
                   frame.strides[1] % 2 == 0;
    }
    return false;
}

// The frame's YUV -> RGB conversion, from its matrix and range, as three rows on 0..1 samples:
// rgb[i] = rows[i][0] y + rows[i][1] u + rows[i][2] v + rows[i][3].
inline void yuvToRgbRows(const VideoFrameBuffer& frame, float (&rows)[3][4]) {
    const bool bt709 = frame.matrix == VideoColorMatrix::bt709;
    const double kr = bt709 ? 0.2126 : 0.299;
    const double kb = bt709 ? 0.0722 : 0.114;
    const double kg = 1.0 - kr - kb;
    const bool limited = frame.range == VideoColorRange::limited;
    const double ys = limited ? 255.0 / 219.0 : 1.0;
    const double yo = limited ? 16.0 / 255.0 : 0.0;
    const double cs = limited ? 255.0 / 224.0 : 1.0;
    const double co = 128.0 / 255.0;
    const double rv = 2 * (1 - kr) * cs;
    const double gu = 2 * kb * (1 - kb) / kg * cs;
    const double gv = 2 * kr * (1 - kr) / kg * cs;
    const double bu = 2 * (1 - kb) * cs;
    const double r[3][4] = {{ys, 0, rv, -ys * yo - rv * co},
                            {ys, -gu, -gv, -ys * yo + (gu + gv) * co},
                            {ys, bu, 0, -ys * yo - bu * co}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) rows[i][j] = static_cast<float>(r[i][j]);
    }
}

}  // namespace lumaquill
