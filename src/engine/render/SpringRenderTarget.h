#pragma once

#include <QImage>
#include <cstdint>
#include <optional>

namespace lumaquill {

// A reusable destination of a fixed size for SpringCompositor::encode, made by
// SpringCompositor::makeRenderTarget; each backend has its own kind. It belongs to the thread that
// made it (the GL backend's framebuffer lives in that thread's context): every call from another
// thread fails and returns false / nothing. Reading back blocks until the frame encoded into it is
// finished.
//
// Typical export loop (one worker thread):
//   auto target = compositor.makeRenderTarget(1920, 1080);
//   for each frame: compositor.encode(*texture, *target, camera, settings, split);
//                   target->readYUV420P(y, ys, u, us, v, vs);   // or readBGRA
class SpringRenderTarget {
public:
    virtual ~SpringRenderTarget() = default;
    SpringRenderTarget(const SpringRenderTarget&) = delete;
    SpringRenderTarget& operator=(const SpringRenderTarget&) = delete;

    // Size in pixels.
    int width() const { return width_; }
    int height() const { return height_; }

    // The frame as 32-bit pixels in memory order B, G, R, A (premultiplied; alpha is 255),
    // top row first, `stride` bytes apart (at least 4 x width). `dst` holds stride x height bytes.
    virtual bool readBGRA(std::uint8_t* dst, int stride) const = 0;

    // The frame as planar YUV 4:2:0, BT.709 matrix, limited range (Y 16..235, U/V 16..240),
    // chroma averaged over each 2x2 block; ready for libx264 (AV_PIX_FMT_YUV420P). Y has
    // width x height samples, U and V ceil(width/2) x ceil(height/2), rows `*Stride` bytes apart
    // (at least the row's sample count).
    virtual bool readYUV420P(std::uint8_t* y, int yStride, std::uint8_t* u, int uStride, std::uint8_t* v,
                             int vStride) const = 0;

    // The frame as a QImage, Format_ARGB32_Premultiplied (memory B, G, R, A on little-endian).
    std::optional<QImage> toImage() const;

protected:
    SpringRenderTarget(int width, int height) : width_(width), height_(height) {}

private:
    int width_;
    int height_;
};

}  // namespace lumaquill
