#pragma once

// The one audio decode loop of the product: the first audio stream of a media file, decoded and
// converted (libswresample) to one output format, handed out one buffer at a time. The waveform
// overview, the audio/video mux and the studio's preview playback all read audio through it.
//
// Units: buffers hold whole sample frames in the output format; times are seconds from the
// stream's start time unless stated otherwise.
// Damage never ends reading with an error: a frame that cannot be decoded is skipped, and a read
// error (a truncated file) ends the stream after the samples decoded so far; the first such
// problem is kept in damage() for callers that must not accept a damaged source.
// Threads: a blocking object for one thread at a time.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/media/FFmpegHandles.h"

namespace lumaquill {

struct AudioOutputFormat {
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;  // packed or planar
    int sampleRate = 0;                               // 0: each buffer keeps its source's rate
    int channels = 0;  // 0: each buffer keeps its source's channels; else the usual layout for the count
};

class AudioReader {
public:
    // Opens `file`. Throws MediaError when it cannot be opened, has no audio stream
    // (AVERROR_STREAM_NOT_FOUND) or its decoder cannot be opened.
    explicit AudioReader(const std::filesystem::path& file, AudioOutputFormat format = {});
    // The same on a file already opened with openInput() and its audio stream's index.
    AudioReader(InputFormatPtr input, int streamIndex, AudioOutputFormat format = {});
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;
    ~AudioReader();

    const AVStream& stream() const { return *stream_; }
    // The stream's length in seconds (the container's when the stream has none); 0 when unknown.
    double length() const;

    const AudioOutputFormat& outputFormat() const { return format_; }
    // Changes the output format from the next buffer on (samples the converter holds are dropped).
    void setOutputFormat(const AudioOutputFormat& format);

    // When true, a packet the demuxer could read only in part ends the stream (recorded as
    // AVERROR_INVALIDDATA in damage()) instead of being decoded as far as it goes.
    void setEndAtCorruptPacket(bool end) { endAtCorruptPacket_ = end; }

    // Moves to `seconds`: the next buffer starts with the sample there (or the stream's first).
    void seek(double seconds);
    // Without seeking: output samples before `seconds` are dropped from the next buffers.
    void dropSamplesBefore(double seconds);

    // The next buffer of converted samples (at least one sample frame; valid until the next call,
    // seek or format change), or nullptr at the end of the stream. At the end the converter's
    // held-back samples come out as a last buffer. Throws MediaError when a conversion cannot be
    // set up.
    const AVFrame* next();
    // The most samples (all channels counted) a buffer holds, or one sample frame when that has
    // more: a decoded frame whose conversion would give more (a very low source rate resampled to
    // a usual one multiplies its length) is handed out a slice at a time.
    static constexpr std::int64_t kBufferValues = std::int64_t{1} << 20;

    // The time of the first decoded frame since opening or the last seek, in the stream's time
    // base (stream().time_base); none before it is decoded or when the stream gives no time.
    std::optional<std::int64_t> firstFrameTimestamp() const { return firstTimestamp_; }
    // The first read error or corrupt packet met (an FFmpeg error code), if any.
    std::optional<int> damage() const { return damage_; }

private:
    void prepare();
    bool receiveDecoded();
    bool convert(const AVFrame* frame);
    int bufferFrames() const;
    int sliceLength(const AVFrame& frame) const;
    void configure(const AVFrame& frame);

    InputFormatPtr input_;
    int streamIndex_ = -1;
    AVStream* stream_ = nullptr;
    CodecContextPtr decoder_;
    PacketPtr packet_;
    FramePtr decoded_;
    int decodedOffset_ = -1;  // the first sample frame of decoded_ not yet converted; -1: none held
    FramePtr converted_;
    AudioOutputFormat format_;

    SwrContextPtr converter_;
    AVChannelLayout converterInLayout_{};
    int converterInRate_ = 0;
    int converterInFormat_ = -1;
    AVChannelLayout converterOutLayout_{};
    int converterOutRate_ = 0;

    bool endAtCorruptPacket_ = false;
    bool inputEnded_ = false;
    bool flushSent_ = false;
    bool decoderEnded_ = false;
    bool converterFlushed_ = false;
    bool started_ = false;
    std::optional<std::int64_t> firstTimestamp_;
    std::optional<int> damage_;

    std::optional<double> dropBefore_;  // a lead-in to drop, armed by seek / dropSamplesBefore
    std::int64_t dropFrames_ = -1;      // output frames still to drop; -1: not yet worked out
};

}  // namespace lumaquill
