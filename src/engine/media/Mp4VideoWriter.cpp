/*
 * Sets up one FFmpeg encoder and muxer in the constructor, turns each caller frame into packets,
 * and completes the file in finish(). Frames enter through writeYuv420p or writeBgra, which copy
 * into one reused frame, or through writeFrame with a caller-filled frame. Each frame passes
 * checkIndex, then submit, which sends it through the GIF palette filter, into a hardware surface,
 * or straight to encode, where every ready packet is written. The shared flags failed_ and
 * finished_ block all later writes once any step throws or finish() completes. The container is
 * written at file_'s path and reaches the output only through commit() at the end of finish().
 */
#include "engine/media/Mp4VideoWriter.h"

#include <stdexcept>
#include <string_view>

#include "engine/media/MediaError.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
}

namespace lumaquill {

Mp4VideoWriter::Mp4VideoWriter(const std::filesystem::path& output, int width, int height, int fps,
                               const VideoEncoding& encoding,
                               const std::optional<std::vector<EncoderCandidate>>& candidates)
    : width_(width), height_(height), fps_(fps), encoding_(encoding) {
    // 4:2:0 chroma is half the width and height, so odd sizes are refused before anything is
    // created; 1921 x 1080 throws here.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
        throw std::invalid_argument("4:2:0 output needs an even, positive width and height");
    }
    if (fps <= 0) throw std::invalid_argument("frame rate must be positive");

    prepareLibrary();
    // FFmpeg writes to the temporary path from file_, never to the output itself.
    file_.emplace(output);
    const std::string url = fileUrl(file_->path());

    AVFormatContext* rawOutput = nullptr;
    checkAv(avformat_alloc_output_context2(&rawOutput, nullptr, exportContainerName(encoding.format),
                                           url.c_str()));
    output_.reset(rawOutput);

    // Must be known before the encoder opens, so codec headers go once into the container header
    // rather than into each key frame.
    const bool globalHeader = (output_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    try {
        encoder_ =
            openVideoEncoder(encoding, width, height, fps, globalHeader,
                             candidates ? *candidates : encoderCandidates(encoding, softwareEncoderForced()));
    } catch (const MediaError& error) {
        // A missing encoder passes through unchanged, so callers can tell it apart from an encoder
        // that refused its settings.
        if (error.code() == AVERROR_ENCODER_NOT_FOUND) throw;
        throw Mp4WriterSetupError(Mp4WriterSetupError::Step::videoInput, error.code());
    }
    if (encoding.format == ExportFormat::gif) {
        palette_ = std::make_unique<GifPaletteFilter>(width, height, fps, softwareCodecSettings(encoding));
    }

    stream_ = avformat_new_stream(output_.get(), nullptr);
    if (!stream_) throw MediaError(AVERROR(ENOMEM));
    checkAv(avcodec_parameters_from_context(stream_->codecpar, encoder_.context.get()));
    // Apple's players take H.265 in MP4 only under this tag.
    if (encoding.format == ExportFormat::hevc) stream_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    // avformat_write_header may replace this time base, which is why encode() rescales every
    // packet.
    stream_->time_base = encoder_.context->time_base;
    stream_->avg_frame_rate = encoder_.context->framerate;

    checkAv(avio_open(&output_->pb, url.c_str(), AVIO_FLAG_WRITE));
    Dictionary muxOptions;
    // faststart applies only to the MP4 container; other containers get no such option.
    if (std::string_view(exportContainerName(encoding.format)) == "mp4")
        muxOptions.set("movflags", "+faststart");
    if (encoding.format == ExportFormat::webp) muxOptions.set("loop", "0");
    // A header failure is reported as Step::start so callers can tell it from an encoder failure.
    if (const int status = avformat_write_header(output_.get(), muxOptions.address()); status < 0) {
        throw Mp4WriterSetupError(Mp4WriterSetupError::Step::start, status);
    }

    // One packet is reused by every encode() call.
    packet_ = makePacket();
}

Mp4VideoWriter::~Mp4VideoWriter() = default;

std::string Mp4VideoWriter::x264Parameters(int width, int height) {
    // The product is taken in 64 bits; 3840 x 2400 = 9,216,000 exceeds 4,096,000 and gets the
    // large-frame options, while 1920 x 1080 = 2,073,600 gets none.
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    return pixels > kLargeFramePixels ? kLargeFrameParameters : "";
}

FramePtr Mp4VideoWriter::allocateFrame() const {
    FramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width_;
    frame->height = height_;
    checkAv(av_frame_get_buffer(frame.get(), 0));
    return frame;
}

// The frame the copying write calls fill, made on first use.
AVFrame& Mp4VideoWriter::copyFrame() {
    if (!frame_) frame_ = allocateFrame();
    // The encoder may still reference the previous frame's buffers; this gives the frame unshared
    // buffers before they are overwritten.
    checkAv(av_frame_make_writable(frame_.get()));
    return *frame_;
}

void Mp4VideoWriter::writeFrame(AVFrame& frame, std::int64_t frameIndex) {
    checkIndex(frameIndex);
    if (frame.width != width_ || frame.height != height_ || frame.format != AV_PIX_FMT_YUV420P) {
        throw std::invalid_argument("the frame does not match the writer's size and format");
    }
    // In the 1/fps time base the index is the time: index 90 at 30 fps is shown at 3 s.
    frame.pts = frameIndex;
    submit(frame);
    // lastIndex_ and the count change only after submit succeeds.
    lastIndex_ = frameIndex;
    ++framesWritten_;
}

void Mp4VideoWriter::checkIndex(std::int64_t frameIndex) const {
    if (finished_ || failed_) throw std::logic_error("the writer has already finished or failed");
    // lastIndex_ starts at -1, so the first index must be 0 or more; a repeated index is refused.
    if (frameIndex <= lastIndex_) throw std::invalid_argument("frame indices must increase");
}

void Mp4VideoWriter::writeYuv420p(const YuvPlanes& planes, std::int64_t frameIndex) {
    // Checked before copying, so a bad index throws before the shared frame is overwritten.
    checkIndex(frameIndex);
    AVFrame& frame = copyFrame();
    const std::uint8_t* source[4] = {planes.y, planes.u, planes.v, nullptr};
    const int strides[4] = {planes.yStride, planes.uStride, planes.vStride, 0};
    av_image_copy(frame.data, frame.linesize, source, strides, AV_PIX_FMT_YUV420P, width_, height_);
    writeFrame(frame, frameIndex);
}

void Mp4VideoWriter::writeBgra(const std::uint8_t* pixels, int stride, std::int64_t frameIndex) {
    checkIndex(frameIndex);
    // Built on first use and kept; it changes only the pixel format, not the size.
    if (!bgraConverter_) {
        bgraConverter_.reset(sws_getContext(width_, height_, AV_PIX_FMT_BGRA, width_, height_,
                                            AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr,
                                            nullptr, nullptr));
        if (!bgraConverter_) throw MediaError(AVERROR(ENOMEM));
        // RGB in: full range. YUV out: BT.709 matrix, limited range.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // In sws_setColorspaceDetails, 1 marks full-range input, 0 limited-range output, and 0, 1
        // << 16, 1 << 16 are neutral brightness, contrast and saturation in 16.16 fixed point.
        checkAv(sws_setColorspaceDetails(bgraConverter_.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16));
    }
    AVFrame& frame = copyFrame();
    const std::uint8_t* source[4] = {pixels, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(bgraConverter_.get(), source, strides, 0, height_, frame.data, frame.linesize);
    writeFrame(frame, frameIndex);
}

// Hands one frame to the encoder: through the palette for a GIF, into a device surface for VAAPI.
void Mp4VideoWriter::submit(AVFrame& frame) {
    try {
        if (palette_) {
            // The filter can hold frames, so every frame it has ready is pulled and encoded,
            // possibly none.
            palette_->push(frame);
            while (FramePtr mapped = palette_->pull()) encode(mapped.get());
            return;
        }
        // The encoder takes device surfaces, so the picture is converted to NV12 in memory and
        // then uploaded.
        if (encoder_.hardwareFrames) {
            if (!nv12Converter_) {
                nv12Converter_.reset(sws_getContext(width_, height_, AV_PIX_FMT_YUV420P, width_, height_,
                                                    AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr, nullptr));
                if (!nv12Converter_) throw MediaError(AVERROR(ENOMEM));
                nv12Frame_ = makeFrame();
                nv12Frame_->format = AV_PIX_FMT_NV12;
                nv12Frame_->width = width_;
                nv12Frame_->height = height_;
                checkAv(av_frame_get_buffer(nv12Frame_.get(), 0));
            }
            checkAv(av_frame_make_writable(nv12Frame_.get()));
            sws_scale(nv12Converter_.get(), frame.data, frame.linesize, 0, height_, nv12Frame_->data,
                      nv12Frame_->linesize);
            FramePtr surface = makeFrame();
            checkAv(av_hwframe_get_buffer(encoder_.hardwareFrames.get(), surface.get(), 0));
            checkAv(av_hwframe_transfer_data(surface.get(), nv12Frame_.get(), 0));
            // The uploaded surface carries the caller's frame time to the encoder.
            surface->pts = frame.pts;
            encode(surface.get());
            return;
        }
    } catch (...) {
        // Any failure here marks the writer failed, so later writes and finish() throw
        // logic_error.
        failed_ = true;
        throw;
    }
    // Outside the try because encode marks failure itself.
    encode(&frame);
}

// Sends one frame (or the end of input when frame is null) and writes every packet that is ready.
void Mp4VideoWriter::encode(AVFrame* frame) {
    try {
        // A null frame puts the encoder into draining, after which it returns its held packets.
        checkAv(avcodec_send_frame(encoder_.context.get(), frame));
        for (;;) {
            const int status = avcodec_receive_packet(encoder_.context.get(), packet_.get());
            // EAGAIN means it needs more input and EOF that draining is complete; neither is an
            // error.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
            checkAv(status);
            // A zero duration is set to one frame (1/fps) so each packet has a length.
            if (packet_->duration == 0) packet_->duration = 1;
            av_packet_rescale_ts(packet_.get(), encoder_.context->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            checkAv(av_interleaved_write_frame(output_.get(), packet_.get()));
        }
    } catch (...) {
        failed_ = true;
        // Releases any packet data left after a failed write.
        av_packet_unref(packet_.get());
        throw;
    }
}

void Mp4VideoWriter::finish() {
    if (finished_ || failed_) throw std::logic_error("the writer has already finished or failed");
    if (palette_) {
        try {
            // Ending the palette filter releases the frames it held, which are encoded before the
            // encoder is flushed.
            palette_->end();
            while (FramePtr mapped = palette_->pull()) encode(mapped.get());
        } catch (...) {
            failed_ = true;
            throw;
        }
    }
    encode(nullptr);
    try {
        checkAv(av_write_trailer(output_.get()));
        checkAv(avio_closep(&output_->pb));
    } catch (...) {
        failed_ = true;
        throw;
    }
    // The file is moved over the output only after its trailer is written and it is closed;
    // finished_ is set only after the move succeeds.
    file_->commit();
    finished_ = true;
}

}  // namespace lumaquill
