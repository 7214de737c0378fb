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

}  // namespace lumaquill
