#pragma once

#include "engine/render/SpringUniformsBridge.h"

namespace lumaquill {

// A rectangle in output pixels, origin at the top-left corner, y downward.
struct PixelRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Where the parts of one processed frame land on the output, derived from its uniform block.
// The compositor computes it once per frame on the CPU; the preview can use it to map points.
//
// Units, chosen so a frame looks the same at 1080p and at 4K:
//  - `padding` is a fraction of the output's shorter side, kept free on every side of the
//    window (0.095 at 1920x1080 = 102.6 px margin; at 3840x2160 = 205.2 px). Clamped to 0..0.45.
//  - `cornerRadius` is in pixels of a 1080-pixel reference: the radius on the output is
//    cornerRadius x min(width, height) / 1080 (20 -> 20 px at 1080p, 40 px at 2160p), at most
//    half the window's shorter side.
//  - The window keeps the source's aspect ratio: it is the largest rectangle of that aspect that
//    fits inside the padded area, centred (letterboxed on the backdrop when aspects differ).
//  - The camera viewport is the source region of half-size 0.5 / zoom around the camera centre
//    (zoom below 1 counts as 1); the centre is clamped so the viewport stays inside the source.
struct SpringFrameLayout {
    float scale = 1;           // min(output width, height) / 1080: size of one reference pixel
    PixelRect window;          // the rounded window on the output
    float cornerRadiusPx = 0;  // corner radius on the output, pixels
    float viewportX = 0;       // top-left of the camera viewport, normalised source coordinates
    float viewportY = 0;
    float viewportSize = 1;  // viewport width = height in normalised units = 1 / zoom
    float cursorX = 0;       // smoothed cursor on the output, pixels
    float cursorY = 0;
    int splitX = 0;  // first output column of the processed side in split mode

    // A normalised source point mapped through the camera onto the output, in pixels.
    float mapX(float sourceX) const;
    float mapY(float sourceY) const;
};

SpringFrameLayout makeSpringFrameLayout(const SpringUniformsBridge& uniforms);

}  // namespace lumaquill
