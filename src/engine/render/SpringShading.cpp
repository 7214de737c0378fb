/*
 * Turns the shared shading constants into GLSL ES preprocessor text, so the GL shaders draw with
 * the same numbers as the CPU side. Small helpers format a float, a vec3 colour and a vec2 point,
 * and define appends one "#define NAME value" line. shaderPrelude walks fixed tables of names and
 * values in turn: pass ids, rectangle slots, scalar floats and colours. It then adds the dither
 * step and the arrow outline. The text depends only on compile-time constants, so every call
 * returns the same string.
 */
#include "engine/render/SpringShading.h"

#include <charconv>
#include <string_view>

namespace lumaquill::render_detail {

namespace {

// The shortest text that reads back as the same float, with a decimal point (GLSL ES has no
// implicit int to float conversion).
std::string glslFloat(float value) {
    // Shortest-form float text is well under 32 characters, so to_chars never runs out of room
    // here.
    char text[32];
    // With no format argument, to_chars writes the shortest text that reads back to the same
    // float; it writes no terminator, so its end pointer bounds the copy.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string out(text, end);
    // For example, 24.0f prints as "24" and becomes "24.0", while 0.8f stays "0.8". Text with an
    // exponent such as "1e-05" is already a float literal in GLSL, so it is left alone.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

std::string glslColor(const ShadingColor& c) {
    // kPulseColor, for example, gives "vec3(1.0, 1.0, 1.0)".
    return "vec3(" + glslFloat(c.red) + ", " + glslFloat(c.green) + ", " + glslFloat(c.blue) + ")";
}

std::string glslPoint(const ShadingPoint& p) {
    return "vec2(" + glslFloat(p.x) + ", " + glslFloat(p.y) + ")";
}

// Each call appends exactly one line, so the prelude is one #define per line.
void define(std::string& out, std::string_view name, const std::string& value) {
    out += "#define ";
    out += name;
    out += ' ';
    out += value;
    out += '\n';
}

}  // namespace

std::string shaderPrelude() {
    std::string out;
    const struct {
        const char* name;
        Pass pass;
    } passes[] = {{"LQ_PASS_BACKDROP", Pass::backdrop},
                  {"LQ_PASS_WINDOW", Pass::window},
                  {"LQ_PASS_WINDOW_EDGE", Pass::windowEdge},
                  {"LQ_PASS_CURSOR", Pass::cursor},
                  {"LQ_PASS_ORIGINAL", Pass::original},
                  {"LQ_PASS_DIVIDER", Pass::divider},
                  {"LQ_PASS_BACKDROP_FIELD", Pass::backdropField},
                  {"LQ_PASS_BACKDROP_FAR", Pass::backdropFar},
                  {"LQ_PASS_CURSOR_RINGS", Pass::cursorRings}};
    // A table whose entry count differs from kPassCount fails to compile, so the list and the enum
    // must change together.
    static_assert(std::size(passes) == kPassCount);
    // The values are the enum's integers, which start at 1 for backdrop; Pass::cursor, for
    // example, gives "#define LQ_PASS_CURSOR 4".
    for (const auto& p : passes) define(out, p.name, std::to_string(static_cast<int>(p.pass)));

    const struct {
        const char* name;
        int slot;
    } rectSlots[] = {{"LQ_RECTS_BACKDROP", kBackdropRects},
                     {"LQ_RECTS_WINDOW", kWindowRects},
                     {"LQ_RECTS_WINDOW_EDGE", kEdgeRects},
                     {"LQ_RECT_CURSOR", kCursorRect},
                     {"LQ_RECT_ORIGINAL", kOriginalRect},
                     {"LQ_RECTS_DIVIDER", kDividerRects},
                     {"LQ_RECTS_BACKDROP_FAR", kBackdropFarRects},
                     {"LQ_RECT_CURSOR_RINGS", kCursorRingsRect},
                     {"LQ_RECT_COUNT", kRectCount}};
    // The slots are first indices into the layout block's rects array. LQ_RECT_COUNT becomes 29,
    // its length, and LQ_RECTS_WINDOW becomes 8.
    for (const auto& s : rectSlots) define(out, s.name, std::to_string(s.slot));

    const struct {
        const char* name;
        float value;
    } floats[] = {
        {"LQ_POINTER_BORDER", kPointerBorder},
        {"LQ_POINTER_SHADOW_OFFSET", kPointerShadowOffset},
        {"LQ_POINTER_SHADOW_SPREAD", kPointerShadowSpread},
        {"LQ_POINTER_SHADOW_ALPHA", kPointerShadowAlpha},
        {"LQ_TRAIL_FADE", kTrailFade},
        {"LQ_TRAIL_ALPHA", kTrailAlpha},
        {"LQ_PULSE_VISIBLE", kPulseVisible},
        {"LQ_PULSE_FILL_ALPHA", kPulseFillAlpha},
        {"LQ_PULSE_RING_WIDTH", kPulseRingWidth},
        {"LQ_PULSE_RING_WIDTH_GROWTH", kPulseRingWidthGrowth},
        {"LQ_PULSE_RING_ALPHA", kPulseRingAlpha},
        {"LQ_RETICLE_HALO_WIDTH", kReticleHaloWidth},
        {"LQ_RETICLE_LINE_WIDTH", kReticleLineWidth},
        {"LQ_RETICLE_HALO_ALPHA", kReticleHaloAlpha},
        {"LQ_RETICLE_LINE_ALPHA", kReticleLineAlpha},
        {"LQ_RIM_WIDTH", kRimWidth},
        {"LQ_RIM_STRENGTH", kRimStrength},
        {"LQ_CONTACT_SHADOW_OFFSET", kContactShadowOffset},
        {"LQ_CONTACT_SHADOW_SPREAD", kContactShadowSpread},
        {"LQ_CONTACT_SHADOW_STRENGTH", kContactShadowStrength},
        {"LQ_SHADOW_CAP", kShadowCap},
        {"LQ_VIGNETTE_START", kVignetteStart},
        {"LQ_VIGNETTE_END", kVignetteEnd},
        {"LQ_VIGNETTE_ASPECT", kVignetteAspect},
        {"LQ_DIVIDER_GLOW_SPREAD", kDividerGlowSpread},
        {"LQ_DIVIDER_GLOW_ALPHA", kDividerGlowAlpha},
        {"LQ_DIVIDER_LINE_WIDTH", kDividerLineWidth},
        {"LQ_DIVIDER_LINE_ALPHA", kDividerLineAlpha},
        {"LQ_KNOB_RADIUS", kKnobRadius},
        {"LQ_KNOB_SHADOW_OFFSET", kKnobShadowOffset},
        {"LQ_KNOB_SHADOW_SPREAD", kKnobShadowSpread},
        {"LQ_KNOB_SHADOW_ALPHA", kKnobShadowAlpha},
        {"LQ_CHEVRON_INSET", kChevronInset},
        {"LQ_CHEVRON_TIP", kChevronTip},
        {"LQ_CHEVRON_HALF_HEIGHT", kChevronHalfHeight},
        {"LQ_CHEVRON_WIDTH", kChevronWidth},
        {"LQ_DITHER_SCALE", kDitherScale},
    };
    // Whole-valued constants gain a decimal point, so kDividerGlowSpread (4) becomes "4.0" and can
    // mix with floats in GLSL ES.
    for (const auto& f : floats) define(out, f.name, glslFloat(f.value));

    const struct {
        const char* name;
        ShadingColor color;
    } colors[] = {{"LQ_POINTER_INK", kPointerInk},
                  {"LQ_POINTER_BORDER_COLOR", kPointerBorderColor},
                  {"LQ_PULSE_COLOR", kPulseColor},
                  {"LQ_RETICLE_HALO_COLOR", kReticleHaloColor},
                  {"LQ_RETICLE_LINE_COLOR", kReticleLineColor},
                  {"LQ_RIM_COLOR", kRimColor},
                  {"LQ_DIVIDER_LINE_COLOR", kDividerLineColor},
                  {"LQ_KNOB_COLOR", kKnobColor},
                  {"LQ_CHEVRON_COLOR", kChevronColor}};
    // Each colour becomes a vec3 constructor of its three sRGB channels.
    for (const auto& c : colors) define(out, c.name, glslColor(c.color));

    define(out, "LQ_DITHER_STEP", glslPoint(kDitherStep));
    // The point count is a separate define (7 for the current outline), so shader loops need not
    // count the array themselves.
    define(out, "LQ_ARROW_POINTS", std::to_string(kArrow.size()));
    std::string arrow = "vec2[" + std::to_string(kArrow.size()) + "](";
    // The separator goes only before the second and later points, giving "vec2[7](vec2(0.0, 0.0),
    // vec2(0.0, 0.8), ...)" with no trailing comma.
    for (std::size_t i = 0; i < kArrow.size(); ++i) arrow += (i > 0 ? ", " : "") + glslPoint(kArrow[i]);
    define(out, "LQ_ARROW", arrow + ")");
    return out;
}

}  // namespace lumaquill::render_detail
