/*
 * Reads a stream's display matrix as a clockwise quarter turn, and turns decoded BGRA or YUV 4:2:0
 * pictures by such turns into newly allocated frames. rotatedFrame allocates the turned frame and
 * copies the source's properties. It then maps each plane through rotatePlane, which walks the
 * destination and fetches every pixel from its source position.
 */
#include "engine/media/FrameRotation.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "engine/media/MediaError.h"

extern "C" {
#include <libavutil/display.h>
}

namespace lumaquill {

namespace {

// Copies a w x h plane of `pixelBytes`-byte pixels into the destination turned clockwise.
void rotatePlane(const std::uint8_t* source, int sourceStride, int width, int height, int pixelBytes,
                 std::uint8_t* destination, int destinationStride, int degrees) {
    // Any value other than 90 or 180 is handled as 270; rotatedFrame calls this only with 90, 180
    // or 270.
    const int outWidth = degrees == 180 ? width : height;
    const int outHeight = degrees == 180 ? height : width;
    for (int y = 0; y < outHeight; ++y) {
        std::uint8_t* row = destination + static_cast<std::ptrdiff_t>(y) * destinationStride;
        for (int x = 0; x < outWidth; ++x) {
            int sx = 0, sy = 0;
            if (degrees == 90) {
                // Clockwise 90: destination (x, y) comes from source column y, row height - 1 - x,
                // so the output's top-left is the source's bottom-left.
                sx = y;
                sy = height - 1 - x;
            } else if (degrees == 180) {
                sx = width - 1 - x;
                sy = height - 1 - y;
            } else {  // 270
                sx = width - 1 - y;
                sy = x;
            }
            const std::uint8_t* pixel = source + static_cast<std::ptrdiff_t>(sy) * sourceStride +
                                        static_cast<std::ptrdiff_t>(sx) * pixelBytes;
            for (int b = 0; b < pixelBytes; ++b) row[x * pixelBytes + b] = pixel[b];
        }
    }
}

}  // namespace

int uprightRotation(const AVStream& stream) {
    size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit values; shorter side data is treated as having no matrix.
    if (!data || size < 9 * sizeof(std::int32_t)) return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(data));
    // A non-finite angle counts as upright.
    if (!std::isfinite(counterClockwise)) return 0;
    const long quarters = std::lround(-counterClockwise / 90.0);
    // C++ % keeps the dividend's sign, so adding 4 brings negative counts into 0..3. An angle of
    // 90 gives quarters = -1 and hence 270; an angle of -90 gives 90.
    return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

FramePtr rotatedFrame(const AVFrame& frame, int clockwiseDegrees) {
    const bool bgra = frame.format == AV_PIX_FMT_BGRA;
    if (!bgra && frame.format != AV_PIX_FMT_YUV420P) {
        throw std::invalid_argument("only BGRA and YUV 4:2:0 frames can be turned");
    }
    const int degrees =
        clockwiseDegrees == 90 || clockwiseDegrees == 180 || clockwiseDegrees == 270 ? clockwiseDegrees : 0;
    const bool swap = degrees == 90 || degrees == 270;

    FramePtr out = makeFrame();
    out->format = frame.format;
    out->width = swap ? frame.height : frame.width;
    out->height = swap ? frame.width : frame.height;
    checkAv(av_frame_get_buffer(out.get(), 0));
    checkAv(av_frame_copy_props(out.get(), &frame));
    // The tag is chosen from the unturned size. A 720x480 frame gets SMPTE 170M, while the same
    // rule applied to the turned 480x720 would give BT.709.
    if (!bgra && frame.colorspace == AVCOL_SPC_UNSPECIFIED) {
        const bool standardDefinition = frame.width < 1280 && frame.height <= 576;
        out->colorspace = standardDefinition ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
    }

    // With no turn, the same pixels are copied into the new buffers.
    if (degrees == 0) {
        checkAv(av_frame_copy(out.get(), &frame));
        return out;
    }
    if (bgra) {
        rotatePlane(frame.data[0], frame.linesize[0], frame.width, frame.height, 4, out->data[0],
                    out->linesize[0], degrees);
        return out;
    }
    rotatePlane(frame.data[0], frame.linesize[0], frame.width, frame.height, 1, out->data[0],
                out->linesize[0], degrees);
    // Chroma planes are half size rounded up, so 1919 wide gives 960. The turned frame's buffers
    // were allocated for the swapped size, so its chroma planes match the turned source planes.
    const int chromaWidth = (frame.width + 1) / 2;
    const int chromaHeight = (frame.height + 1) / 2;
    for (int plane = 1; plane <= 2; ++plane) {
        rotatePlane(frame.data[plane], frame.linesize[plane], chromaWidth, chromaHeight, 1, out->data[plane],
                    out->linesize[plane], degrees);
    }
    return out;
}

}  // namespace lumaquill
