#include "engine/render/SpringCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/model/BackdropStyle.h"
#include "engine/render/BackdropRecipe.h"
#include "engine/render/RenderCore.h"
#include "engine/render/SpringFrameLayout.h"
#include "engine/render/SpringUniformsBridge.h"

namespace lumaquill {

using namespace render_detail;

namespace {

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
    float rects[29][4];
};
static_assert(sizeof(LayoutBlock) == 50 * 16);

// Rectangle slots per pass, as laid out in the vertex shader.
constexpr int kBackdropRects = 0;  // 8
constexpr int kWindowRects = 8;    // 3
constexpr int kEdgeRects = 11;     // 8
constexpr int kCursorRect = 19;
constexpr int kOriginalRect = 20;
constexpr int kDividerRects = 21;  // 3
constexpr int kBackdropFarRects = 24;  // 4
constexpr int kCursorRingsRect = 28;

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

// Where the cursor passes draw: the rings around the cursor, and the pointer with its trail.
struct CursorGeometry {
    bool ringsVisible = false;
    bool pointerVisible = false;
};

// Fills the layout block; returns which cursor passes have something to draw.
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
    const float pointerSize = 24.0f * s * zoomScale;
    b.frameParams[0] = s;
    b.frameParams[1] = l.cornerRadiusPx;
    b.frameParams[2] = static_cast<float>(l.splitX);
    b.frameParams[3] = pointerSize;

    // Cursor: blur over one frame's exposure (1/60 s) scaled by motionBlur, capped.
    float blurX = 0, blurY = 0;
    if (std::isfinite(u.cursorVel[0]) && std::isfinite(u.cursorVel[1]) &&
        std::isfinite(u.motionBlur) && u.motionBlur > 0) {
        const float exposure = u.motionBlur / 60.0f;
        blurX = u.cursorVel[0] / l.viewportSize * w.width() * exposure;
        blurY = u.cursorVel[1] / l.viewportSize * w.height() * exposure;
        const float length = std::hypot(blurX, blurY);
        const float cap = 90.0f * s;
        if (length > cap) {
            blurX *= cap / length;
            blurY *= cap / length;
        }
    }
    const float blurLength = std::hypot(blurX, blurY);
    const int taps = blurLength < 1.0f
                         ? 1
                         : std::clamp(static_cast<int>(std::ceil(blurLength / (3.0f * s))) + 1, 3, 12);
    const float pulse = std::isfinite(u.clickPulse) ? std::clamp(u.clickPulse, 0.0f, 1.0f) : 0.0f;
    const float reticleRadius = 19.0f * s * zoomScale;
    const float pulseRadius = (12.0f + 34.0f * (1.0f - pulse)) * s * zoomScale;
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
    b.bandShape[2] =
        snappedMipLevel(std::max(mipLevel(sourceWidth, width), mipLevel(sourceHeight, height)));
    b.shadowParams[0] = 14.0f * s;
    b.shadowParams[1] = 46.0f * s;
    b.shadowParams[2] = 0.5f;
    // Beyond this distance from the window's rectangle the tight contact shadow is below 0.001
    // (a quarter of an 8-bit step): 0.22 exp(-t^2) at t = 2.4 tight spreads (0.22 spread each)
    // past its offset. Farther out only the wide shadow shows, and it comes with the shaded
    // field.
    const float shadowReach = 2.4f * 0.22f * b.shadowParams[1] + 0.25f * b.shadowParams[0];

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
    const PixelRect I = roomy ? PixelRect{w.x0 + inset, w.y0 + inset, w.x1 - inset, w.y1 - inset}
                              : PixelRect{mx, my, mx, my};
    const PixelRect T = roomy ? PixelRect{w.x0 + rim, w.y0 + rim, w.x1 - rim, w.y1 - rim}
                              : PixelRect{mx, my, mx, my};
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
    const float knob = 20.0f * s;
    const float cy = 0.5f * height;
    setRect(b.rects[kDividerRects + 0], sx - 8 * s, 0, sx + 8 * s, cy - knob);
    setRect(b.rects[kDividerRects + 1], sx - knob, cy - knob, sx + knob, cy + knob);
    setRect(b.rects[kDividerRects + 2], sx - 8 * s, cy + knob, sx + 8 * s, height);

    CursorGeometry cursor;
    const bool onOutput = std::isfinite(l.cursorX) && std::isfinite(l.cursorY);
    const auto overWindow = [&](const PixelRect& r) {
        return onOutput && r.x1 > w.x0 && r.x0 < w.x1 && r.y1 > w.y0 && r.y0 < w.y1;
    };
    // The rings: the pulse up to its widest radius and the reticle, with their outer halos.
    const float ringReach = std::max(reticleRadius, 46.0f * s * zoomScale) + 6.0f * s;
    const PixelRect rings{l.cursorX - ringReach, l.cursorY - ringReach, l.cursorX + ringReach,
                          l.cursorY + ringReach};
    cursor.ringsVisible = (pulse > 0.001f || u.showReticle == 1) && overWindow(rings);
    setRect(b.rects[kCursorRingsRect], rings.x0, rings.y0, rings.x1, rings.y1);
    // The pointer (tip at the cursor, 0.56 x 0.93 of its size down and right), its white border,
    // softened trail edges and drop shadow, at every tip along the trail.
    const float soft = taps > 1 ? std::max(1.0f, blurLength / static_cast<float>(taps - 1)) : 1.0f;
    const float margin = 1.35f * s + soft + 1.6f * s + 6.2f * s + 2.0f;
    const PixelRect pointer{std::min(l.cursorX, l.cursorX - blurX) - margin,
                            std::min(l.cursorY, l.cursorY - blurY) - margin,
                            std::max(l.cursorX, l.cursorX - blurX) + 0.56f * pointerSize + margin,
                            std::max(l.cursorY, l.cursorY - blurY) + 0.93f * pointerSize + margin};
    cursor.pointerVisible = overWindow(pointer);
    setRect(b.rects[kCursorRect], pointer.x0, pointer.y0, pointer.x1, pointer.y1);
    return cursor;
}

struct ScissorBox {
    int x0, y0, x1, y1;
};

void setScissor(ScissorBox box) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(box.x0, box.y0, std::max(box.x1 - box.x0, 0), std::max(box.y1 - box.y0, 0));
}

ScissorBox intersect(ScissorBox a, ScissorBox b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Fixes the level the source is sampled at for the following draws. A whole level needs no
// blend between levels: the filter then says so, which lets a software rasteriser build a
// plain bilinear fetch (no mip filtering at all for level 0) instead of a trilinear one that
// tests per pixel whether the second level's weight is zero. The pixels are the same.
void setSourceLevel(GLuint sampler, float level) {
    GLint filter = GL_LINEAR_MIPMAP_LINEAR;
    if (level == 0.0f) {
        filter = GL_LINEAR;
    } else if (level == std::floor(level)) {
        filter = GL_LINEAR_MIPMAP_NEAREST;
    }
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, level);
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, level);
}

void drawPass(const SpringCompositor::Core& core, Pass pass, int rects) {
    glUseProgram(core.program(pass));
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, rects);
}

// Records one frame into `surface`; the thread's context is current. False when the surface's
// backdrop field cannot be made.
bool encodeFrame(const SpringCompositor::Core& core, ThreadContext& context,
                 const SourceTexture::Impl& source, TargetSurface& surface,
                 const CameraFrameState& camera, const SpringZoomSettings& settings,
                 std::int32_t splitCompare) {
    const int width = surface.width;
    const int height = surface.height;
    const SpringUniformsBridge uniforms = makeSpringUniforms(
        width, height, source.width, source.height, camera, settings, splitCompare);
    const SpringFrameLayout layout = makeSpringFrameLayout(uniforms);
    LayoutBlock block;
    const CursorGeometry cursor = fillLayout(block, uniforms, layout);
    const bool original = splitCompare == 2;
    if (!original && !surface.ensureField(kFieldFormat)) return false;
    block.fieldParams[0] = surface.fieldScale;
    block.fieldParams[1] = 1.0f / (surface.fieldScale * static_cast<float>(surface.fieldWidth));
    block.fieldParams[2] = 1.0f / (surface.fieldScale * static_cast<float>(surface.fieldHeight));

    glBindBuffer(GL_UNIFORM_BUFFER, context.uniformBuffer.get());
    glBufferData(GL_UNIFORM_BUFFER, sizeof uniforms, &uniforms, GL_STREAM_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, context.layoutBuffer.get());
    glBufferData(GL_UNIFORM_BUFFER, sizeof block, &block, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kSpringUniformsBinding, context.uniformBuffer.get());
    glBindBufferBase(GL_UNIFORM_BUFFER, kSpringLayoutBinding, context.layoutBuffer.get());
    if (source.ready != nullptr) glWaitSync(source.ready, 0, GL_TIMEOUT_IGNORED);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    if (!original) {
        glBindFramebuffer(GL_FRAMEBUFFER, surface.fieldFramebuffer.get());
        glViewport(0, 0, surface.fieldWidth, surface.fieldHeight);
        drawPass(core, Pass::backdropField, 1);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer.get());
    glViewport(0, 0, width, height);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // No clear: the passes below tile the whole target with opaque colour (the original, or the
    // backdrop's rectangles around the window's opaque inner area; all share exact edges), so a
    // clear to (0.04, 0.04, 0.05, 1) would only be overwritten.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.texture.get());
    glBindSampler(0, context.sourceSampler.get());

    const ScissorBox all{0, 0, width, height};
    const bool split = splitCompare == 1;
    if (original || split) {
        if (split) setScissor({0, 0, layout.splitX, height});
        setSourceLevel(context.sourceSampler.get(), block.bandShape[2]);
        drawPass(core, Pass::original, 1);
    }
    if (!original) {
        const ScissorBox side = split ? ScissorBox{layout.splitX, 0, width, height} : all;
        if (split) setScissor(side);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, surface.shadedField.get());
        drawPass(core, Pass::backdropFar, 4);
        glBindTexture(GL_TEXTURE_2D, surface.field.get());
        drawPass(core, Pass::backdrop, 8);
        glActiveTexture(GL_TEXTURE0);
        setSourceLevel(context.sourceSampler.get(), block.viewport[3]);
        drawPass(core, Pass::window, 3);
        glEnable(GL_BLEND);
        drawPass(core, Pass::windowEdge, 8);
        if (cursor.ringsVisible || cursor.pointerVisible) {
            const PixelRect& w = layout.window;
            setScissor(intersect(side, {static_cast<int>(std::floor(w.x0)),
                                        static_cast<int>(std::floor(w.y0)),
                                        static_cast<int>(std::ceil(w.x1)),
                                        static_cast<int>(std::ceil(w.y1))}));
            if (cursor.ringsVisible) drawPass(core, Pass::cursorRings, 1);
            if (cursor.pointerVisible) drawPass(core, Pass::cursor, 1);
        }
        glDisable(GL_BLEND);
    }
    if (split) {
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        drawPass(core, Pass::divider, 3);
        glDisable(GL_BLEND);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindSampler(0, 0);
    return true;
}

// ---- source uploads -----------------------------------------------------------------------------

int mipLevels(int width, int height) {
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size /= 2) ++levels;
    return levels;
}

GLuint makeSourceStorage(int width, int height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, mipLevels(width, height), GL_RGBA8, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

// Sets how the texture's channels read: BGRA bytes uploaded as RGBA read back as RGBA.
void setChannelOrder(bool bgra) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, bgra ? GL_BLUE : GL_RED);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, bgra ? GL_RED : GL_BLUE);
}

// Uploads 32-bit rows into level 0. `stride` is in bytes.
void uploadRgba(GLuint texture, int width, int height, const std::uint8_t* pixels, int stride,
                bool bgra) {
    glBindTexture(GL_TEXTURE_2D, texture);
    setChannelOrder(bgra);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> packed;
    if (stride % 4 != 0) {
        packed.resize(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            std::memcpy(packed.data() + static_cast<std::size_t>(y) * 4 * width,
                        pixels + static_cast<std::ptrdiff_t>(y) * stride,
                        static_cast<std::size_t>(width) * 4);
        }
        pixels = packed.data();
        stride = width * 4;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

bool validFrame(const VideoFrameBuffer& frame, GLint maxSize) {
    if (frame.width <= 0 || frame.height <= 0 || frame.width > maxSize || frame.height > maxSize) {
        return false;
    }
    const int chromaWidth = (frame.width + 1) / 2;
    switch (frame.format) {
        case VideoPixelFormat::bgra:
            return frame.planes[0] != nullptr && frame.strides[0] >= 4 * frame.width;
        case VideoPixelFormat::yuv420p:
            return frame.planes[0] != nullptr && frame.planes[1] != nullptr &&
                   frame.planes[2] != nullptr && frame.strides[0] >= frame.width &&
                   frame.strides[1] >= chromaWidth && frame.strides[2] >= chromaWidth;
        case VideoPixelFormat::nv12:
            return frame.planes[0] != nullptr && frame.planes[1] != nullptr &&
                   frame.strides[0] >= frame.width && frame.strides[1] >= 2 * chromaWidth &&
                   frame.strides[1] % 2 == 0;
    }
    return false;
}

// The rows of ColorConversion: rgb[i] = dot(row[i].xyz, (y, u, v)) + row[i].w on 0..1 samples.
void conversionRows(const VideoFrameBuffer& frame, float (&rows)[3][4]) {
    const bool bt709 = frame.matrix == VideoColorMatrix::bt709;
    const double kr = bt709 ? 0.2126 : 0.299;
    const double kb = bt709 ? 0.0722 : 0.114;
    const double kg = 1.0 - kr - kb;
    const bool limited = frame.range == VideoColorRange::limited;
    const double ys = limited ? 255.0 / 219.0 : 1.0;
    const double yo = limited ? 16.0 / 255.0 : 0.0;
    const double cs = limited ? 255.0 / 224.0 : 1.0;
    const double co = 128.0 / 255.0;
    const double rv = 2 * (1 - kr) * cs;
    const double gu = 2 * kb * (1 - kb) / kg * cs;
    const double gv = 2 * kr * (1 - kr) / kg * cs;
    const double bu = 2 * (1 - kb) * cs;
    const double r[3][4] = {{ys, 0, rv, -ys * yo - rv * co},
                            {ys, -gu, -gv, -ys * yo + (gu + gv) * co},
                            {ys, bu, 0, -ys * yo - bu * co}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) rows[i][j] = static_cast<float>(r[i][j]);
    }
}

void uploadPlane(GLuint texture, GLenum format, int width, int height, const std::uint8_t* data,
                 int rowLength) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Uploads a frame into the texture (and its plane textures) and rebuilds the mipmaps; the
// thread's context is current.
bool uploadFrame(const SpringCompositor::Core& core, ThreadContext& context,
                 SourceTexture::Impl& texture, const VideoFrameBuffer& frame) {
    const int width = frame.width;
    const int height = frame.height;
    if (frame.format == VideoPixelFormat::bgra) {
        uploadRgba(texture.texture.get(), width, height, frame.planes[0], frame.strides[0], true);
    } else {
        const bool nv12 = frame.format == VideoPixelFormat::nv12;
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        if (!texture.planes[0] || texture.planeFormat != frame.format) {
            auto plane = [&](GLenum internalFormat, int w, int h) {
                return GlObject(GlObjectKind::texture, makeTexture2D(internalFormat, w, h, GL_LINEAR), core);
            };
            texture.planes[0] = plane(GL_R8, width, height);
            texture.planes[1] = plane(nv12 ? GL_RG8 : GL_R8, chromaWidth, chromaHeight);
            texture.planes[2] = nv12 ? GlObject() : plane(GL_R8, chromaWidth, chromaHeight);
            texture.planeFormat = frame.format;
        }
        uploadPlane(texture.planes[0].get(), GL_RED, width, height, frame.planes[0], frame.strides[0]);
        if (nv12) {
            uploadPlane(texture.planes[1].get(), GL_RG, chromaWidth, chromaHeight, frame.planes[1],
                        frame.strides[1] / 2);
        } else {
            uploadPlane(texture.planes[1].get(), GL_RED, chromaWidth, chromaHeight, frame.planes[1],
                        frame.strides[1]);
            uploadPlane(texture.planes[2].get(), GL_RED, chromaWidth, chromaHeight, frame.planes[2],
                        frame.strides[2]);
        }
        float rows[3][4];
        conversionRows(frame, rows);
        glBindBuffer(GL_UNIFORM_BUFFER, context.conversionBuffer.get());
        glBufferData(GL_UNIFORM_BUFFER, sizeof rows, rows, GL_STREAM_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, kColorConversionBinding, context.conversionBuffer.get());

        if (!context.scratchFramebuffer) {
            GLuint name = 0;
            glGenFramebuffers(1, &name);
            context.scratchFramebuffer = GlObject(GlObjectKind::framebuffer, name, core, &context);
        }
        glBindTexture(GL_TEXTURE_2D, texture.texture.get());
        setChannelOrder(false);
        glBindFramebuffer(GL_FRAMEBUFFER, context.scratchFramebuffer.get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.texture.get(),
                               0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
        glViewport(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, texture.planes[static_cast<std::size_t>(unit)].get());
        }
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(nv12 ? core.nv12ToRgb : core.yuvToRgb);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    glBindTexture(GL_TEXTURE_2D, texture.texture.get());
    glGenerateMipmap(GL_TEXTURE_2D);
    if (texture.ready != nullptr) glDeleteSync(texture.ready);
    texture.ready = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return glGetError() == GL_NO_ERROR;
}

}  // namespace

SpringCompositor::SpringCompositor() : SpringCompositor(SpringShaderLibrary::defaultLibrary()) {}

SpringCompositor::SpringCompositor(const SpringShaderLibrary& library)
    : core_(Core::create(library)) {}

SpringCompositor::~SpringCompositor() = default;

std::string SpringCompositor::deviceDescription() const { return core_->description; }

std::map<std::string, int> SpringCompositor::shaderUniformOffsets() const {
    std::map<std::string, int> offsets;
    auto context = core_->threadContext();
    if (!context) return offsets;
    ContextGuard guard(core_->display, context->context);
    if (!guard.ok()) return offsets;
    const GLuint program = core_->program(Pass::backdrop);
    const GLuint block = glGetUniformBlockIndex(program, "SpringUniforms");
    if (block == GL_INVALID_INDEX) return offsets;
    GLint count = 0;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &count);
    std::vector<GLint> indices(static_cast<std::size_t>(count));
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES,
                              indices.data());
    for (GLint index : indices) {
        const auto uniform = static_cast<GLuint>(index);
        char name[128] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, uniform, sizeof name, &length, &size, &type, name);
        GLint offset = -1;
        glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
        offsets[std::string(name, static_cast<std::size_t>(length))] = offset;
    }
    GLint dataSize = 0;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
    offsets["<size>"] = dataSize;
    return offsets;
}

std::shared_ptr<SourceTexture> SpringCompositor::makeTexture(const QImage& image) const {
    if (image.isNull() || core_->maxTextureSize <= 0) return nullptr;
    // A picture wider or taller than the GPU allows is scaled down to fit, keeping its aspect.
    QImage pixels = image;
    if (image.width() > core_->maxTextureSize || image.height() > core_->maxTextureSize) {
        pixels = image.scaled(core_->maxTextureSize, core_->maxTextureSize, Qt::KeepAspectRatio,
                              Qt::SmoothTransformation);
        if (pixels.isNull()) return nullptr;
    }
    // 32-bit little-endian ARGB is B, G, R, A in memory and uploads as is; anything else is
    // converted to premultiplied RGBA bytes first.
    bool bgra = true;
    if (pixels.format() != QImage::Format_RGB32 &&
        pixels.format() != QImage::Format_ARGB32_Premultiplied) {
        pixels = pixels.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        bgra = false;
        if (pixels.isNull()) return nullptr;
    }
    return newSourceTexture(pixels.width(), pixels.height(), [&](SourceTexture::Impl& impl, ThreadContext&) {
        uploadRgba(impl.texture.get(), impl.width, impl.height, pixels.constBits(),
                   static_cast<int>(pixels.bytesPerLine()), bgra);
        glGenerateMipmap(GL_TEXTURE_2D);
        impl.ready = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
        return glGetError() == GL_NO_ERROR;
    });
}

std::shared_ptr<SourceTexture> SpringCompositor::makeTexture(const VideoFrameBuffer& frame) const {
    if (!validFrame(frame, core_->maxTextureSize)) return nullptr;
    return newSourceTexture(frame.width, frame.height, [&](SourceTexture::Impl& impl, ThreadContext& context) {
        return uploadFrame(*core_, context, impl, frame);
    });
}

std::shared_ptr<SourceTexture> SpringCompositor::newSourceTexture(
    int width, int height,
    const std::function<bool(SourceTexture::Impl&, ThreadContext&)>& upload) const {
    auto context = core_->threadContext();
    if (!context) return nullptr;
    ContextGuard guard(core_->display, context->context);
    if (!guard.ok()) return nullptr;
    auto impl = std::make_unique<SourceTexture::Impl>();
    impl->core = core_;
    impl->width = width;
    impl->height = height;
    impl->texture = GlObject(GlObjectKind::texture, makeSourceStorage(width, height), *core_);
    if (!impl->texture || !upload(*impl, *context)) return nullptr;
    return std::shared_ptr<SourceTexture>(new SourceTexture(std::move(impl)));
}

bool SpringCompositor::updateTexture(SourceTexture& texture, const VideoFrameBuffer& frame) const {
    SourceTexture::Impl& impl = *texture.impl_;
    if (impl.core != core_ || frame.width != impl.width || frame.height != impl.height ||
        !validFrame(frame, core_->maxTextureSize)) {
        return false;
    }
    auto context = core_->threadContext();
    if (!context) return false;
    ContextGuard guard(core_->display, context->context);
    return guard.ok() && uploadFrame(*core_, *context, impl, frame);
}

std::unique_ptr<SpringRenderTarget> SpringCompositor::makeRenderTarget(int width, int height) const {
    if (width <= 0 || height <= 0 || width > core_->maxTextureSize ||
        height > core_->maxTextureSize) {
        return nullptr;
    }
    auto context = core_->threadContext();
    if (!context) return nullptr;
    ContextGuard guard(core_->display, context->context);
    if (!guard.ok()) return nullptr;
    auto impl = std::make_unique<SpringRenderTarget::Impl>();
    impl->core = core_;
    impl->context = context;
    if (!impl->surface.create(*core_, *context, width, height)) return nullptr;
    return std::unique_ptr<SpringRenderTarget>(new SpringRenderTarget(std::move(impl)));
}

bool SpringCompositor::encode(const SourceTexture& source, SpringRenderTarget& target,
                              const CameraFrameState& camera, const SpringZoomSettings& settings,
                              std::int32_t splitCompare) const {
    auto& targetImpl = *target.impl_;
    if (targetImpl.core != core_ || source.impl_->core != core_ || !targetImpl.usableHere()) {
        return false;
    }
    ContextGuard guard(core_->display, targetImpl.context->context);
    if (!guard.ok()) return false;
    const bool drawn = encodeFrame(*core_, *targetImpl.context, *source.impl_, targetImpl.surface,
                                   camera, settings, splitCompare);
    return glGetError() == GL_NO_ERROR && drawn;
}

std::optional<QImage> SpringCompositor::renderImage(const SourceTexture& source,
                                                    double outputWidth, double outputHeight,
                                                    const CameraFrameState& camera,
                                                    const SpringZoomSettings& settings,
                                                    std::int32_t splitCompare) const {
    if (!std::isfinite(outputWidth) || !std::isfinite(outputHeight) || outputWidth < 1 ||
        outputHeight < 1 || outputWidth >= core_->maxTextureSize + 1.0 ||
        outputHeight >= core_->maxTextureSize + 1.0 || source.impl_->core != core_) {
        return std::nullopt;
    }
    const int width = static_cast<int>(outputWidth);
    const int height = static_cast<int>(outputHeight);
    auto context = core_->threadContext();
    if (!context) return std::nullopt;
    ContextGuard guard(core_->display, context->context);
    if (!guard.ok()) return std::nullopt;
    TargetSurface& scratch = context->scratch;
    if (scratch.width != width || scratch.height != height) {
        scratch.release();
        if (!scratch.create(*core_, *context, width, height)) return std::nullopt;
    }
    if (!encodeFrame(*core_, *context, *source.impl_, scratch, camera, settings, splitCompare)) {
        return std::nullopt;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    if (!readSurfaceBGRA(scratch, image.bits(), static_cast<int>(image.bytesPerLine()))) {
        return std::nullopt;
    }
    return image;
}

}  // namespace lumaquill
