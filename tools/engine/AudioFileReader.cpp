#include "AudioFileReader.h"

#include <memory>
#include <string>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "EngineError.h"

namespace lumaquill::engine {

namespace fs = std::filesystem;

namespace {

struct InputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
// A channel layout that is always uninitialised before it goes away.
struct ChannelLayout {
    AVChannelLayout layout{};
    ChannelLayout() = default;
    ChannelLayout(const ChannelLayout&) = delete;
    ChannelLayout& operator=(const ChannelLayout&) = delete;
    ~ChannelLayout() { av_channel_layout_uninit(&layout); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerDeleter>;

std::string ffmpegText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void quietFFmpeg() {
    static const bool once = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

InputPtr openInput(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) throw EngineError::input("Input file not found: " + path.string());
    if (fs::is_directory(status))
        throw EngineError::input("Input is a folder, not a media file: " + path.string());

    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    std::unique_ptr<AVDictionary, DictionaryDeleter> options(rawOptions);
    AVFormatContext* raw = nullptr;
    // "file:" keeps a name that looks like a protocol ("concat:...") from being read as one.
    const std::string url = "file:" + fs::absolute(path).string();
    AVDictionary* optionsIn = options.release();
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &optionsIn);
    options.reset(optionsIn);
    if (opened < 0)
        throw EngineError::input("Cannot read input " + path.string() + ": " + ffmpegText(opened));
    InputPtr input(raw);
    const int found = avformat_find_stream_info(input.get(), nullptr);
    if (found < 0) throw EngineError::input("Cannot read input " + path.string() + ": " + ffmpegText(found));
    return input;
}

int firstAudioStream(const AVFormatContext& input) {
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        if (input.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return static_cast<int>(i);
    }
    return -1;
}

CodecPtr openDecoder(const AVStream& stream, const fs::path& path) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) throw EngineError::input("No decoder for the audio of " + path.string());
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder) throw EngineError::engine("Out of memory opening the audio decoder");
    int result = avcodec_parameters_to_context(decoder.get(), stream.codecpar);
    if (result >= 0) result = avcodec_open2(decoder.get(), codec, nullptr);
    if (result < 0)
        throw EngineError::input("Cannot decode the audio of " + path.string() + ": " + ffmpegText(result));
    return decoder;
}

// Converts decoded frames of whatever format and layout to mono float at one rate, rebuilding the
// converter when the stream changes its format midway.
class MonoConverter {
public:
    // Appends every converted sample to `out`.
    MonoConverter(int outputRate, std::vector<float>& out) : outputRate_(outputRate), out_(out) {
        av_channel_layout_default(&mono_.layout, 1);
    }

    void convert(const AVFrame& frame) {
        prepareFor(frame);
        convertSamples(const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    }
    // Hands out what the resampler still holds.
    void flush() {
        if (resampler_) convertSamples(nullptr, 0);
    }

private:
    void prepareFor(const AVFrame& frame) {
        ChannelLayout layout;
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            av_channel_layout_check(&frame.ch_layout) == 0) {
            av_channel_layout_default(&layout.layout,
                                      frame.ch_layout.nb_channels > 0 ? frame.ch_layout.nb_channels : 1);
        } else if (av_channel_layout_copy(&layout.layout, &frame.ch_layout) < 0) {
            throw EngineError::engine("Out of memory reading the channel layout");
        }
        if (resampler_ && frame.format == format_ && frame.sample_rate == rate_ &&
            av_channel_layout_compare(&layout.layout, &layout_.layout) == 0) {
            return;
        }
        // The remaining samples of the previous format come out before the switch.
        flush();
        SwrContext* raw = nullptr;
        int result =
            swr_alloc_set_opts2(&raw, &mono_.layout, AV_SAMPLE_FMT_FLT, outputRate_, &layout.layout,
                                static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        ResamplerPtr resampler(raw);
        if (result >= 0) result = swr_init(resampler.get());
        if (result < 0) throw EngineError::engine("Cannot convert the audio: " + ffmpegText(result));
        resampler_ = std::move(resampler);
        format_ = frame.format;
        rate_ = frame.sample_rate;
        av_channel_layout_uninit(&layout_.layout);
        av_channel_layout_copy(&layout_.layout, &layout.layout);
    }

    void convertSamples(const uint8_t** input, int count) {
        std::vector<float>& out = out_;
        const int capacity = swr_get_out_samples(resampler_.get(), count);
        if (capacity < 0) throw EngineError::engine("Cannot convert the audio: " + ffmpegText(capacity));
        if (capacity == 0) return;
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(capacity));
        uint8_t* target = reinterpret_cast<uint8_t*>(out.data() + start);
        const int produced = swr_convert(resampler_.get(), &target, capacity, input, count);
        if (produced < 0) {
            out.resize(start);
            throw EngineError::engine("Cannot convert the audio: " + ffmpegText(produced));
        }
        out.resize(start + static_cast<std::size_t>(produced));
    }

    int outputRate_;
    std::vector<float>& out_;
    ChannelLayout mono_;
    ChannelLayout layout_;
    ResamplerPtr resampler_;
    int format_ = -1;
    int rate_ = 0;
};

}  // namespace

MonoAudio readAudioFile(const fs::path& path, int sampleRate) {
    quietFFmpeg();
    InputPtr input = openInput(path);
    const int streamIndex = firstAudioStream(*input);
    if (streamIndex < 0) throw EngineError::input("No audio stream in " + path.string());
    CodecPtr decoder = openDecoder(*input->streams[streamIndex], path);

    MonoAudio audio;
    audio.sampleRate = sampleRate;
    MonoConverter converter(sampleRate, audio.samples);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) throw EngineError::engine("Out of memory decoding audio");

    auto drainFrames = [&] {
        for (;;) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            if (received < 0) return;  // a damaged frame: go on with the next packet
            if (frame->nb_samples > 0 && (frame->flags & AV_FRAME_FLAG_CORRUPT) == 0) {
                converter.convert(*frame);
            }
            av_frame_unref(frame.get());
        }
    };

    for (;;) {
        const int read = av_read_frame(input.get(), packet.get());
        if (read < 0) break;  // the end, or a truncated file: keep what arrived
        if (packet->stream_index == streamIndex) {
            // An undecodable packet is refused and passed over; the decoder resynchronises on the
            // next one. Frames are drained after every packet, so the decoder never refuses one
            // for being full.
            avcodec_send_packet(decoder.get(), packet.get());
            drainFrames();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drainFrames();
    converter.flush();

    if (audio.samples.empty())
        throw EngineError::input("The audio stream of " + path.string() + " holds no samples");
    return audio;
}

MonoAudio resampleAudio(const MonoAudio& audio, int sampleRate) {
    if (audio.sampleRate == sampleRate) return audio;
    ChannelLayout mono;
    av_channel_layout_default(&mono.layout, 1);
    SwrContext* raw = nullptr;
    int result = swr_alloc_set_opts2(&raw, &mono.layout, AV_SAMPLE_FMT_FLT, sampleRate, &mono.layout,
                                     AV_SAMPLE_FMT_FLT, audio.sampleRate, 0, nullptr);
    ResamplerPtr resampler(raw);
    if (result >= 0) result = swr_init(resampler.get());
    if (result < 0) throw EngineError::engine("Cannot resample the audio: " + ffmpegText(result));

    MonoAudio out;
    out.sampleRate = sampleRate;
    const int inputCount = static_cast<int>(audio.samples.size());
    const int capacity = swr_get_out_samples(resampler.get(), inputCount) + 256;
    out.samples.resize(static_cast<std::size_t>(capacity));
    uint8_t* target = reinterpret_cast<uint8_t*>(out.samples.data());
    const uint8_t* source = reinterpret_cast<const uint8_t*>(audio.samples.data());
    int produced = swr_convert(resampler.get(), &target, capacity, &source, inputCount);
    if (produced < 0) throw EngineError::engine("Cannot resample the audio: " + ffmpegText(produced));
    int total = produced;
    // Drain the filter's delay line.
    target = reinterpret_cast<uint8_t*>(out.samples.data() + total);
    produced = swr_convert(resampler.get(), &target, capacity - total, nullptr, 0);
    if (produced > 0) total += produced;
    out.samples.resize(static_cast<std::size_t>(total));
    return out;
}

}  // namespace lumaquill::engine
