/*
 * Builds the per-frame uniform block from the output and source pixel sizes, the camera state, the
 * settings and the compare mode. Each field gets one value, with sizes and settings converted to
 * the block's float type. The backdrop is turned into its shader index.
 */
#include "engine/render/SpringUniformsBridge.h"

#include "engine/model/BackdropStyle.h"

namespace lumaquill {

SpringUniformsBridge makeSpringUniforms(int outputWidth, int outputHeight, int sourceWidth, int sourceHeight,
                                        const CameraFrameState& camera, const SpringZoomSettings& settings,
                                        std::int32_t splitCompare) {
    // Every field is assigned below, so the struct's defaults, including splitPos 0.48, never
    // reach the shader.
    SpringUniformsBridge u;
    u.outputSize[0] = static_cast<float>(outputWidth);
    u.outputSize[1] = static_cast<float>(outputHeight);
    u.sourceSize[0] = static_cast<float>(sourceWidth);
    u.sourceSize[1] = static_cast<float>(sourceHeight);
    u.cameraCenter[0] = camera.centerX;
    u.cameraCenter[1] = camera.centerY;
    u.zoom = camera.zoom;
    u.padding = static_cast<float>(settings.windowPadding);
    u.cursorPos[0] = camera.cursorX;
    u.cursorPos[1] = camera.cursorY;
    u.cursorVel[0] = camera.cursorVelX;
    u.cursorVel[1] = camera.cursorVelY;
    u.clickPulse = camera.clickPulse;
    u.cornerRadius = static_cast<float>(settings.cornerRadius);
    u.motionBlur = static_cast<float>(settings.cursorMotionBlur);
    // The block carries the backdrop's shaderIndex, not the setting itself.
    u.backdropStyle = shaderIndex(settings.backdrop);
    u.splitCompare = splitCompare;
    // The shader reads this flag as an int, so the bool is stored as 1 or 0.
    u.showReticle = settings.showCursorReticle ? 1 : 0;
    u.time = static_cast<float>(camera.time);
    u.splitPos = static_cast<float>(settings.splitPosition);
    return u;
}

}  // namespace lumaquill
