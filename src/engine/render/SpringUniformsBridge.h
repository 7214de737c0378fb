#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/camera/CameraFrameState.h"
#include "engine/model/SpringZoomSettings.h"

namespace lumaquill {

// The per-frame uniform block of the compositing shaders: 80 bytes, little-endian, no padding.
// The GLSL side declares it as `layout(std140) uniform SpringUniforms`, whose std140 offsets are
// exactly the offsets below (every vec2 starts on an 8-byte boundary, scalars on 4).
struct SpringUniformsBridge {
    float outputSize[2] = {0, 0};    // destination width, height in pixels
    float sourceSize[2] = {0, 0};    // source texture width, height in pixels
    float cameraCenter[2] = {0, 0};  // camera centre, normalised source coordinates
    float zoom = 0;                  // camera zoom (1 or more)
    float padding = 0;               // settings windowPadding
    float cursorPos[2] = {0, 0};     // smoothed cursor, normalised source coordinates
    float cursorVel[2] = {0, 0};     // cursor velocity, normalised units per second
    float clickPulse = 0;            // 0..1
    float cornerRadius = 0;          // settings cornerRadius
    float motionBlur = 0;            // settings cursorMotionBlur
    std::int32_t backdropStyle = 0;  // shaderIndex of the backdrop, 0..11
    std::int32_t splitCompare = 0;   // 0 processed, 1 A/B split, 2 unprocessed source
    std::int32_t showReticle = 0;    // 1 or 0
    float time = 0;                  // output time, seconds
    float splitPos = 0.48f;          // divider position, 0..1 of the output width
};

static_assert(sizeof(SpringUniformsBridge) == 80);
static_assert(offsetof(SpringUniformsBridge, outputSize) == 0);
static_assert(offsetof(SpringUniformsBridge, sourceSize) == 8);
static_assert(offsetof(SpringUniformsBridge, cameraCenter) == 16);
static_assert(offsetof(SpringUniformsBridge, zoom) == 24);
static_assert(offsetof(SpringUniformsBridge, padding) == 28);
static_assert(offsetof(SpringUniformsBridge, cursorPos) == 32);
static_assert(offsetof(SpringUniformsBridge, cursorVel) == 40);
static_assert(offsetof(SpringUniformsBridge, clickPulse) == 48);
static_assert(offsetof(SpringUniformsBridge, cornerRadius) == 52);
static_assert(offsetof(SpringUniformsBridge, motionBlur) == 56);
static_assert(offsetof(SpringUniformsBridge, backdropStyle) == 60);
static_assert(offsetof(SpringUniformsBridge, splitCompare) == 64);
static_assert(offsetof(SpringUniformsBridge, showReticle) == 68);
static_assert(offsetof(SpringUniformsBridge, time) == 72);
static_assert(offsetof(SpringUniformsBridge, splitPos) == 76);

// Fills every field for one frame from the target and source pixel sizes, the camera state,
// the settings and the compare mode.
SpringUniformsBridge makeSpringUniforms(int outputWidth, int outputHeight, int sourceWidth, int sourceHeight,
                                        const CameraFrameState& camera, const SpringZoomSettings& settings,
                                        std::int32_t splitCompare);

}  // namespace lumaquill
