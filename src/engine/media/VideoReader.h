#pragma once

#include <filesystem>
#include <optional>

#include "engine/media/DecodedVideoFrame.h"
#include "engine/media/FFmpegHandles.h"

namespace lumaquill {

// Decodes the first video stream of any file FFmpeg can open, frame by frame in presentation
// order. Damaged input never ends the reading with an error: packets and frames that cannot be
// decoded are skipped, and a read error (a truncated file) ends the stream after the frames
// decoded so far. A blocking object for one thread at a time.
class VideoReader {
public:
    // Throws MediaError when the file cannot be opened, has no video stream
    // (AVERROR_STREAM_NOT_FOUND) or its decoder cannot be opened.
    explicit VideoReader(const std::filesystem::path& file, FramePixelFormat format = FramePixelFormat::bgra);
    // The same on a file already opened with openInput().
    VideoReader(InputFormatPtr input, FramePixelFormat format);
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;
    ~VideoReader();

    int width() const;
    int height() const;
    // The stream's duration in seconds (the container's when the stream has none), NaN if unknown.
    double duration() const;

    // The next decoded frame, or nothing at the end of the stream.
    std::optional<DecodedVideoFrame> nextFrame();

private:
    FramePtr convert(const AVFrame& decoded);
    bool pullDecodedFrame();

    FramePixelFormat format_;
    InputFormatPtr input_;
    int streamIndex_ = -1;
    CodecContextPtr decoder_;
    PacketPtr packet_;
    FramePtr decoded_;
    PacketFeedState feed_;

    SwsContextPtr scaler_;
    ScalerKey scalerKey_;
    AVBufferPool* pool_ = nullptr;
    int poolSize_ = 0;
};

}  // namespace lumaquill
