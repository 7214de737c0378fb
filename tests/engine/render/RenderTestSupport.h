#pragma once

#include <QColor>
#include <QImage>
#include <cmath>
#include <memory>

#include "engine/camera/CameraFrameState.h"
#include "engine/render/GlSpringCompositor.h"
#include "engine/render/SpringCompositor.h"
#include "engine/render/SpringCompositorFactory.h"

namespace lumaquill::test {

// One compositor for the whole test program: building the programs on llvmpipe takes a moment.
// It is the compositor the program would choose (LUMAQUILL_RENDERER=gpu or =cpu picks one), so
// the suite runs on either.
inline SpringCompositor& sharedCompositor() {
    static const std::shared_ptr<SpringCompositor> compositor = makeSpringCompositor();
    return *compositor;
}

// The GL compositor whatever the environment says (for what only it has: the shader programs).
inline SpringCompositor& sharedGpuCompositor() {
    if (sharedCompositor().backend() == RenderBackend::gpu) return sharedCompositor();
    static GlSpringCompositor compositor;
    return compositor;
}

// Largest difference of any channel between two colours, 0..255.
inline int channelDistance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// A deterministic pseudo-random opaque picture.
inline QImage noiseImage(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_RGB32);
    unsigned state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgb(int(state >> 24), int((state >> 16) & 255), int((state >> 8) & 255)));
        }
    }
    return image;
}

inline QImage solidImage(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A camera state with every member given.
inline CameraFrameState camera(float zoom, float cx, float cy, float cursorX, float cursorY, float velX,
                               float velY, float pulse, double time) {
    CameraFrameState c;
    c.time = time;
    c.zoom = zoom;
    c.centerX = cx;
    c.centerY = cy;
    c.cursorX = cursorX;
    c.cursorY = cursorY;
    c.cursorVelX = velX;
    c.cursorVelY = velY;
    c.clickPulse = pulse;
    return c;
}

}  // namespace lumaquill::test
