/*
 * Turns a frame's uniform block into output-pixel geometry: the window that fits the source aspect
 * inside the padding, its corner radius, the camera viewport, the cursor on the output and the
 * split column. Non-finite inputs fall back to neutral values through finiteOr.
 */
#include "engine/render/SpringFrameLayout.h"

#include <algorithm>
#include <cmath>

namespace lumaquill {

namespace {

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

float SpringFrameLayout::mapX(float sourceX) const {
    // Example: viewportX 0.25, viewportSize 0.5, window x0 100 and width 800 map sourceX 0.5 to
    // 100 + 0.25 / 0.5 × 800 = 500. Points outside the viewport land outside the window.
    return window.x0 + (sourceX - viewportX) / viewportSize * window.width();
}

float SpringFrameLayout::mapY(float sourceY) const {
    return window.y0 + (sourceY - viewportY) / viewportSize * window.height();
}

SpringFrameLayout makeSpringFrameLayout(const SpringUniformsBridge& u) {
    SpringFrameLayout layout;
    // The floor of 1 keeps the divisions below defined for zero or negative sizes.
    const float width = std::max(u.outputSize[0], 1.0f);
    const float height = std::max(u.outputSize[1], 1.0f);
    const float shorter = std::min(width, height);
    layout.scale = shorter / 1080.0f;

    const float margin = std::clamp(finiteOr(u.padding, 0.0f), 0.0f, 0.45f) * shorter;
    const float availableWidth = std::max(width - 2 * margin, 1.0f);
    const float availableHeight = std::max(height - 2 * margin, 1.0f);
    float aspect = availableWidth / availableHeight;
    // With no source size, the aspect is that of the padded area, so the window fills it.
    if (u.sourceSize[0] > 0 && u.sourceSize[1] > 0) aspect = u.sourceSize[0] / u.sourceSize[1];
    float windowWidth = availableWidth;
    float windowHeight = availableWidth / aspect;
    // Example: 16:9 source in a 1714.8 × 874.8 area gives height 964.6, too tall, so it becomes
    // 874.8 × 1555.2.
    if (windowHeight > availableHeight) {
        windowHeight = availableHeight;
        windowWidth = availableHeight * aspect;
    }
    layout.window.x0 = 0.5f * (width - windowWidth);
    layout.window.y0 = 0.5f * (height - windowHeight);
    layout.window.x1 = layout.window.x0 + windowWidth;
    layout.window.y1 = layout.window.y0 + windowHeight;
    // Capped at half the shorter side so opposite corners never overlap.
    layout.cornerRadiusPx = std::clamp(finiteOr(u.cornerRadius, 0.0f) * layout.scale, 0.0f,
                                       0.5f * std::min(windowWidth, windowHeight));

    const float zoom = std::max(finiteOr(u.zoom, 1.0f), 1.0f);
    layout.viewportSize = 1.0f / zoom;
    const float half = 0.5f * layout.viewportSize;
    // Example: zoom 2 gives half 0.25; centre 0.9 clamps to 0.75, so viewportX 0.5 and the
    // viewport spans 0.5 to 1.
    layout.viewportX = std::clamp(finiteOr(u.cameraCenter[0], 0.5f), half, 1.0f - half) - half;
    layout.viewportY = std::clamp(finiteOr(u.cameraCenter[1], 0.5f), half, 1.0f - half) - half;

    layout.cursorX = layout.mapX(finiteOr(u.cursorPos[0], 0.5f));
    layout.cursorY = layout.mapY(finiteOr(u.cursorPos[1], 0.5f));
    // Rounded to a whole column: 0.5 at width 1920 gives 960.
    layout.splitX = static_cast<int>(std::lround(std::clamp(finiteOr(u.splitPos, 0.5f), 0.0f, 1.0f) * width));
    return layout;
}

}  // namespace lumaquill
