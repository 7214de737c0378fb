#include "engine/media/FFmpegHandles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>

#include "engine/media/MediaError.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace lumaquill {

void OutputFormatDeleter::operator()(AVFormatContext* context) const {
    if (context->oformat && !(context->oformat->flags & AVFMT_NOFILE)) avio_closep(&context->pb);
    avformat_free_context(context);
}

FramePtr makeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw MediaError(AVERROR(ENOMEM));
    return frame;
}

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw MediaError(AVERROR(ENOMEM));
    return packet;
}

void prepareLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kLargestAllocation);
    });
}

std::string fileUrl(const std::filesystem::path& path) {
    return "file:" + std::filesystem::absolute(path).string();
}

InputFormatPtr openInput(const std::filesystem::path& path) {
    prepareLibrary();
    Dictionary options;
    options.set("protocol_whitelist", "file");
    AVFormatContext* raw = nullptr;
    checkAv(avformat_open_input(&raw, fileUrl(path).c_str(), nullptr, options.address()));
    InputFormatPtr context(raw);
    checkAv(avformat_find_stream_info(context.get(), nullptr));
    return context;
}

std::int64_t timestampAfter(std::int64_t start, double ticks) {
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min() + 1;  // above AV_NOPTS_VALUE
    // Offsets beyond 2^62 ticks (146 years at a nanosecond) mean "past either end" for any stream.
    constexpr double kFar = 0x1p62;
    const std::int64_t offset = !(ticks < kFar)    ? std::int64_t{1} << 62
                                : !(ticks > -kFar) ? -(std::int64_t{1} << 62)
                                                   : static_cast<std::int64_t>(ticks);
    std::int64_t sum = 0;
    if (__builtin_add_overflow(start, offset, &sum)) return offset > 0 ? kLargest : kSmallest;
    return std::max(sum, kSmallest);
}

int firstStreamOfType(const AVFormatContext& context, AVMediaType type) {
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        if (context.streams[i]->codecpar->codec_type == type) return static_cast<int>(i);
    }
    return -1;
}

CodecContextPtr openDecoder(const AVStream& stream, int threadCount) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) throw MediaError(AVERROR_DECODER_NOT_FOUND);
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder) throw MediaError(AVERROR(ENOMEM));
    checkAv(avcodec_parameters_to_context(decoder.get(), stream.codecpar));
    decoder->pkt_timebase = stream.time_base;
    decoder->thread_count = threadCount;
    checkAv(avcodec_open2(decoder.get(), codec, nullptr));
    return decoder;
}

namespace {

// Decoders copy a stream's colour description into the frame as the bitstream has it, so a field
// may hold a number outside its enumeration (reading it as the enumeration would be undefined). It
// is looked at as a number and, when unknown, replaced by the enumeration's "unspecified".
template <class Enum>
void keepKnownValue(Enum& field, Enum count, Enum unspecified) {
    std::underlying_type_t<Enum> raw;
    static_assert(sizeof raw == sizeof field);
    std::memcpy(&raw, &field, sizeof raw);
    const auto value = static_cast<long long>(raw);
    if (value < 0 || value >= static_cast<long long>(count)) field = unspecified;
}

void keepKnownColourDescription(AVFrame& frame) {
    keepKnownValue(frame.colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
    keepKnownValue(frame.color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED);
    keepKnownValue(frame.color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED);
    keepKnownValue(frame.color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED);
    keepKnownValue(frame.chroma_location, AVCHROMA_LOC_NB, AVCHROMA_LOC_UNSPECIFIED);
}

}  // namespace

bool receiveNextFrame(AVFormatContext& input, int streamIndex, AVCodecContext& decoder, AVPacket& packet,
                      PacketFeedState& state, AVFrame& frame) {
    for (;;) {
        const int received = avcodec_receive_frame(&decoder, &frame);
        if (received == 0) {
            if ((frame.flags & AV_FRAME_FLAG_CORRUPT) || frame.width <= 0 || frame.height <= 0 ||
                frame.format < 0) {
                av_frame_unref(&frame);
                continue;
            }
            keepKnownColourDescription(frame);
            return true;
        }
        if (received == AVERROR_EOF) return false;
        // EAGAIN: the decoder wants input. Any other error belongs to one undecodable frame;
        // feeding more input moves past it.
        if (state.inputEnded) {
            if (state.flushSent) return false;
            avcodec_send_packet(&decoder, nullptr);
            state.flushSent = true;
            continue;
        }
        if (!state.packetPending) {
            if (av_read_frame(&input, &packet) < 0) {
                state.inputEnded = true;  // end of file, or a read error: decode what has arrived
                continue;
            }
            if (packet.stream_index != streamIndex) {
                av_packet_unref(&packet);
                continue;
            }
        }
        const int sent = avcodec_send_packet(&decoder, &packet);
        if (sent == AVERROR(EAGAIN) && received != AVERROR(EAGAIN)) {
            state.packetPending = true;  // the decoder is full: take a frame out first
            continue;
        }
        // Accepted, rejected as invalid data, or refused by a decoder that also gives nothing
        // out (dropped rather than looping forever): this packet is done with.
        state.packetPending = false;
        av_packet_unref(&packet);
    }
}

int swsMatrix(AVColorSpace space, int width, int height) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            return (width >= 1280 || height > 576) ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool isFullRange(const AVFrame& frame) {
    switch (frame.format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            return frame.color_range == AVCOL_RANGE_JPEG;
    }
}

}  // namespace lumaquill
