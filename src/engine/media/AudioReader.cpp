#include "engine/media/AudioReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/media/MediaError.h"

namespace lumaquill {

namespace {

// The frame's layout, or the usual layout for its channel count when the file leaves it open.
void inputLayout(const AVFrame& frame, AVChannelLayout* layout) {
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels == 0) {
        av_channel_layout_default(layout, frame.ch_layout.nb_channels > 0 ? frame.ch_layout.nb_channels : 2);
    } else {
        checkAv(av_channel_layout_copy(layout, &frame.ch_layout));
    }
}

}  // namespace

AudioReader::AudioReader(const std::filesystem::path& file, AudioOutputFormat format)
    : input_(openInput(file)), format_(format) {
    streamIndex_ = firstStreamOfType(*input_, AVMEDIA_TYPE_AUDIO);
    if (streamIndex_ < 0) throw MediaError(AVERROR_STREAM_NOT_FOUND);
    prepare();
}

AudioReader::AudioReader(InputFormatPtr input, int streamIndex, AudioOutputFormat format)
    : input_(std::move(input)), streamIndex_(streamIndex), format_(format) {
    prepare();
}

void AudioReader::prepare() {
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex_) input_->streams[i]->discard = AVDISCARD_ALL;
    }
    stream_ = input_->streams[streamIndex_];
    decoder_ = openDecoder(*stream_, 1);
    packet_ = makePacket();
    decoded_ = makeFrame();
    converted_ = makeFrame();
}

AudioReader::~AudioReader() {
    av_channel_layout_uninit(&converterInLayout_);
    av_channel_layout_uninit(&converterOutLayout_);
}

double AudioReader::length() const {
    if (stream_->duration > 0) return static_cast<double>(stream_->duration) * av_q2d(stream_->time_base);
    if (input_->duration > 0) return static_cast<double>(input_->duration) / AV_TIME_BASE;
    return 0;
}

void AudioReader::setOutputFormat(const AudioOutputFormat& format) {
    format_ = format;
    converter_.reset();
}

void AudioReader::seek(double seconds) {
    seconds = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    const std::int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    const std::int64_t target = timestampAfter(start, std::floor(seconds / av_q2d(stream_->time_base)));
    if (av_seek_frame(input_.get(), streamIndex_, target, AVSEEK_FLAG_BACKWARD) < 0) {
        // Decoding from the start still reaches the position, only more slowly.
        av_seek_frame(input_.get(), streamIndex_, start, AVSEEK_FLAG_BACKWARD);
    }
    avcodec_flush_buffers(decoder_.get());
    av_frame_unref(decoded_.get());
    decodedOffset_ = -1;
    converter_.reset();  // drops the samples it was holding back
    inputEnded_ = flushSent_ = decoderEnded_ = converterFlushed_ = started_ = false;
    firstTimestamp_.reset();
    dropSamplesBefore(seconds);
}

void AudioReader::dropSamplesBefore(double seconds) {
    dropBefore_ = seconds;
    dropFrames_ = -1;
}

const AVFrame* AudioReader::next() {
    for (;;) {
        if (decodedOffset_ >= 0) {
            // The rest of the decoded frame, one slice at a time.
            const bool produced = convert(decoded_.get());
            if (decodedOffset_ >= decoded_->nb_samples) {
                av_frame_unref(decoded_.get());
                decodedOffset_ = -1;
            }
            if (produced) return converted_.get();
            continue;
        }
        if (decoderEnded_) {
            if (converterFlushed_ || !converter_) return nullptr;
            // The samples the converter still holds, a buffer at a time (convert() notes when
            // none are left).
            if (convert(nullptr)) return converted_.get();
            continue;
        }
        if (receiveDecoded()) decodedOffset_ = 0;
    }
}

// One more decoded frame in decoded_, or false after moving the decoding on (input read, decoder
// flushed or ended).
bool AudioReader::receiveDecoded() {
    const int received = avcodec_receive_frame(decoder_.get(), decoded_.get());
    if (received == 0) {
        if (!started_) {
            started_ = true;
            const std::int64_t pts = decoded_->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) firstTimestamp_ = pts;
        }
        return true;
    }
    if (received == AVERROR_EOF || flushSent_) {
        decoderEnded_ = true;
        return false;
    }
    // EAGAIN, or one undecodable frame: either way the decoder needs more input.
    if (inputEnded_) {
        flushSent_ = true;
        if (avcodec_send_packet(decoder_.get(), nullptr) < 0) decoderEnded_ = true;
        return false;
    }
    const int read = av_read_frame(input_.get(), packet_.get());
    if (read < 0) {
        if (read != AVERROR_EOF && !damage_) damage_ = read;
        inputEnded_ = true;
        return false;
    }
    if (packet_->stream_index == streamIndex_) {
        if ((packet_->flags & AV_PKT_FLAG_CORRUPT) && endAtCorruptPacket_) {
            if (!damage_) damage_ = AVERROR_INVALIDDATA;
            inputEnded_ = true;
        } else {
            avcodec_send_packet(decoder_.get(), packet_.get());  // a damaged packet is skipped
        }
    }
    av_packet_unref(packet_.get());
    return false;
}

void AudioReader::configure(const AVFrame& frame) {
    if (converter_ && converterInRate_ == frame.sample_rate && converterInFormat_ == frame.format &&
        av_channel_layout_compare(&converterInLayout_, &frame.ch_layout) == 0) {
        return;
    }
    AVChannelLayout in{};
    AVChannelLayout out{};
    inputLayout(frame, &in);
    if (format_.channels > 0) {
        av_channel_layout_default(&out, format_.channels);
    } else {
        av_channel_layout_copy(&out, &in);
    }
    const int outRate = format_.sampleRate > 0 ? format_.sampleRate : frame.sample_rate;
    SwrContext* raw = nullptr;
    const int status =
        swr_alloc_set_opts2(&raw, &out, format_.sampleFormat, outRate, &in,
                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&converterOutLayout_);
    converterOutLayout_ = out;  // takes over what `out` holds
    converterOutRate_ = outRate;
    converter_.reset(raw);
    checkAv(status);
    checkAv(swr_init(converter_.get()));
    av_channel_layout_uninit(&converterInLayout_);
    checkAv(av_channel_layout_copy(&converterInLayout_, &frame.ch_layout));
    converterInRate_ = frame.sample_rate;
    converterInFormat_ = frame.format;
}

// The sample frames of kBufferValues samples in the output format.
int AudioReader::bufferFrames() const {
    return static_cast<int>(kBufferValues / std::max(converterOutLayout_.nb_channels, 1));
}

// How many sample frames of `frame`, from decodedOffset_ on, to convert at once: all that are left
// unless their conversion would exceed bufferFrames().
int AudioReader::sliceLength(const AVFrame& frame) const {
    const int left = frame.nb_samples - decodedOffset_;
    const std::int64_t inRate = std::max(frame.sample_rate, 1);
    const std::int64_t outRate = std::max(converterOutRate_, 1);
    const std::int64_t slice = std::max<std::int64_t>(1, bufferFrames() * inRate / outRate);
    return static_cast<int>(std::min<std::int64_t>(left, slice));
}

// Converts the next slice of a decoded frame (null: drains the converter) into converted_, at most
// bufferFrames() of them, dropping any lead-in. False when no sample frame is left to hand out.
bool AudioReader::convert(const AVFrame* frame) {
    if (frame) configure(*frame);
    const int outRate = converterOutRate_;
    if (frame && dropBefore_ && dropFrames_ < 0) {
        // The first buffer after a seek starts at or before the wanted sample: drop the lead-in.
        const std::int64_t pts = frame->best_effort_timestamp;
        const std::int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
        const double sliceStart =
            pts == AV_NOPTS_VALUE ? *dropBefore_
                                  : static_cast<double>(pts - start) * av_q2d(stream_->time_base) +
                                        static_cast<double>(decodedOffset_) / std::max(frame->sample_rate, 1);
        dropFrames_ = std::max<std::int64_t>(0, std::llround((*dropBefore_ - sliceStart) * outRate));
    }
    int inSamples = 0;
    std::vector<const std::uint8_t*> in;
    if (frame) {
        // Every plane from the slice's first sample frame on.
        inSamples = sliceLength(*frame);
        const auto format = static_cast<AVSampleFormat>(frame->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int channels = frame->ch_layout.nb_channels;
        if (channels < 1) {  // no samples to speak of
            decodedOffset_ = frame->nb_samples;
            return false;
        }
        const std::size_t offset =
            static_cast<std::size_t>(decodedOffset_) *
            static_cast<std::size_t>(av_get_bytes_per_sample(format) * (planar ? 1 : channels));
        for (int plane = 0; plane < (planar ? channels : 1); ++plane)
            in.push_back(frame->extended_data[plane] + offset);
        decodedOffset_ += inSamples;
    }
    // What does not fit stays in the converter for the next call.
    const int capacity = std::min(swr_get_out_samples(converter_.get(), inSamples), bufferFrames());
    if (capacity <= 0) {
        if (!frame) converterFlushed_ = true;
        return false;
    }

    av_frame_unref(converted_.get());
    converted_->format = format_.sampleFormat;
    converted_->sample_rate = outRate;
    checkAv(av_channel_layout_copy(&converted_->ch_layout, &converterOutLayout_));
    converted_->nb_samples = capacity;
    checkAv(av_frame_get_buffer(converted_.get(), 0));
    const int produced = swr_convert(converter_.get(), converted_->extended_data, capacity,
                                     frame ? in.data() : nullptr, inSamples);
    if (!frame && produced <= 0) converterFlushed_ = true;
    std::int64_t kept = std::max(produced, 0);
    const std::int64_t dropped = std::min<std::int64_t>(kept, std::max<std::int64_t>(dropFrames_, 0));
    if (dropped > 0) {
        // Moves the rest of every plane to its front.
        const bool planar = av_sample_fmt_is_planar(format_.sampleFormat);
        const int planes = planar ? converted_->ch_layout.nb_channels : 1;
        const int bytesPerFrame =
            av_get_bytes_per_sample(format_.sampleFormat) * (planar ? 1 : converted_->ch_layout.nb_channels);
        for (int plane = 0; plane < planes; ++plane) {
            std::memmove(converted_->extended_data[plane],
                         converted_->extended_data[plane] + dropped * bytesPerFrame,
                         static_cast<std::size_t>((kept - dropped) * bytesPerFrame));
        }
        dropFrames_ -= dropped;
        kept -= dropped;
    }
    converted_->nb_samples = static_cast<int>(kept);
    return kept > 0;
}

}  // namespace lumaquill
