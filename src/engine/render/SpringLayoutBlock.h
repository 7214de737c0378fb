#pragma once

// Internal to the render library: the per-frame geometry and look of a processed frame, derived
// on the CPU from the uniform block and shared by both compositor backends.

#include "engine/render/SpringFrameLayout.h"
#include "engine/render/SpringShading.h"
#include "engine/render/SpringUniformsBridge.h"

namespace lumaquill::render_detail {

// The `SpringLayout` uniform block (std140: every member a vec4), derived on the CPU once per frame.
struct LayoutBlock {
    float windowRect[4];
    float viewport[4];
    float frameParams[4];
    float cursorParams[4];
    float cursorRings[4];
    float palette[4][4];
    float gradient[4];
    float blobs[3][4];
    float blobColors[3][4];
    float band[4];
    float bandColor[4];
    float bandShape[4];
    float shadowParams[4];
    float fieldParams[4];
    float rects[kRectCount][4];
};
static_assert(sizeof(LayoutBlock) == 50 * 16);

// Texels of the backdrop field across the output's shorter side (never more than one texel per
// output pixel).
inline constexpr float kFieldTexelsAcross = 135.0f;

// Which cursor passes have something to draw.
struct CursorGeometry {
    bool ringsVisible = false;
    bool pointerVisible = false;
};

// Fills the layout block (all but fieldParams, which depend on the backdrop field's size);
// returns which cursor passes have something to draw.
CursorGeometry fillLayout(LayoutBlock& b, const SpringUniformsBridge& u, const SpringFrameLayout& l);

}  // namespace lumaquill::render_detail
