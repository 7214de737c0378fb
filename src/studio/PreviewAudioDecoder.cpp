#include "studio/PreviewAudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/media/MediaError.h"

namespace lumaquill {

namespace {

AVSampleFormat sampleFormatFor(QAudioFormat::SampleFormat format) {
    switch (format) {
        case QAudioFormat::UInt8: return AV_SAMPLE_FMT_U8;
        case QAudioFormat::Int16: return AV_SAMPLE_FMT_S16;
        case QAudioFormat::Int32: return AV_SAMPLE_FMT_S32;
        case QAudioFormat::Float: return AV_SAMPLE_FMT_FLT;
        default: return AV_SAMPLE_FMT_NONE;
    }
}

// The frame's layout, or the usual layout for its channel count when the file leaves the order open.
void inputLayout(const AVFrame& frame, AVChannelLayout* layout) {
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(layout, frame.ch_layout.nb_channels);
    } else {
        checkAv(av_channel_layout_copy(layout, &frame.ch_layout));
    }
}

}  // namespace

PreviewAudioDecoder::PreviewAudioDecoder(const std::filesystem::path& file, QObject* parent)
    : QIODevice(parent), input_(openInput(file)) {
    streamIndex_ = firstStreamOfType(*input_, AVMEDIA_TYPE_AUDIO);
    if (streamIndex_ < 0) throw MediaError(AVERROR_STREAM_NOT_FOUND);
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex_) input_->streams[i]->discard = AVDISCARD_ALL;
    }
    stream_ = input_->streams[streamIndex_];
    decoder_ = openDecoder(*stream_, 1);
    packet_ = makePacket();
    frame_ = makeFrame();

    if (stream_->duration > 0) {
        length_ = static_cast<double>(stream_->duration) * av_q2d(stream_->time_base);
    } else if (input_->duration > 0) {
        length_ = static_cast<double>(input_->duration) / AV_TIME_BASE;
    }

    format_.setSampleRate(decoder_->sample_rate > 0 ? decoder_->sample_rate : 48000);
    format_.setChannelCount(std::clamp(decoder_->ch_layout.nb_channels, 1, 2));
    format_.setSampleFormat(QAudioFormat::Int16);
    // Unbuffered: every read goes straight to readData, which hands out whole sample frames.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

PreviewAudioDecoder::~PreviewAudioDecoder() { av_channel_layout_uninit(&resamplerInLayout_); }

void PreviewAudioDecoder::setOutputFormat(const QAudioFormat& format) {
    const AVSampleFormat sampleFormat = sampleFormatFor(format.sampleFormat());
    if (sampleFormat == AV_SAMPLE_FMT_NONE || format.sampleRate() <= 0 || format.channelCount() <= 0) {
        throw MediaError(AVERROR(EINVAL));
    }
    format_ = format;
    outSampleFormat_ = sampleFormat;
    seekTo(position_);
}

void PreviewAudioDecoder::seekTo(double seconds) {
    seconds = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    const std::int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    const auto target = start + static_cast<std::int64_t>(std::floor(seconds / av_q2d(stream_->time_base)));
    if (av_seek_frame(input_.get(), streamIndex_, target, AVSEEK_FLAG_BACKWARD) < 0) {
        // Decoding from the start still reaches the position, only more slowly.
        av_seek_frame(input_.get(), streamIndex_, start, AVSEEK_FLAG_BACKWARD);
    }
    avcodec_flush_buffers(decoder_.get());
    resampler_.reset();  // drops the samples it was holding back
    av_channel_layout_uninit(&resamplerInLayout_);
    buffer_.clear();
    bufferStart_ = 0;
    seekTarget_ = seconds;
    position_ = seconds;
    skipFrames_ = -1;
    inputEnded_ = decoderEnded_ = resamplerFlushed_ = false;
}

qint64 PreviewAudioDecoder::bytesAvailable() const {
    return static_cast<qint64>(buffer_.size() - bufferStart_) + QIODevice::bytesAvailable();
}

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
        inputEnded_ = decoderEnded_ = resamplerFlushed_ = true;
    }
    const auto count = std::min<qint64>(maxSize, static_cast<qint64>(buffer_.size() - bufferStart_));
    std::memcpy(data, buffer_.data() + bufferStart_, static_cast<std::size_t>(count));
    bufferStart_ += static_cast<std::size_t>(count);
    if (bufferStart_ == buffer_.size()) {
        buffer_.clear();
        bufferStart_ = 0;
    }
    position_ += static_cast<double>(count / bytesPerFrame) / format_.sampleRate();
    return count;
}

// Converts one more decoded buffer into buffer_. False once the track has nothing more to give.
bool PreviewAudioDecoder::decodeMore() {
    for (;;) {
        if (decoderEnded_) {
            if (resamplerFlushed_) return false;
            resamplerFlushed_ = true;
            if (resampler_) appendConverted(nullptr);  // the samples the resampler still holds
            return true;
        }
        const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (received == 0) {
            appendConverted(frame_.get());
            av_frame_unref(frame_.get());
            return true;
        }
        if (received == AVERROR_EOF) {
            decoderEnded_ = true;
            continue;
        }
        // EAGAIN, or one undecodable frame: either way the decoder needs more input.
        if (inputEnded_) {
            if (avcodec_send_packet(decoder_.get(), nullptr) < 0) decoderEnded_ = true;
            continue;
        }
        if (av_read_frame(input_.get(), packet_.get()) < 0) {
            inputEnded_ = true;
            continue;
        }
        if (packet_->stream_index == streamIndex_) avcodec_send_packet(decoder_.get(), packet_.get());
        av_packet_unref(packet_.get());
    }
}

void PreviewAudioDecoder::configureResampler(const AVFrame& frame) {
    if (resampler_ && resamplerInRate_ == frame.sample_rate && resamplerInFormat_ == frame.format &&
        av_channel_layout_compare(&resamplerInLayout_, &frame.ch_layout) == 0) {
        return;
    }
    AVChannelLayout in{};
    AVChannelLayout out{};
    inputLayout(frame, &in);
    av_channel_layout_default(&out, format_.channelCount());
    SwrContext* raw = nullptr;
    const int status = swr_alloc_set_opts2(&raw, &out, outSampleFormat_, format_.sampleRate(), &in,
                                           static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    resampler_.reset(raw);
    checkAv(status);
    checkAv(swr_init(resampler_.get()));
    av_channel_layout_uninit(&resamplerInLayout_);
    checkAv(av_channel_layout_copy(&resamplerInLayout_, &frame.ch_layout));
    resamplerInRate_ = frame.sample_rate;
    resamplerInFormat_ = frame.format;
}

void PreviewAudioDecoder::appendConverted(const AVFrame* frame) {
    if (frame) {
        configureResampler(*frame);
        if (skipFrames_ < 0) {
            // The first buffer after a seek starts at or before the wanted sample: drop the lead-in.
            const std::int64_t pts = frame->best_effort_timestamp;
            const std::int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
            const double frameStart =
                pts == AV_NOPTS_VALUE ? seekTarget_ : static_cast<double>(pts - start) * av_q2d(stream_->time_base);
            skipFrames_ = std::max<std::int64_t>(0, std::llround((seekTarget_ - frameStart) * format_.sampleRate()));
        }
    }
    const int inSamples = frame ? frame->nb_samples : 0;
    const int capacity = swr_get_out_samples(resampler_.get(), inSamples);
    if (capacity <= 0) return;
    const int bytesPerFrame = format_.bytesPerFrame();
    const std::size_t offset = buffer_.size();
    buffer_.resize(offset + static_cast<std::size_t>(capacity) * static_cast<std::size_t>(bytesPerFrame));
    auto* outPlane = reinterpret_cast<std::uint8_t*>(buffer_.data() + offset);
    const int converted = swr_convert(resampler_.get(), &outPlane, capacity,
                                      frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
                                      inSamples);
    const std::int64_t kept = std::max(converted, 0);
    const std::int64_t dropped = std::min<std::int64_t>(kept, std::max<std::int64_t>(skipFrames_, 0));
    if (dropped > 0) {
        std::memmove(buffer_.data() + offset, buffer_.data() + offset + dropped * bytesPerFrame,
                     static_cast<std::size_t>((kept - dropped) * bytesPerFrame));
        skipFrames_ -= dropped;
    }
    buffer_.resize(offset + static_cast<std::size_t>((kept - dropped) * bytesPerFrame));
}

}  // namespace lumaquill
