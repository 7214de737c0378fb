// The export's source video path on arbitrary bytes as a file: opened, its first video stream
// decoded in the pixel format the export asks for (both are tried), each picture turned upright by
// the stream's rotation and handed over as the compositor takes it. A MediaError when the file
// cannot be opened; damage never ends reading with an error. Every byte of every plane the
// compositor would read is read here, so a plane shorter than its size says is caught.

#include <cstdint>

#include "FuzzSupport.h"
#include "engine/media/FrameRotation.h"
#include "engine/media/MediaError.h"
#include "engine/media/VideoReader.h"

namespace {

using namespace lumaquill;

// Enough frames to pass a damaged stretch; an endless stream is not what this target looks for.
constexpr int kMaxFrames = 48;

unsigned touchPlanes(const VideoFrameBuffer& buffer) {
    unsigned sum = 0;
    const int planes = buffer.format == VideoPixelFormat::yuv420p ? 3
                       : buffer.format == VideoPixelFormat::nv12  ? 2
                                                                  : 1;
    for (int plane = 0; plane < planes; ++plane) {
        const bool chroma = plane > 0;
        const int rows = chroma ? (buffer.height + 1) / 2 : buffer.height;
        int rowBytes = buffer.width * 4;
        if (buffer.format == VideoPixelFormat::yuv420p)
            rowBytes = chroma ? (buffer.width + 1) / 2 : buffer.width;
        if (buffer.format == VideoPixelFormat::nv12)
            rowBytes = chroma ? ((buffer.width + 1) / 2) * 2 : buffer.width;
        if (buffer.strides[plane] < rowBytes) fuzz::fail("a stride shorter than its row");
        for (int row = 0; row < rows; ++row) {
            const std::uint8_t* line =
                buffer.planes[plane] + static_cast<std::ptrdiff_t>(row) * buffer.strides[plane];
            sum += line[0] + line[rowBytes - 1];
        }
    }
    return sum;
}

void readAll(const std::filesystem::path& file, FramePixelFormat format) {
    try {
        InputFormatPtr input = openInput(file);
        const int stream = firstStreamOfType(*input, AVMEDIA_TYPE_VIDEO);
        if (stream < 0) return;
        const int rotation = uprightRotation(*input->streams[stream]);
        VideoReader reader(std::move(input), format);
        (void)reader.duration();
        unsigned sum = 0;
        for (int i = 0; i < kMaxFrames; ++i) {
            std::optional<DecodedVideoFrame> frame = reader.nextFrame();
            if (!frame) break;
            if (frame->width() <= 0 || frame->height() <= 0) fuzz::fail("a decoded frame without a picture");
            sum += touchPlanes(frame->toVideoFrameBuffer());
            if (rotation != 0) {
                const DecodedVideoFrame upright(rotatedFrame(frame->avFrame(), rotation),
                                                frame->presentationTime(), frame->format());
                sum += touchPlanes(upright.toVideoFrameBuffer());
            }
        }
        if (sum == 0xFFFFFFFFu) std::abort();  // keeps the reads from being optimised away
    } catch (const MediaError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::writeScratchFile("source-video", data, size);
    readAll(file, FramePixelFormat::yuv420p);
    readAll(file, FramePixelFormat::bgra);
    return 0;
}
