#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "engine/media/FFmpegHandles.h"

namespace lumaquill {

// Still pictures of a movie's first video stream at chosen times, as they are meant to be shown:
// colour-converted to RGB with the stream's own matrix and range, and turned upright by the
// stream's rotation metadata (a display matrix of 90, 180 or 270 degrees).
//
// A request for time t (seconds from the start of the stream) is answered with the first frame
// whose time lies within t ± tolerance; when no frame lies that close, with the last frame before
// t + tolerance (or the first frame of the stream when t lies before it); beyond the end of the
// stream, with the last frame. The generator keeps its decoding position between requests:
// asking for a time a little ahead decodes forward without seeking (the playback case), asking
// for an earlier time or one past the next key frame seeks.
//
// Calls from several threads are serialised by an internal lock.
class VideoFrameGenerator {
public:
    // Throws MediaError when the file cannot be opened, has no video stream
    // (AVERROR_STREAM_NOT_FOUND) or its decoder cannot be opened.
    explicit VideoFrameGenerator(const std::filesystem::path& file, double tolerance = 0.04);
    ~VideoFrameGenerator();
    VideoFrameGenerator(const VideoFrameGenerator&) = delete;
    VideoFrameGenerator& operator=(const VideoFrameGenerator&) = delete;

    // The container's duration in seconds; NaN when the file does not tell.
    double duration() const { return duration_; }
    // The same for any media file, without preparing to decode it. Throws MediaError when the
    // file cannot be opened.
    static double containerDuration(const std::filesystem::path& file);
    // Clockwise turn, in degrees (0, 90, 180 or 270), applied to every picture.
    int rotation() const { return rotation_; }

    // The picture at t seconds, Format_ARGB32 (opaque). Throws MediaError when the stream yields
    // no frame at all (AVERROR_EOF) or a seek or conversion fails.
    QImage copyImage(double t);

private:
    struct Held {
        FramePtr frame;
        double time = 0;
        std::uint64_t serial = 0;
        explicit operator bool() const { return frame != nullptr; }
    };

    FramePtr decodeNext();
    double frameTime(const AVFrame& frame);
    void seek(double t);
    bool keyFrameBetween(double from, double to) const;
    QImage picture(const Held& held);

    std::mutex mutex_;
    double tolerance_;
    double duration_;
    int rotation_ = 0;
    InputFormatPtr input_;
    int streamIndex_ = -1;
    AVStream* stream_ = nullptr;
    std::int64_t startPts_ = 0;
    CodecContextPtr decoder_;
    PacketPtr packet_;
    PacketFeedState feed_;
    bool decoderEnded_ = false;

    Held current_;  // the frame handed out last (or the newest one before the wanted time)
    Held pending_;  // a frame decoded past the wanted time, kept for the next request
    std::uint64_t decodedCount_ = 0;
    double lastFrameTime_ = 0;

    SwsContextPtr scaler_;
    ScalerKey scalerKey_;
    std::uint64_t convertedSerial_ = 0;  // 0: nothing converted yet
    QImage converted_;
};

}  // namespace lumaquill
