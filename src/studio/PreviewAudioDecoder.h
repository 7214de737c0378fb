#pragma once

#include <QAudioFormat>
#include <QIODevice>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/media/AudioReader.h"

namespace lumaquill {

// The first audio stream of a media file as a sequential, read-only stream of interleaved PCM in
// a chosen output format, decoded on demand by an AudioReader: a read decodes only as many packets
// as it needs, so a long file is never held in memory. An audio sink pulls from it.
class PreviewAudioDecoder : public QIODevice {
public:
    // Throws MediaError when the file cannot be opened, has no audio stream
    // (AVERROR_STREAM_NOT_FOUND) or its decoder cannot be opened. The output format starts as
    // 16-bit signed samples at the file's rate with at most two channels.
    explicit PreviewAudioDecoder(const std::filesystem::path& file, QObject* parent = nullptr);
    ~PreviewAudioDecoder() override;

    // The track's length in seconds (the stream's, else the container's; 0 when unknown).
    double length() const { return length_; }

    QAudioFormat outputFormat() const { return format_; }
    // Changes the output format (any rate and channel count; UInt8, Int16, Int32 or Float
    // samples) and restarts at the current position. Throws MediaError when the conversion cannot
    // be set up.
    void setOutputFormat(const QAudioFormat& format);

    // Moves to `seconds` from the start of the track; the next read starts with the sample there.
    void seekTo(double seconds);
    double position() const { return position_; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    bool decodeMore();

    AudioReader reader_;
    QAudioFormat format_;
    double length_ = 0;
    double position_ = 0;  // seconds of output handed out so far
    bool ended_ = false;

    std::vector<char> buffer_;  // converted samples not yet read
    std::size_t bufferStart_ = 0;
};

}  // namespace lumaquill
