/*
 * Encodes capture samples into a fragmented MOV file through FFmpeg, using H.264 from libx264 for
 * the screen and AAC for each audio source. Calls must come in order: add inputs while the status
 * is unknown, then startWriting() to open the file and write the header, then startSession() to
 * fix the time origin, then append() samples, and finally finishWriting() or cancelWriting(). Each
 * Input, indexed by SampleType, holds one stream's encoder, frame, packet and timing state. Video
 * is timed in 1/90000 s ticks, optionally on a frame-rate grid with repeated frames; audio goes
 * through a FIFO whose position is kept in line with capture times. Any FFmpeg failure turns the
 * status to failed and keeps the error text.
 */
#include "engine/capture/MovieWriter.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "engine/media/MediaError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace lumaquill {

namespace {

// addVideoInput accepts only frame rates that divide this, so every grid slot is a whole number of
// ticks; for example, 60 fps gives 1500 ticks per slot.
constexpr AVRational kVideoTimeBase{1, 90000};
// encodeVideo forces key frames this far apart in capture time, and with frag_keyframe each one
// starts a new fragment.
constexpr double kFragmentSeconds = 2.0;
// At 48000 Hz this is 2400 samples; a larger forward jump is filled with silence in full.
constexpr double kAudioGapTolerance = 0.05;  // seconds of missing audio filled with silence
// Audio laid end to end wanders from its capture times (a source clock a little off the system's,
// chunks that arrive late): once the smoothed offset passes this, the track is moved back into
// place by that much, keeping it well within one frame of the video at 60 fps.
constexpr double kAudioDriftTolerance = 0.006;   // seconds
constexpr double kDriftSmoothing = 0.125;        // weight of one chunk's offset in the running average
// At 60 fps this covers 10 seconds; a longer gap has only its last 600 slots filled.
constexpr std::int64_t kMaxRepeatedSlots = 600;  // frames repeated at most to close one gap

// SampleType values 0..2 index inputs_ directly.
int indexOf(SampleType type) { return static_cast<int>(type); }

}  // namespace

// Per-stream state. Only video inputs use the video fields, and only audio inputs use the audio
// fields.
struct MovieWriter::Input {
    SampleType type = SampleType::screen;
    AVStream* stream = nullptr;
    CodecContextPtr encoder;
    FramePtr frame;
    PacketPtr packet;
    bool finished = false;
    // video
    SwsContextPtr scaler;
    int sourceWidth = 0, sourceHeight = 0;
    // -1 until the first frame is encoded, which also makes that first frame a key frame.
    std::int64_t lastPts = -1;
    double endTime = 0;
    int frameRate = 60;
    bool repeatsFrames = false;
    std::int64_t lastSlot = -1;                                   // repeating: the last slot written
    std::shared_ptr<const std::vector<std::uint8_t>> lastPixels;  // repeating: what the frame holds
    double nextKeyTime = 0;
    // audio
    AudioFifoPtr fifo;
    std::optional<std::int64_t> nextSample;  // movie position (in samples) of the next sample in
    std::int64_t fifoPts = 0;                // movie position of the fifo's first sample
    std::optional<double> drift;             // placed minus captured time of the last chunk, seconds
    double averageOffset = 0;                // smoothed capture minus placed position, samples
};

// Only the output context is made here; startWriting() opens the file itself.
MovieWriter::MovieWriter(std::filesystem::path output) : output_(std::move(output)) {
    prepareLibrary();
    AVFormatContext* context = nullptr;
    checkAv(avformat_alloc_output_context2(&context, nullptr, "mov", output_.string().c_str()));
    format_.reset(context);
}

// A writer destroyed while writing closes and removes its partial file.
MovieWriter::~MovieWriter() {
    if (status_ == Status::writing) cancelWriting();
}

bool MovieWriter::hasInput(SampleType type) const { return inputs_[indexOf(type)] != nullptr; }

bool MovieWriter::addVideoInput(const VideoSettings& settings) {
    // Inputs can be added only before startWriting(), and once per type.
    if (status_ != Status::unknown || hasInput(SampleType::screen)) return false;
    // Sizes must be positive and even for 4:2:0, and the rate must divide 90000. For example, 60
    // and 30 pass, while 7 fails because 90000 % 7 is 1.
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2 ||
        settings.expectedSourceFrameRate <= 0 || kVideoTimeBase.den % settings.expectedSourceFrameRate != 0)
        return false;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return false;
    auto input = std::make_unique<Input>();
    input->type = SampleType::screen;
    input->frameRate = settings.expectedSourceFrameRate;
    input->repeatsFrames = settings.repeatsFrames;
    input->encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* encoder = input->encoder.get();
    if (!encoder) return false;
    encoder->width = settings.width;
    encoder->height = settings.height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = kVideoTimeBase;
    encoder->framerate = AVRational{settings.expectedSourceFrameRate, 1};
    encoder->bit_rate = settings.averageBitRate;
    // The regular key-frame interval is set far out, so the key frames forced in encodeVideo
    // decide where fragments begin.
    encoder->gop_size = kKeyFrameInterval * 5;  // key frames come by time (appendVideo)
    // With no B-frames, frames are not reordered and packets come out in presentation order.
    encoder->max_b_frames = 0;
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;
    encoder->colorspace = AVCOL_SPC_BT709;
    encoder->color_range = AVCOL_RANGE_MPEG;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Dictionary options;
    options.set("preset", kPreset);
    options.set("tune", "zerolatency");
    options.set("x264-params", "scenecut=0");
    options.set("forced-idr", "1");
    if (avcodec_open2(encoder, codec, options.address()) < 0) return false;
    input->stream = avformat_new_stream(format_.get(), nullptr);
    if (!input->stream || avcodec_parameters_from_context(input->stream->codecpar, encoder) < 0) return false;
    input->stream->time_base = kVideoTimeBase;
    input->frame = makeFrame();
    input->frame->format = encoder->pix_fmt;
    input->frame->width = encoder->width;
    input->frame->height = encoder->height;
    if (av_frame_get_buffer(input->frame.get(), 0) < 0) return false;
    input->packet = makePacket();
    inputs_[indexOf(SampleType::screen)] = std::move(input);
    return true;
}

bool MovieWriter::addAudioInput(SampleType type, const AudioSettings& settings) {
    if (type == SampleType::screen || status_ != Status::unknown || hasInput(type)) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return false;
    auto input = std::make_unique<Input>();
    input->type = type;
    input->encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* encoder = input->encoder.get();
    if (!encoder) return false;
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = settings.sampleRate;
    av_channel_layout_default(&encoder->ch_layout, settings.channels);
    encoder->bit_rate = settings.bitRate;
    // One tick per sample, so audio pts are sample counts.
    encoder->time_base = AVRational{1, settings.sampleRate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder, codec, nullptr) < 0) return false;
    input->stream = avformat_new_stream(format_.get(), nullptr);
    if (!input->stream || avcodec_parameters_from_context(input->stream->codecpar, encoder) < 0) return false;
    input->stream->time_base = encoder->time_base;
    // Starts with room for four encoder frames; av_audio_fifo_write grows it as needed.
    input->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, encoder->frame_size * 4));
    input->frame = makeFrame();
    input->packet = makePacket();
    if (!input->fifo) return false;
    inputs_[indexOf(type)] = std::move(input);
    return true;
}

bool MovieWriter::startWriting() {
    if (status_ != Status::unknown) return false;
    const std::string url = fileUrl(output_);
    int status = avio_open(&format_->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (status >= 0) {
        Dictionary options;
        // empty_moov writes a header with no samples, and each key frame opens a fragment, so a
        // file cut off mid-recording stays playable up to its last complete fragment.
        options.set("movflags", "+frag_keyframe+empty_moov+default_base_moof");
        // In microseconds, so 0.5 s.
        format_->max_interleave_delta = 500'000;     // a silent track never holds frames back long
        format_->flags |= AVFMT_FLAG_FLUSH_PACKETS;  // each fragment reaches the file as it is made
        status = avformat_write_header(format_.get(), options.address());
    }
    // A failure from either avio_open or the header write goes through fail(), which keeps the
    // error text.
    if (status < 0) {
        fail(status);
        return false;
    }
    status_ = Status::writing;
    return true;
}

// append() rejects samples until this is called; all later times are measured from sourceTime.
void MovieWriter::startSession(double sourceTime) { sessionStart_ = sourceTime; }

bool MovieWriter::append(const CaptureSample& sample) {
    if (status_ != Status::writing || !sessionStart_ || !sample.dataReady()) return false;
    Input* input = inputs_[indexOf(sample.type)].get();
    if (!input || input->finished) return false;
    return sample.type == SampleType::screen ? appendVideo(*input, sample) : appendAudio(*input, sample);
}

bool MovieWriter::convertVideo(Input& input, const CaptureSample& sample) {
    // The same pixel buffer as the last conversion is already in the frame, so it is not converted
    // again.
    if (input.repeatsFrames && input.lastPixels == sample.pixels) return true;  // already in the frame
    AVCodecContext* encoder = input.encoder.get();
    // The scaler is rebuilt whenever the source size changes. Same-size sources use point sampling
    // since nothing is scaled; others use fast bilinear.
    if (!input.scaler || input.sourceWidth != sample.width || input.sourceHeight != sample.height) {
        const bool sameSize = sample.width == encoder->width && sample.height == encoder->height;
        input.scaler.reset(sws_getContext(
            sample.width, sample.height, AV_PIX_FMT_BGRA, encoder->width, encoder->height, AV_PIX_FMT_YUV420P,
            sameSize ? SWS_POINT : SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
        if (!input.scaler) return false;
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // BT.709 coefficients on both sides, with full-range input (1) from BGRA and limited-range
        // output (0), matching the encoder's MPEG range; brightness, contrast and saturation are
        // left neutral.
        sws_setColorspaceDetails(input.scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        input.sourceWidth = sample.width;
        input.sourceHeight = sample.height;
    }
    // If the encoder still references the frame's buffers, they are replaced before overwriting.
    if (av_frame_make_writable(input.frame.get()) < 0) return false;
    const std::uint8_t* source[1] = {sample.pixels->data()};
    const int strides[1] = {sample.stride};
    sws_scale(input.scaler.get(), source, strides, 0, sample.height, input.frame->data,
              input.frame->linesize);
    if (input.repeatsFrames) input.lastPixels = sample.pixels;
    return true;
}

bool MovieWriter::encodeVideo(Input& input, std::int64_t pts) {
    input.frame->pts = pts;
    // A key frame, and so a new fragment, every kFragmentSeconds of capture time whatever the rate.
    const bool key = input.lastPts < 0 || double(pts) / kVideoTimeBase.den >= input.nextKeyTime;
    input.frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (key) input.nextKeyTime = double(pts) / kVideoTimeBase.den + kFragmentSeconds;
    if (!encode(input, input.frame.get())) return false;
    input.lastPts = pts;
    // The end of this frame's display; for example, pts 90000 at 60 fps gives 1.0 + 1/60 s.
    input.endTime = double(pts) / kVideoTimeBase.den + 1.0 / input.frameRate;
    ++videoFrames_;
    return true;
}

bool MovieWriter::appendVideo(Input& input, const CaptureSample& sample) {
    const double offset = sample.time - *sessionStart_;
    if (!input.repeatsFrames) {
        // Without repeating, frames keep their own times. A frame before the session start, or at
        // or before the previous one, is dropped.
        const std::int64_t pts = std::llround(offset * kVideoTimeBase.den);
        if (pts < 0 || pts <= input.lastPts) return false;
        return convertVideo(input, sample) && encodeVideo(input, pts);
    }
    // Frames sit on the frame-rate grid: slot n at n / frameRate seconds.
    const std::int64_t slot = std::llround(offset * input.frameRate);
    if (slot < 0) return false;
    const auto slotPts = [&](std::int64_t n) { return n * kVideoTimeBase.den / input.frameRate; };
    // Another sample for a slot already written only updates the frame, which the next slot
    // written, or extendVideo, then encodes.
    if (slot <= input.lastSlot) return convertVideo(input, sample);  // shown from the next slot on
    if (input.lastSlot >= 0) {
        // Slots the clock passed without a frame show the previous picture again.
        const std::int64_t from = std::max(input.lastSlot + 1, slot - kMaxRepeatedSlots);
        for (std::int64_t n = from; n < slot; ++n)
            if (!encodeVideo(input, slotPts(n))) return false;
    }
    if (!convertVideo(input, sample) || !encodeVideo(input, slotPts(slot))) return false;
    input.lastSlot = slot;
    return true;
}

// Carries the last picture forward through every slot before the one at sourceTime, at most
// kMaxRepeatedSlots per call, advancing lastSlot as it goes.
void MovieWriter::extendVideo(double sourceTime) {
    Input* input = inputs_[indexOf(SampleType::screen)].get();
    if (status_ != Status::writing || !sessionStart_ || !input || input->finished || !input->repeatsFrames ||
        input->lastSlot < 0)
        return;
    const std::int64_t slot = std::llround((sourceTime - *sessionStart_) * input->frameRate);
    const std::int64_t until = std::min(slot, input->lastSlot + 1 + kMaxRepeatedSlots);
    for (std::int64_t n = input->lastSlot + 1; n < until; ++n) {
        if (!encodeVideo(*input, n * kVideoTimeBase.den / input->frameRate)) return;
        input->lastSlot = n;
    }
}

// Places each chunk at the sample position its capture time maps to. It fills gaps with silence
// and follows slow drift by inserting or skipping samples, then encodes whole encoder frames from
// the FIFO.
bool MovieWriter::appendAudio(Input& input, const CaptureSample& sample) {
    AVCodecContext* encoder = input.encoder.get();
    const int channels = encoder->ch_layout.nb_channels;
    // Chunks whose channel count or rate differ from the encoder's are rejected; no resampling is
    // done.
    if (sample.channels != channels || sample.sampleRate != encoder->sample_rate) return false;
    const int frames = sample.frameCount();
    const float* data = sample.audio->data();
    // For example, 0.5 s after the session start at 48000 Hz is sample 24000.
    const std::int64_t position = std::llround((sample.time - *sessionStart_) * encoder->sample_rate);
    int skip = 0;
    // For the first chunk, samples before the session start are skipped and the track starts at
    // the clamped position. For example, position -480 skips 480 frames and starts at 0.
    if (!input.nextSample) {
        skip = int(std::clamp<std::int64_t>(-position, 0, frames));
        input.nextSample = std::max<std::int64_t>(position, 0);
        input.fifoPts = *input.nextSample;
    } else {
        // Positive when the chunk's capture time is ahead of where the track has reached, negative
        // when it is behind.
        const std::int64_t offset = position - *input.nextSample;
        std::int64_t silence = 0;
        // For example, at 48000 Hz an offset of 3000 samples exceeds 2400, so 3000 silent samples
        // are written and the average restarts.
        if (offset > std::llround(kAudioGapTolerance * encoder->sample_rate)) {
            // The source skipped (an overrun): fill the gap so later audio stays in place.
            silence = offset;
            input.averageOffset = 0;
        } else {
            // A single chunk's time is only as good as the latency reported with it, so the track
            // follows the running average: silence where it runs ahead of its capture times,
            // samples left out where it lags behind them.
            input.averageOffset += kDriftSmoothing * (double(offset) - input.averageOffset);
            const std::int64_t correction = std::llround(input.averageOffset);
            if (std::abs(input.averageOffset) > kAudioDriftTolerance * encoder->sample_rate) {
                if (correction > 0) {
                    silence = correction;
                } else {
                    skip = int(std::min<std::int64_t>(-correction, frames));
                }
                // Only the applied part leaves the average. A skip limited to the chunk's length
                // leaves the rest for later chunks.
                input.averageOffset -= double(correction > 0 ? correction : -skip);
            }
        }
        if (silence > 0) {
            std::vector<std::vector<float>> zeros(channels, std::vector<float>(silence, 0.f));
            std::vector<void*> planes;
            for (auto& plane : zeros) planes.push_back(plane.data());
            av_audio_fifo_write(input.fifo.get(), planes.data(), int(silence));
            *input.nextSample += silence;
        }
    }
    const int count = frames - skip;
    if (count > 0) {
        // Where the first kept sample lands, minus its capture time; for example, placed at 1.010
        // s but captured at 1.000 s gives 0.010.
        input.drift = double(*input.nextSample) / encoder->sample_rate -
                      (sample.time + double(skip) / encoder->sample_rate - *sessionStart_);
        std::vector<std::vector<float>> planar(channels, std::vector<float>(count));
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c) planar[c][i] = data[(skip + i) * channels + c];
        std::vector<void*> planes;
        for (auto& plane : planar) planes.push_back(plane.data());
        if (av_audio_fifo_write(input.fifo.get(), planes.data(), count) < count) return false;
        *input.nextSample += count;
    }
    const int frameSize = encoder->frame_size;
    // Only whole encoder frames are encoded here, and the remainder waits in the FIFO. Each
    // frame's pts continues from fifoPts; for example, with a frame size of 1024, frames get pts
    // 0, 1024 and 2048.
    while (av_audio_fifo_size(input.fifo.get()) >= frameSize) {
        AVFrame* frame = input.frame.get();
        // Each frame gets a fresh buffer, since the encoder may still hold the previous one.
        av_frame_unref(frame);
        frame->nb_samples = frameSize;
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) return false;
        av_audio_fifo_read(input.fifo.get(), reinterpret_cast<void**>(frame->data), frameSize);
        frame->pts = input.fifoPts;
        input.fifoPts += frameSize;
        if (!encode(input, frame)) return false;
    }
    return true;
}

// Sends one frame, or nullptr to flush, and writes every packet the encoder has ready. EAGAIN or
// EOF from receive means no more packets for now, and EOF from send is not treated as an error.
bool MovieWriter::encode(Input& input, AVFrame* frame) {
    int status = avcodec_send_frame(input.encoder.get(), frame);
    if (status < 0 && status != AVERROR_EOF) {
        fail(status);
        return false;
    }
    for (;;) {
        status = avcodec_receive_packet(input.encoder.get(), input.packet.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
        if (status < 0) {
            fail(status);
            return false;
        }
        // Converts packet times from the encoder's time base to the stream's, which the header
        // write may have changed.
        av_packet_rescale_ts(input.packet.get(), input.encoder->time_base, input.stream->time_base);
        input.packet->stream_index = input.stream->index;
        status = av_interleaved_write_frame(format_.get(), input.packet.get());
        // A failed write of the file (a full disk) stays in the I/O context's error; the muxer
        // does not always pass it on.
        if (status >= 0 && format_->pb && format_->pb->error < 0) status = format_->pb->error;
        if (status < 0) {
            fail(status);
            return false;
        }
    }
}

// append() rejects later samples of that type, but finishWriting() still flushes its encoder.
void MovieWriter::markAsFinished(SampleType type) {
    if (Input* input = inputs_[indexOf(type)].get()) input->finished = true;
}

// Encodes each input's FIFO remainder as one shorter frame and then flushes its encoder. A failure
// on any input skips the remaining work and leaves the status failed.
void MovieWriter::finishWriting() {
    if (status_ != Status::writing) return;
    for (auto& input : inputs_) {
        if (!input || status_ != Status::writing) continue;
        if (input->fifo) {
            const int left = av_audio_fifo_size(input->fifo.get());
            if (left > 0) {
                AVFrame* frame = input->frame.get();
                av_frame_unref(frame);
                frame->nb_samples = left;
                frame->format = input->encoder->sample_fmt;
                frame->sample_rate = input->encoder->sample_rate;
                av_channel_layout_copy(&frame->ch_layout, &input->encoder->ch_layout);
                if (av_frame_get_buffer(frame, 0) >= 0) {
                    av_audio_fifo_read(input->fifo.get(), reinterpret_cast<void**>(frame->data), left);
                    frame->pts = input->fifoPts;
                    input->fifoPts += left;
                    encode(*input, frame);
                }
            }
        }
        if (status_ == Status::writing) encode(*input, nullptr);
    }
    if (status_ != Status::writing) return;
    int status = av_write_trailer(format_.get());
    // Closing writes what is still buffered and reports any write that failed before.
    const int closed = avio_closep(&format_->pb);
    // The trailer's error takes precedence; otherwise a failure from closing is reported.
    if (status >= 0) status = closed;
    if (status < 0) {
        fail(status);
        return;
    }
    status_ = Status::completed;
}

void MovieWriter::cancelWriting() {
    // Closes without writing a trailer and deletes the file, ignoring any error from removal.
    if (format_->pb) avio_closep(&format_->pb);
    std::error_code ignored;
    std::filesystem::remove(output_, ignored);
    status_ = Status::cancelled;
}

void MovieWriter::fail(int code) {
    error_ = MediaError::text(code);
    status_ = Status::failed;
}

double MovieWriter::videoEndTime() const {
    const Input* input = inputs_[indexOf(SampleType::screen)].get();
    // 0 without a video input or before any frame.
    return input ? input->endTime : 0;
}

double MovieWriter::audioEndTime(SampleType type) const {
    const Input* input = inputs_[indexOf(type)].get();
    if (!input || !input->nextSample) return 0;
    // The end of the audio placed so far, including inserted silence, in seconds from the session
    // start.
    return double(*input->nextSample) / input->encoder->sample_rate;
}

std::optional<double> MovieWriter::audioDrift(SampleType type) const {
    const Input* input = inputs_[indexOf(type)].get();
    // Empty until a chunk has been placed.
    return input ? input->drift : std::nullopt;
}

}  // namespace lumaquill
