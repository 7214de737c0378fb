#pragma once

#include <cstdint>

#include "engine/media/FFmpegHandles.h"
#include "engine/render/VideoFrameBuffer.h"

namespace lumaquill {

// Pixel layouts the video reader hands out.
enum class FramePixelFormat {
    bgra,     // one plane, 4 bytes per pixel: B, G, R, A (alpha 255), sRGB values
    yuv420p,  // three planes Y, Cb, Cr; chroma at half width and height; matrix and range as tagged
};

// One decoded picture of a video stream with its presentation time. Owns its pixels (reference
// counted FFmpeg buffers, so moving a frame never copies pixels).
class DecodedVideoFrame {
public:
    DecodedVideoFrame(FramePtr frame, double presentationTime, FramePixelFormat format);

    // Seconds on the stream's own clock (not shifted to start at zero); NaN when the stream
    // gives this frame no time.
    double presentationTime() const { return presentationTime_; }
    FramePixelFormat format() const { return format_; }
    int width() const { return frame_->width; }
    int height() const { return frame_->height; }
    const std::uint8_t* data(int plane) const { return frame_->data[plane]; }
    int stride(int plane) const { return frame_->linesize[plane]; }

    // For yuv420p frames: the matrix and range of the planes as the stream tags them.
    AVColorSpace colorSpace() const { return frame_->colorspace; }
    bool fullRange() const { return frame_->color_range == AVCOL_RANGE_JPEG; }

    const AVFrame& avFrame() const { return *frame_; }

    // The frame as the compositor takes it; borrows this frame's pixels.
    VideoFrameBuffer toVideoFrameBuffer() const;

private:
    FramePtr frame_;
    double presentationTime_;
    FramePixelFormat format_;
};

}  // namespace lumaquill
