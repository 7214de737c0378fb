#include "engine/media/AudioVideoMux.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/common/AtomicFile.h"
#include "engine/media/AudioReader.h"
#include "engine/media/FFmpegHandles.h"
#include "engine/media/MediaError.h"
#include "engine/media/TempoFilter.h"

namespace lumaquill {

namespace fs = std::filesystem;

namespace {

// Errors met while copying, kept apart by side for the final report.
struct CopyErrors {
    std::optional<std::string> writer;
    std::optional<std::string> videoReader;
    std::optional<std::string> audioReader;

    bool any() const { return writer || videoReader || audioReader; }
    static std::string text(const std::optional<std::string>& error) { return error ? *error : "nil"; }
    std::string payload() const {
        return "writer=" + text(writer) + " vReader=" + text(videoReader) + " aReader=" + text(audioReader);
    }
};

// A point in time on some stream's clock: the video's duration, the end of the audio.
struct Timestamp {
    std::int64_t value;
    AVRational timeBase;
};

// The duration audio is cut to: the video stream's own (exact, in its time base) when the file
// gives one, else the container's; nothing when neither is known.
std::optional<Timestamp> videoDuration(const AVFormatContext& input, const AVStream& stream) {
    if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
        return Timestamp{stream.duration, stream.time_base};
    if (input.duration > 0 && input.duration != AV_NOPTS_VALUE)
        return Timestamp{input.duration, AV_TIME_BASE_Q};
    return std::nullopt;
}

class PacketSource {
public:
    virtual ~PacketSource() = default;
    // Fills packet with the next packet in the output stream's time base; false at the end.
    virtual bool next(AVPacket* packet) = 0;
};

// Packets of one input stream, copied as they are, optionally ending at a time.
class CopySource : public PacketSource {
public:
    CopySource(AVFormatContext& input, int streamIndex, AVStream& output, std::optional<Timestamp> end,
               std::optional<std::string>& readerError)
        : input_(input), streamIndex_(streamIndex), output_(output), end_(end), readerError_(readerError) {}

    bool next(AVPacket* packet) override {
        if (done_) return false;
        for (;;) {
            const int status = av_read_frame(&input_, packet);
            if (status == AVERROR_EOF) break;
            if (status < 0) {
                readerError_ = MediaError::text(status);
                break;
            }
            if (packet->stream_index != streamIndex_) {
                av_packet_unref(packet);
                continue;
            }
            if (packet->flags & AV_PKT_FLAG_CORRUPT) {
                // A packet the demuxer could only read in part (a truncated file): copying it
                // would write a damaged file, so the reading fails here.
                av_packet_unref(packet);
                readerError_ = MediaError::text(AVERROR_INVALIDDATA);
                break;
            }
            const AVRational inputBase = input_.streams[streamIndex_]->time_base;
            // A packet stamped after the end is not written, and reading stops; one stamped
            // exactly at the end is still written.
            if (end_ && packet->pts != AV_NOPTS_VALUE &&
                av_compare_ts(packet->pts, inputBase, end_->value, end_->timeBase) > 0) {
                av_packet_unref(packet);
                break;
            }
            av_packet_rescale_ts(packet, inputBase, output_.time_base);
            packet->stream_index = output_.index;
            packet->pos = -1;
            return true;
        }
        done_ = true;
        return false;
    }

private:
    AVFormatContext& input_;
    int streamIndex_;
    AVStream& output_;
    std::optional<Timestamp> end_;
    std::optional<std::string>& readerError_;
    bool done_ = false;
};

// Floating-point samples of a damaged or odd source can lie far outside the -1 ... 1 of full scale
// (or be no number at all). The AAC encoder's search for quantizers takes practically forever on
// such values, and they could only be heard as clipping: they are clipped here, and NaN is silence.
void limitFloatSamples(AVFrame& frame) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    if (av_get_packed_sample_fmt(format) != AV_SAMPLE_FMT_FLT) return;
    const int channels = frame.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const int planes = planar ? channels : 1;
    const int perPlane = frame.nb_samples * (planar ? 1 : channels);
    for (int plane = 0; plane < planes; ++plane) {
        float* samples = reinterpret_cast<float*>(frame.extended_data[plane]);
        for (int i = 0; i < perPlane; ++i) {
            const float value = samples[i];
            samples[i] = value >= -1.0f ? (value <= 1.0f ? value : 1.0f) : (value < -1.0f ? -1.0f : 0.0f);
        }
    }
}

// Audio that is not AAC, or only parts of the audio: decoded and converted to the encoder's format,
// rate and channels by an AudioReader, the kept stretches (all of it when none are given) cut out to
// the sample, sped up or silenced as they ask, and joined, cut at the end time to the sample, and
// encoded.
class TranscodeSource : public PacketSource {
    // A kept stretch in samples of the sound; a sped-up or muted one lasts `length` samples out.
    struct Kept {
        std::int64_t from = 0;
        std::int64_t to = 0;
        double tempo = 1;
        bool muted = false;
        std::int64_t length = 0;
        std::int64_t fed = 0;   // samples handed to the tempo filter
        std::int64_t made = 0;  // samples written out
        bool done = false;
    };

public:
    TranscodeSource(std::unique_ptr<AudioReader> reader, CodecContextPtr encoder, AVStream& output,
                    std::optional<Timestamp> end, CopyErrors& errors, const std::vector<SoundStretch>& kept)
        : reader_(std::move(reader)),
          encoder_(std::move(encoder)),
          output_(output),
          end_(end),
          errors_(errors) {
        // The stretches in samples at the encoder's rate; empty or reversed ones are dropped.
        for (const SoundStretch& stretch : kept) {
            const double rate = encoder_->sample_rate;
            Kept samples;
            samples.from = std::llround(std::max(stretch.start, 0.0) * rate);
            samples.to = std::isfinite(stretch.end) ? std::llround(stretch.end * rate) : INT64_MAX;
            if (samples.from >= samples.to) continue;
            samples.tempo = stretch.tempo > 0 && std::isfinite(stretch.tempo) ? stretch.tempo : 1.0;
            samples.muted = stretch.muted;
            if (samples.muted || samples.tempo != 1)
                samples.length = std::llround(static_cast<double>(samples.to - samples.from) / samples.tempo);
            kept_.push_back(samples);
        }
        std::sort(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.from < b.from; });
        cutting_ = !kept.empty();
        reader_->setOutputFormat(
            AudioOutputFormat{encoder_->sample_fmt, encoder_->sample_rate, encoder_->ch_layout.nb_channels});
        reader_->setEndAtCorruptPacket(true);
        fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, 4096));
        if (!fifo_) throw MediaError(AVERROR(ENOMEM));
    }

    bool next(AVPacket* packet) override {
        for (;;) {
            const int status = avcodec_receive_packet(encoder_.get(), packet);
            if (status == 0) {
                av_packet_rescale_ts(packet, encoder_->time_base, output_.time_base);
                packet->stream_index = output_.index;
                return true;
            }
            if (status == AVERROR_EOF) return false;
            if (status != AVERROR(EAGAIN)) {
                errors_.writer = MediaError::text(status);
                return false;
            }
            if (!feedEncoder()) return false;
        }
    }

private:
    // Sends the encoder one frame of samples, or the end of input. False when it cannot.
    bool feedEncoder() {
        const int frameSize = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
        while (av_audio_fifo_size(fifo_.get()) < frameSize && !inputDone_) decodeMore();
        if (inputDone_) padWithSilence(frameSize - av_audio_fifo_size(fifo_.get()));
        const int available = av_audio_fifo_size(fifo_.get());
        int status = 0;
        if (available > 0) {
            FramePtr frame = makeFrame();
            frame->nb_samples = std::min(available, frameSize);
            frame->format = encoder_->sample_fmt;
            frame->sample_rate = encoder_->sample_rate;
            checkAv(av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout));
            checkAv(av_frame_get_buffer(frame.get(), 0));
            av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), frame->nb_samples);
            limitFloatSamples(*frame);
            frame->pts = nextPts_;
            nextPts_ += frame->nb_samples;
            status = avcodec_send_frame(encoder_.get(), frame.get());
        } else if (!flushed_) {
            flushed_ = true;
            status = avcodec_send_frame(encoder_.get(), nullptr);
        } else {
            return false;
        }
        if (status < 0) {
            errors_.writer = MediaError::text(status);
            return false;
        }
        return true;
    }

    // Sound that ends before the video goes on in silence to the video's end: up to `count` sample
    // frames of silence into the FIFO.
    void padWithSilence(std::int64_t count) {
        if (!started_ && end_) {
            // No sound at all: the whole length is silence.
            started_ = true;
            limit_ =
                std::max<std::int64_t>(0, av_rescale_q(end_->value, end_->timeBase, encoder_->time_base));
        }
        if (limit_ < 0) return;
        count = std::min(count, limit_ - queued_);
        if (count <= 0) return;
        FramePtr silence = encoderFrame(count);
        checkAv(av_samples_set_silence(silence->extended_data, 0, silence->nb_samples,
                                       silence->ch_layout.nb_channels, encoder_->sample_fmt));
        checkAv(av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(silence->extended_data),
                                    silence->nb_samples));
        queued_ += count;
    }

    // Moves the next converted samples into the FIFO, up to the end time.
    void decodeMore() {
        const AVFrame* samples = reader_->next();
        if (const std::optional<int> damage = reader_->damage(); damage && !errors_.audioReader) {
            errors_.audioReader = MediaError::text(*damage);
        }
        if (!samples) {
            // The sound ended: a stretch it reached ends here.
            for (Kept& stretch : kept_) {
                if (!stretch.done && stretch.from < position_) finish(stretch);
            }
            inputDone_ = true;
            return;
        }
        if (!started_) {
            // The audio keeps its own start: the first frame's time on the output clock. Joined
            // stretches start the output at 0.
            started_ = true;
            const std::optional<std::int64_t> pts = reader_->firstFrameTimestamp();
            const std::int64_t start =
                pts ? av_rescale_q(*pts, reader_->stream().time_base, encoder_->time_base) : 0;
            nextPts_ = cutting_ ? 0 : start;
            position_ = start;  // the stretches are on the sound's own clock
            if (end_) {
                limit_ = av_rescale_q(end_->value, end_->timeBase, encoder_->time_base) - nextPts_;
                if (limit_ < 0) limit_ = 0;
            }
        }
        const std::int64_t first = position_;
        const std::int64_t count = samples->nb_samples;
        position_ += count;
        if (!cutting_) {
            queue(*samples, 0, count);
        } else {
            for (Kept& stretch : kept_) {
                if (stretch.done) continue;
                const std::int64_t a = std::max(stretch.from, first);
                const std::int64_t b = std::min(stretch.to, first + count);
                if (a < b) take(stretch, *samples, a - first, b - a);
                if (position_ >= stretch.to) finish(stretch);
            }
            if (kept_.empty() || position_ >= kept_.back().to) inputDone_ = true;
        }
        if (limit_ >= 0 && queued_ >= limit_) inputDone_ = true;  // the rest lies after the video's end
    }

    // Samples of a stretch: queued as they are, handed to the stretch's tempo filter, or (muted)
    // dropped.
    // A frame of `count` samples in the encoder's format, rate and layout, its buffers allocated.
    FramePtr encoderFrame(std::int64_t count) const {
        FramePtr frame = makeFrame();
        frame->nb_samples = static_cast<int>(count);
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        checkAv(av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout));
        checkAv(av_frame_get_buffer(frame.get(), 0));
        return frame;
    }

    void take(Kept& stretch, const AVFrame& samples, std::int64_t offset, std::int64_t count) {
        if (stretch.muted) return;
        if (stretch.tempo == 1) {
            queue(samples, offset, count);
            return;
        }
        if (!tempo_)
            tempo_ = std::make_unique<TempoFilter>(encoder_->sample_fmt, encoder_->sample_rate,
                                                   encoder_->ch_layout, stretch.tempo);
        FramePtr part = encoderFrame(count);
        checkAv(av_samples_copy(part->extended_data, samples.extended_data, 0, static_cast<int>(offset),
                                static_cast<int>(count), part->ch_layout.nb_channels, encoder_->sample_fmt));
        part->pts = stretch.fed;
        stretch.fed += count;
        tempo_->push(*part);
        drainTempo(stretch);
    }

    // Queues what the tempo filter has ready, up to the stretch's length.
    void drainTempo(Kept& stretch) {
        while (FramePtr sped = tempo_->pull()) {
            const std::int64_t count =
                std::min<std::int64_t>(sped->nb_samples, stretch.length - stretch.made);
            if (count > 0) queue(*sped, 0, count);
            stretch.made += std::max<std::int64_t>(count, 0);
        }
    }

    // Ends a stretch: the tempo filter's last samples, then silence up to the stretch's length.
    void finish(Kept& stretch) {
        stretch.done = true;
        if (stretch.tempo == 1 && !stretch.muted) return;
        if (tempo_) {
            tempo_->end();
            drainTempo(stretch);
            tempo_.reset();
        }
        queueSilence(stretch.length - stretch.made);
        stretch.made = stretch.length;
    }

    void queueSilence(std::int64_t count) {
        constexpr std::int64_t kChunk = 4096;
        while (count > 0) {
            FramePtr silence = makeFrame();
            silence->nb_samples = static_cast<int>(std::min(count, kChunk));
            silence->format = encoder_->sample_fmt;
            silence->sample_rate = encoder_->sample_rate;
            checkAv(av_channel_layout_copy(&silence->ch_layout, &encoder_->ch_layout));
            checkAv(av_frame_get_buffer(silence.get(), 0));
            checkAv(av_samples_set_silence(silence->extended_data, 0, silence->nb_samples,
                                           silence->ch_layout.nb_channels, encoder_->sample_fmt));
            queue(*silence, 0, silence->nb_samples);
            count -= silence->nb_samples;
        }
    }

    // Moves `count` sample frames of `samples` from `offset` on into the FIFO, up to the end time.
    void queue(const AVFrame& samples, std::int64_t offset, std::int64_t count) {
        if (limit_ >= 0) count = std::max<std::int64_t>(0, std::min<std::int64_t>(count, limit_ - queued_));
        if (count <= 0) return;
        const auto format = static_cast<AVSampleFormat>(samples.format);
        const int channels = samples.ch_layout.nb_channels;
        const bool planar = av_sample_fmt_is_planar(format);
        const std::int64_t step = std::int64_t(av_get_bytes_per_sample(format)) * (planar ? 1 : channels);
        std::vector<std::uint8_t*> planes(planar ? channels : 1);
        for (std::size_t i = 0; i < planes.size(); ++i) planes[i] = samples.extended_data[i] + offset * step;
        checkAv(av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes.data()),
                                    static_cast<int>(count)));
        queued_ += count;
    }

    std::unique_ptr<AudioReader> reader_;
    CodecContextPtr encoder_;
    AVStream& output_;
    std::optional<Timestamp> end_;
    CopyErrors& errors_;
    AudioFifoPtr fifo_;
    bool started_ = false;
    std::int64_t nextPts_ = 0;
    std::int64_t limit_ = -1;
    std::int64_t queued_ = 0;
    std::vector<Kept> kept_;              // when cutting_
    std::unique_ptr<TempoFilter> tempo_;  // the open sped-up stretch's filter
    bool cutting_ = false;
    std::int64_t position_ = 0;  // sample frames read so far
    bool inputDone_ = false;
    bool flushed_ = false;
};

// The AAC sample rate for a source rate: the source's when at least 8000 Hz, else 48000; a rate
// the encoder cannot take is raised to the next one it can.
int aacSampleRate(int sourceRate, const AVCodec& encoder) {
    const int wanted = sourceRate >= 8000 ? sourceRate : 48000;
    if (!encoder.supported_samplerates) return wanted;
    int best = 0;
    int highest = 0;
    for (const int* rate = encoder.supported_samplerates; *rate; ++rate) {
        if (*rate == wanted) return wanted;
        if (*rate > wanted && (best == 0 || *rate < best)) best = *rate;
        highest = std::max(highest, *rate);
    }
    return best ? best : highest;
}

CodecContextPtr openSoundEncoder(AVCodecID codecId, const AVCodecParameters& source,
                                 const AVFormatContext& output) {
    // FFmpeg's own Opus encoder is experimental; libopus is the one to use.
    const AVCodec* codec =
        codecId == AV_CODEC_ID_OPUS ? avcodec_find_encoder_by_name("libopus") : avcodec_find_encoder(codecId);
    if (!codec) throw MediaError::muxFailed("Cannot attach AAC audio writer");
    CodecContextPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) throw MediaError(AVERROR(ENOMEM));
    encoder->sample_rate = aacSampleRate(source.sample_rate, *codec);
    const int sourceChannels = source.ch_layout.nb_channels;
    av_channel_layout_default(&encoder->ch_layout, sourceChannels == 1 ? 1 : 2);  // mono or stereo
    encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    encoder->time_base = AVRational{1, encoder->sample_rate};
    if (codecId == AV_CODEC_ID_OPUS) encoder->bit_rate = 48'000 * encoder->ch_layout.nb_channels;
    if (output.oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        throw MediaError::muxFailed("Cannot attach AAC audio writer");
    return encoder;
}

void copyFileThroughTemporary(const fs::path& from, const fs::path& to) {
    AtomicFile file(to);
    fs::copy_file(from, file.path(), fs::copy_options::overwrite_existing);
    file.commit();
}

}  // namespace

void muxVideoAndAudio(const fs::path& videoURL, const fs::path& audioURL, const fs::path& outputURL,
                      ExportFormat format, const std::vector<SoundStretch>& keptSound) {
    const AVCodecID soundCodec = format == ExportFormat::webm ? AV_CODEC_ID_OPUS : AV_CODEC_ID_AAC;
    const char* container = exportContainerName(format);
    InputFormatPtr video = openInput(videoURL);
    const int videoIndex = firstStreamOfType(*video, AVMEDIA_TYPE_VIDEO);
    if (videoIndex < 0) throw MediaError::muxFailed("Rendered video has no video track");
    InputFormatPtr audio = openInput(audioURL);
    const int audioIndex = firstStreamOfType(*audio, AVMEDIA_TYPE_AUDIO);
    if (audioIndex < 0) {
        copyFileThroughTemporary(videoURL, outputURL);
        return;
    }
    for (unsigned i = 0; i < video->nb_streams; ++i) {
        if (static_cast<int>(i) != videoIndex) video->streams[i]->discard = AVDISCARD_ALL;
    }
    for (unsigned i = 0; i < audio->nb_streams; ++i) {
        if (static_cast<int>(i) != audioIndex) audio->streams[i]->discard = AVDISCARD_ALL;
    }
    AVStream& videoIn = *video->streams[videoIndex];
    AVStream& audioIn = *audio->streams[audioIndex];
    const std::optional<Timestamp> duration = videoDuration(*video, videoIn);
    // Sound shorter than the video is padded with silence, which needs the encoder.
    const std::optional<Timestamp> soundLength = videoDuration(*audio, audioIn);
    const bool soundLastsLongEnough =
        duration && soundLength &&
        av_compare_ts(soundLength->value, soundLength->timeBase,
                      duration->value - av_rescale_q(1, AVRational{1, 20}, duration->timeBase),
                      duration->timeBase) >= 0;
    const bool copyAudio =
        audioIn.codecpar->codec_id == soundCodec && keptSound.empty() && soundLastsLongEnough;

    AtomicFile file(outputURL);
    const std::string url = fileUrl(file.path());
    AVFormatContext* rawOutput = nullptr;
    checkAv(avformat_alloc_output_context2(&rawOutput, nullptr, container, url.c_str()));
    OutputFormatPtr output(rawOutput);

    if (avformat_query_codec(output->oformat, videoIn.codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0) {
        throw MediaError::muxFailed("Cannot attach video passthrough writer");
    }
    AVStream* videoOut = avformat_new_stream(output.get(), nullptr);
    if (!videoOut || avcodec_parameters_copy(videoOut->codecpar, videoIn.codecpar) < 0) {
        throw MediaError::muxFailed("Cannot attach video passthrough writer");
    }
    videoOut->codecpar->codec_tag = 0;
    videoOut->time_base = videoIn.time_base;
    videoOut->avg_frame_rate = videoIn.avg_frame_rate;
    videoOut->sample_aspect_ratio = videoIn.sample_aspect_ratio;

    std::unique_ptr<AudioReader> audioReader;
    CodecContextPtr encoder;
    if (!copyAudio) {
        try {
            audioReader = std::make_unique<AudioReader>(std::move(audio), audioIndex);
        } catch (const MediaError&) {
            throw MediaError::muxFailed("Cannot attach audio reader");
        }
        encoder = openSoundEncoder(soundCodec, *audioIn.codecpar, *output);
    }
    AVStream* audioOut = avformat_new_stream(output.get(), nullptr);
    if (!audioOut) throw MediaError::muxFailed("Cannot attach AAC audio writer");
    if (copyAudio) {
        if (avcodec_parameters_copy(audioOut->codecpar, audioIn.codecpar) < 0) {
            throw MediaError::muxFailed("Cannot attach AAC audio writer");
        }
        audioOut->codecpar->codec_tag = 0;
        audioOut->time_base = audioIn.time_base;
    } else {
        if (avcodec_parameters_from_context(audioOut->codecpar, encoder.get()) < 0) {
            throw MediaError::muxFailed("Cannot attach AAC audio writer");
        }
        audioOut->time_base = encoder->time_base;
    }

    checkAv(avio_open(&output->pb, url.c_str(), AVIO_FLAG_WRITE));
    Dictionary muxOptions;
    if (std::string_view(container) == "mp4") muxOptions.set("movflags", "+faststart");
    if (const int status = avformat_write_header(output.get(), muxOptions.address()); status < 0) {
        throw MediaError::muxFailed(MediaError::text(status));
    }

    CopyErrors errors;
    CopySource videoSource(*video, videoIndex, *videoOut, std::nullopt, errors.videoReader);
    std::unique_ptr<PacketSource> audioSource;
    if (copyAudio) {
        audioSource =
            std::make_unique<CopySource>(*audio, audioIndex, *audioOut, duration, errors.audioReader);
    } else {
        audioSource = std::make_unique<TranscodeSource>(std::move(audioReader), std::move(encoder), *audioOut,
                                                        duration, errors, keptSound);
    }

    // Write both streams in time order so the muxer never has to hold more than a few packets.
    PacketPtr videoPacket = makePacket();
    PacketPtr audioPacket = makePacket();
    bool haveVideo = false, haveAudio = false, videoDone = false, audioDone = false;
    auto orderTime = [](const AVPacket& packet) {
        return packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    };
    while (!errors.writer) {
        if (!haveVideo && !videoDone) videoDone = !(haveVideo = videoSource.next(videoPacket.get()));
        if (!haveAudio && !audioDone) audioDone = !(haveAudio = audioSource->next(audioPacket.get()));
        if (!haveVideo && !haveAudio) break;
        bool takeVideo = haveVideo;
        if (haveVideo && haveAudio) {
            const std::int64_t v = orderTime(*videoPacket);
            const std::int64_t a = orderTime(*audioPacket);
            takeVideo = v == AV_NOPTS_VALUE || a == AV_NOPTS_VALUE ||
                        av_compare_ts(v, videoOut->time_base, a, audioOut->time_base) <= 0;
        }
        AVPacket* packet = takeVideo ? videoPacket.get() : audioPacket.get();
        (takeVideo ? haveVideo : haveAudio) = false;
        if (const int status = av_interleaved_write_frame(output.get(), packet); status < 0) {
            errors.writer = MediaError::text(status);
        }
        av_packet_unref(packet);
    }

    if (!errors.any()) {
        if (const int status = av_write_trailer(output.get()); status < 0)
            errors.writer = MediaError::text(status);
    }
    if (!errors.any()) {
        if (const int status = avio_closep(&output->pb); status < 0) errors.writer = MediaError::text(status);
    }
    if (errors.any()) throw MediaError::muxFailed(errors.payload());
    file.commit();
}

}  // namespace lumaquill
