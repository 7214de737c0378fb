#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/capture/CaptureStream.h"
#include "engine/media/FFmpegHandles.h"

namespace lumaquill {

// Writes a capture into a QuickTime movie with FFmpeg: one H.264 video track (libx264) and up to
// two AAC audio tracks (system audio, microphone), every sample placed at its capture time
// relative to the first sample of the session.
//
// Crash safety: the movie is fragmented, a fragment starting at every key frame (one every two
// seconds of capture time, whatever the frame rate), with an empty index at the front, and each
// packet is flushed to the file; a process that is killed, or a disk that fills,
// leaves a file that plays up to its last complete fragment.
//
// Real time: kPreset is the x264 preset with which a 1920x1080 capture at 60 fps keeps up on a
// 2-core machine (bench/capture measures it), with x264's zero-latency tuning, so a frame is
// encoded and written when it is appended. Not thread-safe: one thread (the sample queue) uses it.
class MovieWriter {
public:
    enum class Status { unknown, writing, completed, failed, cancelled };

    static constexpr const char* kPreset = "ultrafast";
    static constexpr int kKeyFrameInterval = 120;  // frames at 60 fps: the two seconds between key frames

    struct VideoSettings {
        int width = 0;
        int height = 0;
        std::int64_t averageBitRate = 16'000'000;
        int expectedSourceFrameRate = 60;  // a divisor of 90000
        // Frames come only when the picture changes: each frame is placed on the frame-rate grid
        // (the slot nearest its time) and every slot up to it that got no frame repeats the
        // previous picture, so the track has a constant rate. A second frame within one slot is
        // shown from the next slot on. Off: each frame is placed at its own capture time.
        bool repeatsFrames = false;
    };
    struct AudioSettings {
        int sampleRate = 48000;
        int channels = 2;
        std::int64_t bitRate = 192'000;
    };

    // A writer for `output` (not yet opened). Throws MediaError when the container is unknown.
    explicit MovieWriter(std::filesystem::path output);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // False when the encoder refuses the settings or writing has started.
    bool addVideoInput(const VideoSettings& settings);
    bool addAudioInput(SampleType type, const AudioSettings& settings);
    bool hasInput(SampleType type) const;

    // Opens the file and writes its header. False when that fails; error() then holds FFmpeg's text.
    bool startWriting();
    // The capture time (absolute seconds) that becomes time 0 of the movie.
    void startSession(double sourceTime);
    // Encodes and writes one sample on its input's track; false when the sample was not written
    // (no such input, not writing, a time not after the previous frame, a write error).
    bool append(const CaptureSample& sample);
    // Repeating frames only: shows the last picture on every slot up to (not including) the one at
    // `sourceTime`, so a movie whose screen stood still at the end lasts until then. No effect
    // otherwise, or before the first frame.
    void extendVideo(double sourceTime);
    void markAsFinished(SampleType type);
    // Flushes the encoders and writes the trailer. Status completed, or failed with error().
    void finishWriting();
    // Stops writing and removes the file. Status cancelled.
    void cancelWriting();

    Status status() const { return status_; }
    const std::string& error() const { return error_; }
    std::int64_t videoFramesWritten() const { return videoFrames_; }
    // The end of the last written frame or audio sample, seconds of movie time.
    double videoEndTime() const;
    double audioEndTime(SampleType type) const;
    // How far the last audio chunk of the track sits from its capture time in the movie (positive:
    // later), seconds. Audio is laid end to end, so this is how far it has drifted from the video,
    // whose frames sit at their capture times. None before the track's first chunk.
    std::optional<double> audioDrift(SampleType type) const;

private:
    struct Input;
    bool appendVideo(Input& input, const CaptureSample& sample);
    bool convertVideo(Input& input, const CaptureSample& sample);
    bool encodeVideo(Input& input, std::int64_t pts);
    bool appendAudio(Input& input, const CaptureSample& sample);
    bool encode(Input& input, AVFrame* frame);
    void fail(int code);

    std::filesystem::path output_;
    OutputFormatPtr format_;
    std::array<std::unique_ptr<Input>, 3> inputs_;
    Status status_ = Status::unknown;
    std::string error_;
    std::optional<double> sessionStart_;
    std::int64_t videoFrames_ = 0;
};

}  // namespace lumaquill
