#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace lumaquill {

class SpringCompositor;

// A reusable destination of a fixed size for SpringCompositor::encode, made by
// SpringCompositor::makeRenderTarget. It belongs to the thread that made it (its framebuffer
// lives in that thread's GL context): every call from another thread fails and returns false /
// nothing. Reading back blocks until the frame encoded into it is finished.
//
// Typical export loop (one worker thread):
//   auto target = compositor.makeRenderTarget(1920, 1080);
//   for each frame: compositor.encode(*texture, *target, camera, settings, split);
//                   target->readYUV420P(y, ys, u, us, v, vs);   // or readBGRA
class SpringRenderTarget {
public:
    ~SpringRenderTarget();
    SpringRenderTarget(const SpringRenderTarget&) = delete;
    SpringRenderTarget& operator=(const SpringRenderTarget&) = delete;

    int width() const;
    int height() const;

    // The frame as 32-bit pixels in memory order B, G, R, A (premultiplied; alpha is 255),
    // top row first, `stride` bytes apart (at least 4 x width). `dst` holds stride x height bytes.
    bool readBGRA(std::uint8_t* dst, int stride) const;

    // The frame converted on the GPU to planar YUV 4:2:0, BT.709 matrix, limited range
    // (Y 16..235, U/V 16..240), chroma averaged over each 2x2 block; ready for libx264
    // (AV_PIX_FMT_YUV420P). Y has width x height samples, U and V ceil(width/2) x ceil(height/2),
    // rows `*Stride` bytes apart (at least the row's sample count).
    bool readYUV420P(std::uint8_t* y, int yStride, std::uint8_t* u, int uStride, std::uint8_t* v,
                     int vStride) const;

    // The frame as a QImage, Format_ARGB32_Premultiplied (memory B, G, R, A on little-endian).
    std::optional<QImage> toImage() const;

    struct Impl;

private:
    explicit SpringRenderTarget(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;

    friend class SpringCompositor;
};

}  // namespace lumaquill
