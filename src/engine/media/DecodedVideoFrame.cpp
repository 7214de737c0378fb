/*
 * Turns a decoded FFmpeg frame into the compositor's VideoFrameBuffer, pointing at the frame's own
 * planes and choosing a colour matrix and range from the frame's tags and size.
 */
#include "engine/media/DecodedVideoFrame.h"

#include <utility>

namespace lumaquill {

DecodedVideoFrame::DecodedVideoFrame(FramePtr frame, double presentationTime, FramePixelFormat format)
    : frame_(std::move(frame)), presentationTime_(presentationTime), format_(format) {}

VideoFrameBuffer DecodedVideoFrame::toVideoFrameBuffer() const {
    VideoFrameBuffer buffer;
    buffer.format = format_ == FramePixelFormat::bgra ? VideoPixelFormat::bgra : VideoPixelFormat::yuv420p;
    buffer.width = frame_->width;
    buffer.height = frame_->height;
    // A bgra frame hands over plane 0 only, a yuv420p frame its Y, Cb and Cr planes; the pointers
    // are borrowed, so the buffer must not outlive this frame.
    const int planes = format_ == FramePixelFormat::bgra ? 1 : 3;
    for (int i = 0; i < planes; ++i) {
        buffer.planes[static_cast<std::size_t>(i)] = frame_->data[i];
        buffer.strides[static_cast<std::size_t>(i)] = frame_->linesize[i];
    }
    // Streams tagged BT.601 (or SD streams without a tag) use that matrix; all else BT.709.
    const bool bt601 =
        frame_->colorspace == AVCOL_SPC_BT470BG || frame_->colorspace == AVCOL_SPC_SMPTE170M ||
        (frame_->colorspace == AVCOL_SPC_UNSPECIFIED && frame_->width < 1280 && frame_->height <= 576);
    // For example, an untagged 720x576 frame takes BT.601, an untagged 1280x720 frame takes
    // BT.709, and an untagged 1024x768 frame also takes BT.709 because its height is above 576.
    buffer.matrix = bt601 ? VideoColorMatrix::bt601 : VideoColorMatrix::bt709;
    // Only the JPEG tag means full range; unspecified counts as limited.
    buffer.range = frame_->color_range == AVCOL_RANGE_JPEG ? VideoColorRange::full : VideoColorRange::limited;
    return buffer;
}

}  // namespace lumaquill
