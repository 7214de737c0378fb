/*
 * Serves an audio file's first stream as a pull-only QIODevice of interleaved PCM. The constructor
 * picks a starting format from the stream. readData then decodes frames on demand into a byte
 * buffer and hands them out in whole sample frames. setOutputFormat and seekTo both reset the
 * buffer and reposition the reader, and position_ tracks the seconds handed out so far.
 */
#include "studio/PreviewAudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/media/MediaError.h"

namespace lumaquill {

namespace {

// Qt formats other than these four give NONE, which setOutputFormat rejects.
AVSampleFormat sampleFormatFor(QAudioFormat::SampleFormat format) {
    switch (format) {
        case QAudioFormat::UInt8:
            return AV_SAMPLE_FMT_U8;
        case QAudioFormat::Int16:
            return AV_SAMPLE_FMT_S16;
        case QAudioFormat::Int32:
            return AV_SAMPLE_FMT_S32;
        case QAudioFormat::Float:
            return AV_SAMPLE_FMT_FLT;
        default:
            return AV_SAMPLE_FMT_NONE;
    }
}

}  // namespace

PreviewAudioDecoder::PreviewAudioDecoder(const std::filesystem::path& file, QObject* parent)
    : QIODevice(parent), reader_(file) {
    length_ = reader_.length();
    const AVCodecParameters& source = *reader_.stream().codecpar;
    // Falls back to 48000 Hz when the stream reports no rate.
    format_.setSampleRate(source.sample_rate > 0 ? source.sample_rate : 48000);
    // Channel count is clamped to 1 to 2: six channels become stereo and zero becomes mono.
    format_.setChannelCount(std::clamp(source.ch_layout.nb_channels, 1, 2));
    format_.setSampleFormat(QAudioFormat::Int16);
    reader_.setOutputFormat(
        AudioOutputFormat{AV_SAMPLE_FMT_S16, format_.sampleRate(), format_.channelCount()});
    reader_.dropSamplesBefore(0);
    // Unbuffered: every read goes straight to readData, which hands out whole sample frames.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

PreviewAudioDecoder::~PreviewAudioDecoder() = default;

void PreviewAudioDecoder::setOutputFormat(const QAudioFormat& format) {
    const AVSampleFormat sampleFormat = sampleFormatFor(format.sampleFormat());
    // Validation happens before anything changes, so a rejected format leaves the current one in
    // use.
    if (sampleFormat == AV_SAMPLE_FMT_NONE || format.sampleRate() <= 0 || format.channelCount() <= 0) {
        throw MediaError(AVERROR(EINVAL));
    }
    format_ = format;
    reader_.setOutputFormat(AudioOutputFormat{sampleFormat, format.sampleRate(), format.channelCount()});
    // Bytes already buffered in the old format are discarded, and decoding restarts at the current
    // output position.
    seekTo(position_);
}

void PreviewAudioDecoder::seekTo(double seconds) {
    // NaN or infinity becomes 0, and negative times clamp to 0.
    seconds = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    reader_.seek(seconds);
    buffer_.clear();
    bufferStart_ = 0;
    position_ = seconds;
    ended_ = false;
}

qint64 PreviewAudioDecoder::bytesAvailable() const {
    // Adds Qt's own buffered count to the bytes still waiting in buffer_.
    return static_cast<qint64>(buffer_.size() - bufferStart_) + QIODevice::bytesAvailable();
}

// The device is read-only, so every write fails.
qint64 PreviewAudioDecoder::writeData(const char*, qint64) { return -1; }

qint64 PreviewAudioDecoder::readData(char* data, qint64 maxSize) {
    const int bytesPerFrame = format_.bytesPerFrame();
    if (bytesPerFrame <= 0 || maxSize <= 0) return 0;
    // Whole sample frames only, so a reader never sees half a frame.
    maxSize -= maxSize % bytesPerFrame;
    try {
        while (static_cast<qint64>(buffer_.size() - bufferStart_) < maxSize && decodeMore()) {
        }
    } catch (const MediaError&) {
        // A conversion that cannot be set up ends the track where it is.
        ended_ = true;
    }
    // The count can fall short near the end, and it is 0 once the track has ended and the buffer
    // is drained.
    const auto count = std::min<qint64>(maxSize, static_cast<qint64>(buffer_.size() - bufferStart_));
    std::memcpy(data, buffer_.data() + bufferStart_, static_cast<std::size_t>(count));
    bufferStart_ += static_cast<std::size_t>(count);
    // The buffer is reset only when fully drained. Partial reads just advance bufferStart_ instead
    // of erasing the front.
    if (bufferStart_ == buffer_.size()) {
        buffer_.clear();
        bufferStart_ = 0;
    }
    // Example: at 48 kHz, 19200 bytes read at 4 bytes per frame is 4800 frames, which adds 0.1 s.
    position_ += static_cast<double>(count / bytesPerFrame) / format_.sampleRate();
    return count;
}

// Converts one more decoded buffer into buffer_. False once the track has nothing more to give.
bool PreviewAudioDecoder::decodeMore() {
    if (ended_) return false;
    const AVFrame* samples = reader_.next();
    if (!samples) {
        ended_ = true;
        return false;
    }
    // Copies nb_samples × bytesPerFrame bytes from data[0], which relies on the reader's output
    // being interleaved in one plane.
    const auto bytes =
        static_cast<std::size_t>(samples->nb_samples) * static_cast<std::size_t>(format_.bytesPerFrame());
    buffer_.insert(buffer_.end(), reinterpret_cast<const char*>(samples->data[0]),
                   reinterpret_cast<const char*>(samples->data[0]) + bytes);
    return true;
}

}  // namespace lumaquill
