/*
 * Picks and opens a video encoder for an export. encoderCandidates lists VAAPI and NVENC encoders
 * ahead of the software one for MP4 (H.264) and HEVC. openVideoEncoder walks that list in order,
 * looks each name up in libavcodec and hands it to tryOpen. tryOpen fills a codec context for the
 * candidate's kind and returns null when the encoder refuses. The first context that opens is
 * returned with its candidate and, for VAAPI, the surface pool its input frames must come from, so
 * the pool lives as long as the encoder.
 */
#include "engine/media/VideoEncoderChoice.h"

#include <stdlib.h>

#include <cstdlib>
#include <string_view>

#include "engine/media/MediaError.h"
#include "engine/media/Mp4VideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

namespace lumaquill {

namespace {

// Hardware rates for the constant-quality software formats, by quality (bit/s).
constexpr std::int64_t kHevcHardwareRates[] = {8'000'000, 4'000'000, 2'000'000};

// Formats whose software settings carry a bit rate reuse it. The constant-quality ones have none
// (bitRate 0 or less) and take kHevcHardwareRates at the quality's integer value; for example,
// value 1 gives 4'000'000 bit/s.
std::int64_t hardwareBitRate(const VideoEncoding& encoding) {
    const VideoCodecSettings software = softwareCodecSettings(encoding);
    if (software.bitRate > 0) return software.bitRate;
    return kHevcHardwareRates[static_cast<int>(encoding.quality)];
}

// With a time base of 1/fps, a frame's timestamp is its index: at 30 fps, frame 45 plays at 1.5 s.
// The global-header flag asks the encoder to put its parameter sets in the context's extradata
// rather than in the stream.
void describePicture(AVCodecContext& c, int width, int height, int fps, bool globalHeader) {
    c.width = width;
    c.height = height;
    c.time_base = AVRational{1, fps};
    c.framerate = AVRational{fps, 1};
    c.sample_aspect_ratio = AVRational{1, 1};
    c.color_primaries = AVCOL_PRI_BT709;
    c.color_trc = AVCOL_TRC_BT709;
    c.colorspace = AVCOL_SPC_BT709;
    c.color_range = AVCOL_RANGE_MPEG;
    if (globalHeader) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

// Target and peak rate are the same, and the buffer (in bits) holds one second of it: 4'000'000
// bit/s gives a 4'000'000-bit buffer.
void setAverageRate(AVCodecContext& c, std::int64_t rate) {
    c.bit_rate = rate;
    c.rc_max_rate = rate;
    c.rc_buffer_size = static_cast<int>(rate);
}

// The VAAPI device and a pool of NV12 surfaces of the picture's size; none without a device.
BufferRefPtr vaapiFrames(int width, int height) {
    AVBufferRef* rawDevice = nullptr;
    // Opens the default VAAPI device. Any failure yields null, which tryOpen reports as ENODEV.
    if (av_hwdevice_ctx_create(&rawDevice, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) return nullptr;
    const BufferRefPtr device(rawDevice);
    BufferRefPtr frames(av_hwframe_ctx_alloc(device.get()));
    if (!frames) return nullptr;
    auto* context = reinterpret_cast<AVHWFramesContext*>(frames->data);
    context->format = AV_PIX_FMT_VAAPI;
    context->sw_format = AV_PIX_FMT_NV12;
    context->width = width;
    context->height = height;
    context->initial_pool_size = 8;
    // Allocates the surfaces. On failure, both handles are released as they go out of scope.
    if (av_hwframe_ctx_init(frames.get()) < 0) return nullptr;
    return frames;
}

// The encoder opened, or null (with the status in `status`) when it refused.
CodecContextPtr tryOpen(const AVCodec& codec, const VideoEncoding& encoding,
                        const EncoderCandidate& candidate, int width, int height, int fps, bool globalHeader,
                        BufferRefPtr& hardwareFrames, int& status) {
    // Running out of memory stops the whole search instead of passing to the next candidate.
    CodecContextPtr context(avcodec_alloc_context3(&codec));
    if (!context) throw MediaError(AVERROR(ENOMEM));
    AVCodecContext& c = *context;
    describePicture(c, width, height, fps, globalHeader);
    c.thread_count = 0;
    Dictionary options;
    switch (candidate.kind) {
        case EncoderKind::software: {
            const VideoCodecSettings settings = softwareCodecSettings(encoding);
            // GIF is encoded from palette pictures; every other format is encoded from planar YUV
            // 4:2:0.
            c.pix_fmt = encoding.format == ExportFormat::gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
            if (settings.bitRate > 0) setAverageRate(c, settings.bitRate);
            if (encoding.format == ExportFormat::mp4) c.profile = FF_PROFILE_H264_HIGH;
            if (encoding.format == ExportFormat::mp4) {
                if (const std::string parameters = Mp4VideoWriter::x264Parameters(width, height);
                    !parameters.empty())
                    options.set("x264-params", parameters);
            }
            // SVT-AV1 prints its configuration to standard error unless its own log level (read from
            // the environment once, on its first message) says errors only; a level the user set stays.
            if (encoding.format == ExportFormat::av1) ::setenv("SVT_LOG", "1", 0);
            if (settings.constantQuality >= 0) {
                options.set("crf", std::to_string(settings.constantQuality));
                if (encoding.format == ExportFormat::webm) options.set("b", "0");
            }
            // The palette options belong to the filters that make the GIF's pictures.
            if (encoding.format != ExportFormat::gif) {
                for (const auto& [key, value] : settings.options) options.set(key.c_str(), value);
            }
            break;
        }
        case EncoderKind::vaapi: {
            // Handed back through the reference so the pool can leave with the opened encoder; the
            // codec context below takes its own reference to it.
            hardwareFrames = vaapiFrames(width, height);
            if (!hardwareFrames) {
                status = AVERROR(ENODEV);
                return nullptr;
            }
            c.pix_fmt = AV_PIX_FMT_VAAPI;
            c.hw_frames_ctx = av_buffer_ref(hardwareFrames.get());
            setAverageRate(c, hardwareBitRate(encoding));
            options.set("rc_mode", "VBR");
            break;
        }
        case EncoderKind::nvenc: {
            c.pix_fmt = AV_PIX_FMT_YUV420P;
            setAverageRate(c, hardwareBitRate(encoding));
            options.set("preset", "p4");
            options.set("rc", "vbr");
            break;
        }
    }
    status = avcodec_open2(context.get(), &codec, options.address());
    if (status < 0) {
        // A refused VAAPI attempt drops its surface pool here, while the context is freed by its
        // smart pointer.
        hardwareFrames.reset();
        return nullptr;
    }
    return context;
}

}  // namespace

// For example, HEVC without softwareOnly gives hevc_vaapi, hevc_nvenc, then the software encoder
// named by softwareCodecSettings.
std::vector<EncoderCandidate> encoderCandidates(const VideoEncoding& encoding, bool softwareOnly) {
    std::vector<EncoderCandidate> candidates;
    if (!softwareOnly && encoding.format == ExportFormat::mp4) {
        candidates.push_back({EncoderKind::vaapi, "h264_vaapi"});
        candidates.push_back({EncoderKind::nvenc, "h264_nvenc"});
    } else if (!softwareOnly && encoding.format == ExportFormat::hevc) {
        candidates.push_back({EncoderKind::vaapi, "hevc_vaapi"});
        candidates.push_back({EncoderKind::nvenc, "hevc_nvenc"});
    }
    candidates.push_back({EncoderKind::software, softwareCodecSettings(encoding).encoder});
    return candidates;
}

bool softwareEncoderForced() {
    const char* value = std::getenv("LUMAQUILL_ENCODER");
    return value && std::string_view(value) == "software";
}

OpenedVideoEncoder openVideoEncoder(const VideoEncoding& encoding, int width, int height, int fps,
                                    bool globalHeader, const std::vector<EncoderCandidate>& candidates) {
    prepareLibrary();
    // With an empty candidate list the loop never runs, and this status is what gets thrown.
    int status = AVERROR_ENCODER_NOT_FOUND;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const EncoderCandidate& candidate = candidates[i];
        const bool last = i + 1 == candidates.size();
        const AVCodec* codec = avcodec_find_encoder_by_name(candidate.name.c_str());
        if (!codec) {
            // A missing last encoder throws not-found even when earlier candidates were refused
            // for other reasons.
            if (last) throw MediaError(AVERROR_ENCODER_NOT_FOUND);
            continue;
        }
        BufferRefPtr hardwareFrames;
        CodecContextPtr context =
            tryOpen(*codec, encoding, candidate, width, height, fps, globalHeader, hardwareFrames, status);
        if (context) return OpenedVideoEncoder{std::move(context), candidate, std::move(hardwareFrames)};
    }
    // Reached only when the list is empty or the last candidate was found but refused; status then
    // holds that final tryOpen result.
    throw MediaError(status);
}

}  // namespace lumaquill
