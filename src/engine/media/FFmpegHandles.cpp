#include "engine/media/FFmpegHandles.h"

#include "engine/media/MediaError.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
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

void quietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string fileUrl(const std::filesystem::path& path) {
    return "file:" + std::filesystem::absolute(path).string();
}

InputFormatPtr openInput(const std::filesystem::path& path) {
    quietLibraryLog();
    Dictionary options;
    options.set("protocol_whitelist", "file");
    AVFormatContext* raw = nullptr;
    checkAv(avformat_open_input(&raw, fileUrl(path).c_str(), nullptr, options.address()));
    InputFormatPtr context(raw);
    checkAv(avformat_find_stream_info(context.get(), nullptr));
    return context;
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

int swsMatrix(AVColorSpace space, int width, int height) {
    switch (space) {
        case AVCOL_SPC_BT709: return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
        case AVCOL_SPC_FCC: return SWS_CS_FCC;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
        default: return (width >= 1280 || height > 576) ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool isFullRange(const AVFrame& frame) {
    switch (frame.format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P: return true;
        default: return frame.color_range == AVCOL_RANGE_JPEG;
    }
}

}  // namespace lumaquill
