#pragma once

// Internal to the render library: the numbers both compositor backends draw with, defined once.
// The CPU backend and the per-frame layout read them here; the GL backend's shaders get every one
// as a #define of the same name in upper case with an LQ_ prefix (kPointerBorder is
// LQ_POINTER_BORDER), through shaderPrelude().
//
// Units: lengths are reference pixels (one is min(output width, height) / 1080 output pixels),
// or the fraction of another length where said; colours are sRGB 0..1; alphas are coverages 0..1.

#include <array>
#include <string>

namespace lumaquill::render_detail {

// The passes of the compositing program (LQ_PASS_BACKDROP ... LQ_PASS_CURSOR_RINGS).
enum class Pass {
    backdrop = 1,
    window,
    windowEdge,
    cursor,
    original,
    divider,
    backdropField,
    backdropFar,
    cursorRings
};
inline constexpr int kPassCount = 9;

// Rectangle slots of the layout block per pass, and how many of them (LQ_RECTS_BACKDROP ...,
// LQ_RECT_COUNT).
inline constexpr int kBackdropRects = 0;  // 8
inline constexpr int kWindowRects = 8;    // 3
inline constexpr int kEdgeRects = 11;     // 8
inline constexpr int kCursorRect = 19;
inline constexpr int kOriginalRect = 20;
inline constexpr int kDividerRects = 21;      // 3
inline constexpr int kBackdropFarRects = 24;  // 4
inline constexpr int kCursorRingsRect = 28;
inline constexpr int kRectCount = 29;

struct ShadingColor {
    float red, green, blue;
};

struct ShadingPoint {
    float x, y;
};

// The pointer: an arrow with a white border and a soft drop shadow; its motion trail is a row of
// fading, softened copies back along the frame's motion.
inline constexpr float kPointerSize = 24;  // its height at zoom 1 (it grows with sqrt(zoom))
// Its outline, tip at the origin, one unit tall (LQ_ARROW; LQ_ARROW_POINTS).
inline constexpr std::array<ShadingPoint, 7> kArrow = {{{0.0f, 0.0f},
                                                        {0.0f, 0.80f},
                                                        {0.19f, 0.635f},
                                                        {0.325f, 0.93f},
                                                        {0.445f, 0.875f},
                                                        {0.31f, 0.59f},
                                                        {0.56f, 0.59f}}};
inline constexpr float kArrowWidth = 0.56f;  // the outline's extent, of the size
inline constexpr float kArrowHeight = 0.93f;
inline constexpr float kPointerBorder = 1.35f;  // white border outside the outline
inline constexpr ShadingColor kPointerInk{0.02f, 0.02f, 0.02f};
inline constexpr ShadingColor kPointerBorderColor{1.0f, 1.0f, 1.0f};
inline constexpr float kPointerShadowOffset = 1.6f;  // downward
inline constexpr float kPointerShadowSpread = 2.6f;
inline constexpr float kPointerShadowAlpha = 0.35f;
inline constexpr float kPointerShadowReach = 6.2f;  // beyond it the shadow is below 0.001
inline constexpr float kTrailFade = 0.75f;          // weight lost from the first copy to the last
inline constexpr float kTrailAlpha = 0.8f;          // of the whole trail
inline constexpr float kTrailCap = 90;              // longest trail

// The rings around the cursor: the click pulse (a filled disc with a ring that closes in as the
// pulse fades) and the reticle (a white line on a dark halo).
inline constexpr float kPulseVisible = 0.001f;  // pulses below this draw nothing
inline constexpr float kPulseRadius = 12;       // at the full pulse
inline constexpr float kPulseGrowth = 34;       // added as the pulse fades to 0
inline constexpr float kPulseFillAlpha = 0.16f;
inline constexpr float kPulseRingWidth = 0.6f;        // half width at pulse 0
inline constexpr float kPulseRingWidthGrowth = 2.2f;  // added at the full pulse
inline constexpr float kPulseRingAlpha = 0.85f;
inline constexpr ShadingColor kPulseColor{1.0f, 1.0f, 1.0f};
inline constexpr float kReticleRadius = 19;
inline constexpr float kReticleHaloWidth = 2.6f;  // half widths
inline constexpr float kReticleLineWidth = 0.9f;
inline constexpr float kReticleHaloAlpha = 0.22f;
inline constexpr float kReticleLineAlpha = 0.9f;
inline constexpr ShadingColor kReticleHaloColor{0.0f, 0.0f, 0.0f};
inline constexpr ShadingColor kReticleLineColor{1.0f, 1.0f, 1.0f};
inline constexpr float kRingHalo = 6;  // drawn reach beyond the widest ring

// The window: a faint light rim just inside its edge and a drop shadow of two parts, a wide
// ambient one and a tight contact one.
inline constexpr float kRimWidth = 0.8f;
inline constexpr float kRimStrength = 0.16f;
inline constexpr ShadingColor kRimColor{1.0f, 1.0f, 1.0f};
inline constexpr float kShadowOffset = 14;  // downward
inline constexpr float kShadowSpread = 46;
inline constexpr float kShadowStrength = 0.5f;
inline constexpr float kContactShadowOffset = 0.25f;  // of kShadowOffset
inline constexpr float kContactShadowSpread = 0.22f;  // of kShadowSpread
inline constexpr float kContactShadowStrength = 0.22f;
inline constexpr float kShadowCap = 0.9f;  // most light both take away together

// The backdrop's vignette: from the darkest swatch colour, between these distances from the
// centre (in units of the output's shorter side, x scaled by the aspect).
inline constexpr float kVignetteStart = 0.3f;
inline constexpr float kVignetteEnd = 1.05f;
inline constexpr float kVignetteAspect = 0.78f;

// The A/B split's divider: a line with a soft dark glow and a round knob with two chevrons.
inline constexpr float kDividerGlowSpread = 4;
inline constexpr float kDividerGlowAlpha = 0.28f;
inline constexpr float kDividerLineWidth = 1;  // half width, at least one output pixel
inline constexpr float kDividerLineAlpha = 0.92f;
inline constexpr ShadingColor kDividerLineColor{1.0f, 1.0f, 1.0f};
inline constexpr float kDividerReach = 8;  // drawn half width of the line's strip
inline constexpr float kKnobRadius = 15;
inline constexpr float kKnobReach = 20;  // drawn half size of the knob's box
inline constexpr float kKnobShadowOffset = 1.5f;
inline constexpr float kKnobShadowSpread = 4;
inline constexpr float kKnobShadowAlpha = 0.35f;
inline constexpr ShadingColor kKnobColor{0.97f, 0.97f, 0.97f};
inline constexpr float kChevronInset = 3;   // x of a chevron's ends from the knob's centre
inline constexpr float kChevronTip = 7.5f;  // x of its tip
inline constexpr float kChevronHalfHeight = 4.5f;
inline constexpr float kChevronWidth = 1.1f;
inline constexpr ShadingColor kChevronColor{0.25f, 0.26f, 0.30f};

// The backdrop's dither: interleaved gradient noise, a cheap well spread threshold per pixel.
inline constexpr float kDitherScale = 52.9829189f;
inline constexpr ShadingPoint kDitherStep{0.06711056f, 0.00583715f};

// GLSL ES text defining every constant above (floats with a decimal point, colours as vec3,
// points as vec2, the arrow as an array constructor), one #define per line.
std::string shaderPrelude();

}  // namespace lumaquill::render_detail
