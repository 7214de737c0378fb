#include "engine/media/VideoFrameGenerator.h"

#include <QTransform>
#include <cmath>
#include <limits>

#include "engine/media/FrameRotation.h"
#include "engine/media/MediaError.h"

extern "C" {
#include <libavutil/display.h>
}

namespace lumaquill {

namespace {

// Without an index to tell where key frames lie, requests further ahead than this seek instead of
// decoding every frame in between.
constexpr double kUnindexedSeekDistance = 3.0;

double durationOf(const AVFormatContext& input) {
    return input.duration > 0 ? static_cast<double>(input.duration) / AV_TIME_BASE
                              : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

double VideoFrameGenerator::containerDuration(const std::filesystem::path& file) {
    return durationOf(*openInput(file));
}

VideoFrameGenerator::VideoFrameGenerator(const std::filesystem::path& file, double tolerance)
    : tolerance_(tolerance), input_(openInput(file)) {
    duration_ = durationOf(*input_);
    streamIndex_ = firstStreamOfType(*input_, AVMEDIA_TYPE_VIDEO);
    if (streamIndex_ < 0) throw MediaError(AVERROR_STREAM_NOT_FOUND);
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex_) input_->streams[i]->discard = AVDISCARD_ALL;
    }
    stream_ = input_->streams[streamIndex_];
    startPts_ = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    rotation_ = uprightRotation(*stream_);
    decoder_ = openDecoder(*stream_, 0);
    packet_ = makePacket();
}

VideoFrameGenerator::~VideoFrameGenerator() = default;

double VideoFrameGenerator::frameTime(const AVFrame& frame) {
    const std::int64_t pts = frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
        // A frame without a time follows the previous one by the nominal frame interval.
        const AVRational rate =
            stream_->avg_frame_rate.num > 0 ? stream_->avg_frame_rate : stream_->r_frame_rate;
        lastFrameTime_ += rate.num > 0 ? av_q2d(av_inv_q(rate)) : 0.0;
    } else {
        lastFrameTime_ =
            (static_cast<double>(pts) - static_cast<double>(startPts_)) * av_q2d(stream_->time_base);
    }
    return lastFrameTime_;
}

// The next decoded frame in presentation order, or nothing at the end of the stream. Undecodable
// packets and frames are skipped; a read error ends the stream after what was decoded.
FramePtr VideoFrameGenerator::decodeNext() {
    FramePtr frame = makeFrame();
    if (!receiveNextFrame(*input_, streamIndex_, *decoder_, *packet_, feed_, *frame)) return nullptr;
    return frame;
}

bool VideoFrameGenerator::keyFrameBetween(double from, double to) const {
    const double base = av_q2d(stream_->time_base);
    const auto pts = [&](double seconds) { return timestampAfter(startPts_, std::floor(seconds / base)); };
    const int index = av_index_search_timestamp(stream_, pts(to), AVSEEK_FLAG_BACKWARD);
    if (index < 0) return to - from > kUnindexedSeekDistance;
    const AVIndexEntry* entry = avformat_index_get_entry(stream_, index);
    return entry && entry->timestamp > pts(from);
}

void VideoFrameGenerator::seek(double t) {
    const double base = av_q2d(stream_->time_base);
    const std::int64_t target = timestampAfter(startPts_, std::round(std::max(t, 0.0) / base));
    if (av_seek_frame(input_.get(), streamIndex_, target, AVSEEK_FLAG_BACKWARD) < 0) {
        // Some demuxers cannot seek to an arbitrary time; the start always works for them.
        checkAv(av_seek_frame(input_.get(), streamIndex_, startPts_, AVSEEK_FLAG_BACKWARD));
    }
    avcodec_flush_buffers(decoder_.get());
    av_packet_unref(packet_.get());
    feed_ = {};
    decoderEnded_ = false;
    current_ = Held{};
    pending_ = Held{};
}

QImage VideoFrameGenerator::copyImage(double t) {
    std::lock_guard lock(mutex_);
    if (!std::isfinite(t)) t = 0;
    const double low = t - tolerance_;
    const double high = t + tolerance_;

    if (current_ && current_.time >= low && current_.time <= high) return picture(current_);
    if (current_ && current_.time < low) {
        // The next frame is already known to lie past the window, or there is none: the frame in
        // hand is the last one before it.
        if ((pending_ && pending_.time > high) || (!pending_ && decoderEnded_)) return picture(current_);
    }

    bool mustSeek = current_ && current_.time > high;
    if (!mustSeek) {
        const double position = pending_ ? pending_.time : current_ ? current_.time : 0.0;
        mustSeek = keyFrameBetween(position, t);
    }
    if (mustSeek) seek(t);

    // From here current_ is empty or lies before the window.
    for (;;) {
        Held next;
        if (pending_) {
            next = std::move(pending_);
            pending_ = Held{};
        } else {
            FramePtr frame = decoderEnded_ ? nullptr : decodeNext();
            if (!frame) {
                decoderEnded_ = true;
                break;
            }
            const double time = frameTime(*frame);
            next = Held{std::move(frame), time, ++decodedCount_};
        }
        if (next.time < low) {
            current_ = std::move(next);
            continue;
        }
        if (next.time > high && current_) {
            pending_ = std::move(next);
            break;
        }
        current_ = std::move(next);  // within the window, or the first frame there is
        break;
    }
    if (!current_) throw MediaError(AVERROR_EOF);
    return picture(current_);
}

QImage VideoFrameGenerator::picture(const Held& held) {
    if (held.serial == convertedSerial_) return converted_;
    const AVFrame& frame = *held.frame;

    const int matrix = swsMatrix(frame.colorspace, frame.width, frame.height);
    const int fullRange = isFullRange(frame) ? 1 : 0;
    const ScalerKey key{frame.width, frame.height, frame.format, matrix, fullRange};
    if (!scaler_ || !(key == scalerKey_)) {
        scaler_.reset(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                     frame.width, frame.height, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!scaler_) throw MediaError(AVERROR(EINVAL));
        const int* coefficients = sws_getCoefficients(matrix);
        sws_setColorspaceDetails(scaler_.get(), coefficients, fullRange, coefficients, 1, 0, 1 << 16,
                                 1 << 16);
        scalerKey_ = key;
    }

    // BGRA in memory is QImage's ARGB32 on a little-endian machine; swscale writes straight into it.
    QImage image(frame.width, frame.height, QImage::Format_ARGB32);
    if (image.isNull()) throw MediaError(AVERROR(ENOMEM));
    std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) !=
        frame.height) {
        throw MediaError(AVERROR(EINVAL));
    }
    if (rotation_ != 0) image = image.transformed(QTransform().rotate(rotation_));

    converted_ = image;
    convertedSerial_ = held.serial;
    return image;
}

}  // namespace lumaquill
