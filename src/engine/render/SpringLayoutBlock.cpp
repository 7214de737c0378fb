#include "engine/render/SpringLayoutBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/model/BackdropStyle.h"
#include "engine/render/BackdropRecipe.h"

namespace lumaquill::render_detail {

namespace {

// Added to the exact mip level of source sampling (log2 of source texels per output pixel):
// a little softer than plain trilinear so that fine detail (one-pixel text strokes) shown
// smaller does not shimmer as the camera moves.
constexpr float kLodBias = 0.25f;

// The mip level for showing `texels` source texels across `pixels` output pixels.
// No bias at 1:1 or when magnifying, the full bias from a quarter octave of minification on.
float mipLevel(float texels, float pixels) {
    if (!(texels > 0) || !(pixels > 0)) return 0;
    const float exact = std::log2(texels / pixels);
    if (exact <= 0) return 0;
    return exact + kLodBias * std::min(exact / 0.25f, 1.0f);
}

// Trilinear filtering fetches two mip levels and blends them; near a whole level the second
// level's weight is small, yet on a software rasteriser its fetch costs as much as the first
// (which is skipped only when the level is whole). So the level is snapped to the nearest whole
// level in the outer quarters of every octave and blended across the middle half at twice the
// rate: it still changes continuously with the zoom, and about half the zoom range shades with
// one bilinear fetch per pixel ("brilinear" filtering).
float snappedMipLevel(float level) {
    const float whole = std::floor(level);
    return whole + std::clamp((level - whole - 0.25f) * 2.0f, 0.0f, 1.0f);
}

void setRect(float (&slot)[4], float x0, float y0, float x1, float y1) {
    slot[0] = x0;
    slot[1] = y0;
    slot[2] = std::max(x0, x1);
    slot[3] = std::max(y0, y1);
}

void setColor(float (&slot)[4], const RGBColor& c, float w = 1) {
    slot[0] = static_cast<float>(c.red);
    slot[1] = static_cast<float>(c.green);
    slot[2] = static_cast<float>(c.blue);
    slot[3] = w;
}

}  // namespace

CursorGeometry fillLayout(LayoutBlock& b, const SpringUniformsBridge& u, const SpringFrameLayout& l) {
    std::memset(&b, 0, sizeof b);
    const float width = u.outputSize[0];
    const float height = u.outputSize[1];
    const float s = l.scale;
    const PixelRect& w = l.window;
    setRect(b.windowRect, w.x0, w.y0, w.x1, w.y1);
    b.viewport[0] = l.viewportX;
    b.viewport[1] = l.viewportY;
    b.viewport[2] = l.viewportSize;
    // The window maps the viewport affinely, so one mip level serves every pixel of it (set on
    // the source sampler: cheaper than per-pixel level selection, and exact).
    const float sourceWidth = std::max(u.sourceSize[0], 1.0f);
    const float sourceHeight = std::max(u.sourceSize[1], 1.0f);
    b.viewport[3] = snappedMipLevel(std::max(mipLevel(sourceWidth * l.viewportSize, w.width()),
                                             mipLevel(sourceHeight * l.viewportSize, w.height())));

    const float zoom = 1.0f / l.viewportSize;
    const float zoomScale = std::sqrt(zoom);
    const float pointerSize = kPointerSize * s * zoomScale;
    b.frameParams[0] = s;
    b.frameParams[1] = l.cornerRadiusPx;
    b.frameParams[2] = static_cast<float>(l.splitX);
    b.frameParams[3] = pointerSize;

    // Cursor: blur over one frame's exposure (1/60 s) scaled by motionBlur, capped.
    float blurX = 0, blurY = 0;
    if (std::isfinite(u.cursorVel[0]) && std::isfinite(u.cursorVel[1]) && std::isfinite(u.motionBlur) &&
        u.motionBlur > 0) {
        const float exposure = u.motionBlur / 60.0f;
        blurX = u.cursorVel[0] / l.viewportSize * w.width() * exposure;
        blurY = u.cursorVel[1] / l.viewportSize * w.height() * exposure;
        const float length = std::hypot(blurX, blurY);
        const float cap = kTrailCap * s;
        if (length > cap) {
            blurX *= cap / length;
            blurY *= cap / length;
        }
    }
    const float blurLength = std::hypot(blurX, blurY);
    const int taps =
        blurLength < 1.0f ? 1 : std::clamp(static_cast<int>(std::ceil(blurLength / (3.0f * s))) + 1, 3, 12);
    const float pulse = std::isfinite(u.clickPulse) ? std::clamp(u.clickPulse, 0.0f, 1.0f) : 0.0f;
    const float reticleRadius = kReticleRadius * s * zoomScale;
    const float pulseRadius = (kPulseRadius + kPulseGrowth * (1.0f - pulse)) * s * zoomScale;
    b.cursorParams[0] = l.cursorX;
    b.cursorParams[1] = l.cursorY;
    b.cursorParams[2] = blurX;
    b.cursorParams[3] = blurY;
    b.cursorRings[0] = reticleRadius;
    b.cursorRings[1] = pulseRadius;
    b.cursorRings[2] = pulse;
    b.cursorRings[3] = static_cast<float>(taps);

    // Backdrop from the style's swatch colours.
    const int index = std::clamp(u.backdropStyle, 0, 11);
    const BackdropStyle style = allBackdropStyles[static_cast<std::size_t>(index)];
    const auto swatch = swatchColors(style);
    RGBColor colors[3] = {swatch[0], swatch[1], swatch.size() > 2 ? swatch[2] : swatch[1]};
    if (swatch.size() == 2) {
        colors[2] = {0.5 * (swatch[0].red + swatch[1].red), 0.5 * (swatch[0].green + swatch[1].green),
                     0.5 * (swatch[0].blue + swatch[1].blue)};
    }
    const auto luma = [](const RGBColor& c) { return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue; };
    const RGBColor darkest =
        *std::min_element(swatch.begin(), swatch.end(),
                          [&](const RGBColor& a, const RGBColor& c) { return luma(a) < luma(c); });
    const BackdropRecipe& recipe = backdropRecipe(style);
    setColor(b.palette[0], colors[recipe.gradientFrom]);
    setColor(b.palette[1], colors[recipe.gradientTo]);
    setColor(b.palette[2], colors[2]);
    setColor(b.palette[3], darkest);
    const float angle = recipe.gradientAngleDegrees * 3.14159265f / 180.0f;
    b.gradient[0] = std::cos(angle);
    b.gradient[1] = std::sin(angle);
    b.gradient[2] = recipe.gradientSlope;
    b.gradient[3] = 1.0f;
    const float t = std::isfinite(u.time) ? u.time : 0.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& blob = recipe.blobs[i];
        const float phase = static_cast<float>(i) * 2.1f;
        b.blobs[i][0] = blob.x + 0.05f * std::sin(t * 0.21f + phase);
        b.blobs[i][1] = blob.y + 0.04f * std::cos(t * 0.17f + phase * 0.7f);
        b.blobs[i][2] = blob.radius * (1.0f + 0.05f * std::sin(t * 0.13f + phase));
        b.blobs[i][3] = blob.strength;
        setColor(b.blobColors[i], colors[blob.color]);
    }
    b.band[0] = recipe.bandY;
    b.band[1] = recipe.bandAmplitude;
    b.band[2] = recipe.bandFrequency;
    b.band[3] = 0.35f * t;
    setColor(b.bandColor, colors[recipe.bandColor], recipe.bandStrength);
    b.bandShape[0] = recipe.bandHalfWidth;
    b.bandShape[1] = recipe.vignette;
    b.bandShape[2] = snappedMipLevel(std::max(mipLevel(sourceWidth, width), mipLevel(sourceHeight, height)));
    b.shadowParams[0] = kShadowOffset * s;
    b.shadowParams[1] = kShadowSpread * s;
    b.shadowParams[2] = kShadowStrength;
    // Beyond this distance from the window's rectangle the tight contact shadow is below 0.001
    // (a quarter of an 8-bit step): 0.22 exp(-t^2) at t = 2.4 tight spreads past its offset.
    // Farther out only the wide shadow shows, and it comes with the shaded field.
    const float shadowReach =
        2.4f * kContactShadowSpread * b.shadowParams[1] + kContactShadowOffset * b.shadowParams[0];

    // Geometry. The window's opaque inner area is a cross: everything but the rounded corners
    // (squares of the corner radius) and thin strips along the sides (the rim and the
    // antialiased edge), which the edge pass blends over the backdrop. The backdrop covers
    // everything else: with both shadows computed per pixel up to the contact shadow's reach,
    // from the shaded field beyond. A window too small for that shape is drawn by the edge pass
    // alone.
    const float rim = 2.0f * s + 1.0f;
    const float inset = std::max(l.cornerRadiusPx, rim);
    const float mx = 0.5f * (w.x0 + w.x1), my = 0.5f * (w.y0 + w.y1);
    const bool roomy = w.x1 - w.x0 > 2.0f * inset && w.y1 - w.y0 > 2.0f * inset;
    // I: past the corners; T: past the rim; E: the window and its outer antialiasing pixel.
    const PixelRect I =
        roomy ? PixelRect{w.x0 + inset, w.y0 + inset, w.x1 - inset, w.y1 - inset} : PixelRect{mx, my, mx, my};
    const PixelRect T =
        roomy ? PixelRect{w.x0 + rim, w.y0 + rim, w.x1 - rim, w.y1 - rim} : PixelRect{mx, my, mx, my};
    const PixelRect E{w.x0 - 1, w.y0 - 1, w.x1 + 1, w.y1 + 1};
    setRect(b.rects[kWindowRects + 0], I.x0, T.y0, I.x1, T.y1);
    setRect(b.rects[kWindowRects + 1], T.x0, I.y0, I.x0, I.y1);
    setRect(b.rects[kWindowRects + 2], I.x1, I.y0, T.x1, I.y1);
    setRect(b.rects[kEdgeRects + 0], E.x0, E.y0, I.x0, I.y0);
    setRect(b.rects[kEdgeRects + 1], I.x1, E.y0, E.x1, I.y0);
    setRect(b.rects[kEdgeRects + 2], E.x0, I.y1, I.x0, E.y1);
    setRect(b.rects[kEdgeRects + 3], I.x1, I.y1, E.x1, E.y1);
    setRect(b.rects[kEdgeRects + 4], I.x0, E.y0, I.x1, T.y0);
    setRect(b.rects[kEdgeRects + 5], I.x0, T.y1, I.x1, E.y1);
    setRect(b.rects[kEdgeRects + 6], E.x0, I.y0, T.x0, I.y1);
    setRect(b.rects[kEdgeRects + 7], T.x1, I.y0, E.x1, I.y1);
    const float sx0 = std::clamp(w.x0 - shadowReach, 0.0f, T.x0);
    const float sy0 = std::clamp(w.y0 - shadowReach, 0.0f, T.y0);
    const float sx1 = std::clamp(w.x1 + shadowReach, T.x1, width);
    const float sy1 = std::clamp(w.y1 + shadowReach, T.y1, height);
    setRect(b.rects[kBackdropRects + 0], sx0, sy0, sx1, T.y0);
    setRect(b.rects[kBackdropRects + 1], sx0, T.y1, sx1, sy1);
    setRect(b.rects[kBackdropRects + 2], sx0, T.y0, T.x0, T.y1);
    setRect(b.rects[kBackdropRects + 3], T.x1, T.y0, sx1, T.y1);
    setRect(b.rects[kBackdropRects + 4], T.x0, T.y0, I.x0, I.y0);
    setRect(b.rects[kBackdropRects + 5], I.x1, T.y0, T.x1, I.y0);
    setRect(b.rects[kBackdropRects + 6], T.x0, I.y1, I.x0, T.y1);
    setRect(b.rects[kBackdropRects + 7], I.x1, I.y1, T.x1, T.y1);
    setRect(b.rects[kBackdropFarRects + 0], 0, 0, width, sy0);
    setRect(b.rects[kBackdropFarRects + 1], 0, sy1, width, height);
    setRect(b.rects[kBackdropFarRects + 2], 0, sy0, sx0, sy1);
    setRect(b.rects[kBackdropFarRects + 3], sx1, sy0, width, sy1);
    setRect(b.rects[kOriginalRect], 0, 0, width, height);
    const float sx = static_cast<float>(l.splitX);
    const float knob = kKnobReach * s;
    const float line = kDividerReach * s;
    const float cy = 0.5f * height;
    setRect(b.rects[kDividerRects + 0], sx - line, 0, sx + line, cy - knob);
    setRect(b.rects[kDividerRects + 1], sx - knob, cy - knob, sx + knob, cy + knob);
    setRect(b.rects[kDividerRects + 2], sx - line, cy + knob, sx + line, height);

    CursorGeometry cursor;
    const bool onOutput = std::isfinite(l.cursorX) && std::isfinite(l.cursorY);
    const auto overWindow = [&](const PixelRect& r) {
        return onOutput && r.x1 > w.x0 && r.x0 < w.x1 && r.y1 > w.y0 && r.y0 < w.y1;
    };
    // The rings: the pulse up to its widest radius and the reticle, with their outer halos.
    const float ringReach =
        std::max(reticleRadius, (kPulseRadius + kPulseGrowth) * s * zoomScale) + kRingHalo * s;
    const PixelRect rings{l.cursorX - ringReach, l.cursorY - ringReach, l.cursorX + ringReach,
                          l.cursorY + ringReach};
    cursor.ringsVisible = (pulse > kPulseVisible || u.showReticle == 1) && overWindow(rings);
    setRect(b.rects[kCursorRingsRect], rings.x0, rings.y0, rings.x1, rings.y1);
    // The pointer (tip at the cursor, the arrow's extent down and right), its white border,
    // softened trail edges and drop shadow, at every tip along the trail.
    const float soft = taps > 1 ? std::max(1.0f, blurLength / static_cast<float>(taps - 1)) : 1.0f;
    const float margin =
        kPointerBorder * s + soft + kPointerShadowOffset * s + kPointerShadowReach * s + 2.0f;
    const PixelRect pointer{std::min(l.cursorX, l.cursorX - blurX) - margin,
                            std::min(l.cursorY, l.cursorY - blurY) - margin,
                            std::max(l.cursorX, l.cursorX - blurX) + kArrowWidth * pointerSize + margin,
                            std::max(l.cursorY, l.cursorY - blurY) + kArrowHeight * pointerSize + margin};
    cursor.pointerVisible = overWindow(pointer);
    setRect(b.rects[kCursorRect], pointer.x0, pointer.y0, pointer.x1, pointer.y1);
    return cursor;
}

}  // namespace lumaquill::render_detail
