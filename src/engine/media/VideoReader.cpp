/*
 * Reads a file's first video stream frame by frame and hands each frame out in the reader's pixel
 * format. nextFrame pulls a decoded frame through receiveNextFrame, turns its timestamp into
 * seconds and passes it to convert. convert either references the decoded frame when it already
 * has the target format, or scales it with a cached swscale context into a buffer from a pool of
 * 64-byte-aligned planes. The scaler is rebuilt only when the frame's size, format, matrix or
 * range changes, and the pool only when the needed byte count changes.
 */
#include "engine/media/VideoReader.h"

#include <cmath>
#include <limits>

#include "engine/media/MediaError.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace lumaquill {

namespace {

constexpr int kPlaneAlignment = 64;

}  // namespace

VideoReader::VideoReader(const std::filesystem::path& file, FramePixelFormat format)
    : VideoReader(openInput(file), format) {}

VideoReader::VideoReader(InputFormatPtr input, FramePixelFormat format)
    : format_(format), input_(std::move(input)) {
    streamIndex_ = firstStreamOfType(*input_, AVMEDIA_TYPE_VIDEO);
    if (streamIndex_ < 0) throw MediaError(AVERROR_STREAM_NOT_FOUND);
    // Only the chosen stream's packets are wanted; the demuxer may skip the rest.
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex_) input_->streams[i]->discard = AVDISCARD_ALL;
    }
    decoder_ = openDecoder(*input_->streams[streamIndex_], 0);
    packet_ = makePacket();
    decoded_ = makeFrame();
}

// Frames still holding pool buffers keep them; the pool itself is freed once the last of them is
// released.
VideoReader::~VideoReader() { av_buffer_pool_uninit(&pool_); }

int VideoReader::width() const { return input_->streams[streamIndex_]->codecpar->width; }
int VideoReader::height() const { return input_->streams[streamIndex_]->codecpar->height; }

double VideoReader::duration() const {
    const AVStream& stream = *input_->streams[streamIndex_];
    // Prefers the stream's own duration in its time base (90000 ticks at 1/30000 is 3 s), then the
    // container's duration in AV_TIME_BASE units.
    if (stream.duration > 0) return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    if (input_->duration > 0) return static_cast<double>(input_->duration) / AV_TIME_BASE;
    return std::numeric_limits<double>::quiet_NaN();
}

// Advances the decoder until decoded_ holds a frame. False at the end of the stream.
bool VideoReader::pullDecodedFrame() {
    return receiveNextFrame(*input_, streamIndex_, *decoder_, *packet_, feed_, *decoded_);
}

std::optional<DecodedVideoFrame> VideoReader::nextFrame() {
    while (pullDecodedFrame()) {
        const AVStream& stream = *input_->streams[streamIndex_];
        const std::int64_t pts = decoded_->best_effort_timestamp;
        // Seconds count from timestamp zero, not from the stream's start time; NaN when the frame
        // has no timestamp.
        const double seconds = pts == AV_NOPTS_VALUE ? std::numeric_limits<double>::quiet_NaN()
                                                     : static_cast<double>(pts) * av_q2d(stream.time_base);
        FramePtr converted = convert(*decoded_);
        // decoded_ is emptied for reuse; the converted copy or reference keeps its own data.
        av_frame_unref(decoded_.get());
        // A frame that fails to convert is dropped, and the loop decodes the next one.
        if (converted) return DecodedVideoFrame(std::move(converted), seconds, format_);
    }
    return std::nullopt;
}

FramePtr VideoReader::convert(const AVFrame& decoded) {
    const AVPixelFormat target = format_ == FramePixelFormat::bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
    FramePtr out = makeFrame();
    if (decoded.format == target) {
        // Same format: the output shares the decoded frame's buffers instead of copying them.
        if (av_frame_ref(out.get(), &decoded) < 0) return nullptr;
        return out;
    }

    const int matrix = swsMatrix(decoded.colorspace, decoded.width, decoded.height);
    const int fullRange = isFullRange(decoded) ? 1 : 0;
    const ScalerKey key{decoded.width, decoded.height, decoded.format, matrix, fullRange};
    if (!scaler_ || !(key == scalerKey_)) {
        scaler_.reset(sws_getContext(
            decoded.width, decoded.height, static_cast<AVPixelFormat>(decoded.format), decoded.width,
            decoded.height, target, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!scaler_) return nullptr;
        const int* coefficients = sws_getCoefficients(matrix);
        // YUV out keeps the source's matrix and range; BGRA out is full-range RGB.
        const int outRange = target == AV_PIX_FMT_BGRA ? 1 : fullRange;
        sws_setColorspaceDetails(scaler_.get(), coefficients, fullRange, coefficients, outRange, 0, 1 << 16,
                                 1 << 16);
        scalerKey_ = key;
    }

    int linesizes[4] = {};
    // Rows are padded to a multiple of 64 pixels. For example, width 1000 becomes 1024, giving
    // BGRA rows of 4096 bytes, or YUV 4:2:0 rows of 1024, 512 and 512 bytes.
    if (av_image_fill_linesizes(linesizes, target, FFALIGN(decoded.width, kPlaneAlignment)) < 0)
        return nullptr;
    // With no base pointer this only computes the total size: for YUV at height 100 that is 1024 ×
    // 100 + 2 × 512 × 50 = 153600 bytes.
    const int size = av_image_fill_pointers(out->data, target, decoded.height, nullptr, linesizes);
    if (size < 0) return nullptr;
    if (!pool_ || poolSize_ != size) {
        av_buffer_pool_uninit(&pool_);
        // The extra 64 bytes leave room to move the start up to the next 64-byte boundary below.
        pool_ = av_buffer_pool_init(static_cast<size_t>(size) + kPlaneAlignment, nullptr);
        poolSize_ = size;
        if (!pool_) return nullptr;
    }
    out->buf[0] = av_buffer_pool_get(pool_);
    if (!out->buf[0]) return nullptr;
    std::uint8_t* base = reinterpret_cast<std::uint8_t*>(
        FFALIGN(reinterpret_cast<std::uintptr_t>(out->buf[0]->data), kPlaneAlignment));
    av_image_fill_pointers(out->data, target, decoded.height, base, linesizes);
    for (int i = 0; i < 4; ++i) out->linesize[i] = linesizes[i];
    out->format = target;
    out->width = decoded.width;
    out->height = decoded.height;
    out->colorspace = decoded.colorspace;
    // YUV output keeps the source range; BGRA output is then marked as full-range RGB.
    out->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (target == AV_PIX_FMT_BGRA) {
        out->colorspace = AVCOL_SPC_RGB;
        out->color_range = AVCOL_RANGE_JPEG;
    }
    if (sws_scale(scaler_.get(), decoded.data, decoded.linesize, 0, decoded.height, out->data,
                  out->linesize) != decoded.height) {
        return nullptr;
    }
    return out;
}

}  // namespace lumaquill
