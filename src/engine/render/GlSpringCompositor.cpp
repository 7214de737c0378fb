/*
 * Draws spring-zoom frames and uploads source pictures with GL. Each call takes the calling
 * thread's context from GlCore, binds it with ContextGuard and accepts only textures and targets
 * made by this same core. Pictures and video frames go into an RGBA8 texture with a full mip
 * chain; YUV frames are first uploaded as plane textures and converted into it by a draw. Each
 * upload then leaves a fence that later draws wait on. encodeFrame draws a frame as a fixed series
 * of instanced passes picked by splitCompare, with scissors splitting the target. renderImage
 * draws into a per-thread scratch surface and reads it back into a QImage.
 */
#include "engine/render/GlSpringCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/model/BackdropStyle.h"
#include "engine/render/BackdropRecipe.h"
#include "engine/render/GlRenderTarget.h"
#include "engine/render/GlSourceTexture.h"
#include "engine/render/RenderCore.h"
#include "engine/render/SpringFrameLayout.h"
#include "engine/render/SpringLayoutBlock.h"
#include "engine/render/SpringUniformsBridge.h"

namespace lumaquill {

using namespace render_detail;

namespace {

// Corners with exclusive upper bounds, in GL's bottom-left pixel coordinates.
struct ScissorBox {
    int x0, y0, x1, y1;
};

void setScissor(ScissorBox box) {
    glEnable(GL_SCISSOR_TEST);
    // Sizes are clamped at 0, so an empty or inverted box scissors out every pixel rather than
    // passing a negative size, which GL rejects.
    glScissor(box.x0, box.y0, std::max(box.x1 - box.x0, 0), std::max(box.y1 - box.y0, 0));
}

// Disjoint boxes give x1 < x0 or y1 < y0; setScissor turns that into an empty box.
ScissorBox intersect(ScissorBox a, ScissorBox b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Fixes the level the source is sampled at for the following draws. A whole level needs no
// blend between levels: the filter then says so, which lets a software rasteriser build a
// plain bilinear fetch (no mip filtering at all for level 0) instead of a trilinear one that
// tests per pixel whether the second level's weight is zero. The pixels are the same.
void setSourceLevel(GLuint sampler, float level) {
    // E.g. level 0 gives GL_LINEAR, level 2.0 gives GL_LINEAR_MIPMAP_NEAREST, and level 1.5 keeps
    // the trilinear filter.
    GLint filter = GL_LINEAR_MIPMAP_LINEAR;
    if (level == 0.0f) {
        filter = GL_LINEAR;
    } else if (level == std::floor(level)) {
        filter = GL_LINEAR_MIPMAP_NEAREST;
    }
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    // Equal minimum and maximum LODs pin sampling to the one level whatever the screen-space
    // derivatives say.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, level);
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, level);
}

void drawPass(const GlCore& core, Pass pass, int rects) {
    glUseProgram(core.program(pass));
    // Six vertices per instance make two triangles, one rectangle each; `rects` is the instance
    // count the pass's shader expects.
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, rects);
}

// Records one frame into `surface`; the thread's context is current. False when the surface's
// backdrop field cannot be made.
bool encodeFrame(const GlCore& core, ThreadContext& context, const GlSourceTexture& source,
                 TargetSurface& surface, const CameraFrameState& camera, const SpringZoomSettings& settings,
                 std::int32_t splitCompare) {
    const int width = surface.width;
    const int height = surface.height;
    const SpringUniformsBridge uniforms =
        makeSpringUniforms(width, height, source.width(), source.height(), camera, settings, splitCompare);
    // The layout is derived from the same uniforms that go to the GPU, so the scissors and the
    // shaders agree on splitX and the window.
    const SpringFrameLayout layout = makeSpringFrameLayout(uniforms);
    LayoutBlock block;
    // Fills the layout block and reports whether cursor rings and pointer show in this frame.
    const CursorGeometry cursor = fillLayout(block, uniforms, layout);
    // Mode 2 draws only the original pass, so it needs no backdrop field.
    const bool original = splitCompare == 2;
    if (!original && !surface.ensureField(kFieldFormat)) return false;
    block.fieldParams[0] = surface.fieldScale;
    // The reciprocals of the scaled field size; e.g. scale 0.25 and field width 480 give 1/120.
    block.fieldParams[1] = 1.0f / (surface.fieldScale * static_cast<float>(surface.fieldWidth));
    block.fieldParams[2] = 1.0f / (surface.fieldScale * static_cast<float>(surface.fieldHeight));

    glBindBuffer(GL_UNIFORM_BUFFER, context.uniformBuffer.get());
    // Both blocks are rewritten per frame into this context's buffers, then bound to the binding
    // points the shaders read.
    glBufferData(GL_UNIFORM_BUFFER, sizeof uniforms, &uniforms, GL_STREAM_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, context.layoutBuffer.get());
    glBufferData(GL_UNIFORM_BUFFER, sizeof block, &block, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kSpringUniformsBinding, context.uniformBuffer.get());
    glBindBufferBase(GL_UNIFORM_BUFFER, kSpringLayoutBinding, context.layoutBuffer.get());
    // The GPU, not this thread, waits for the source's last upload, which may have been made in
    // another context of the share group.
    if (source.ready != nullptr) glWaitSync(source.ready, 0, GL_TIMEOUT_IGNORED);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    if (!original) {
        glBindFramebuffer(GL_FRAMEBUFFER, surface.fieldFramebuffer.get());
        glViewport(0, 0, surface.fieldWidth, surface.fieldHeight);
        // The field is drawn at its own resolution before the backdrop passes sample it.
        drawPass(core, Pass::backdropField, 1);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer.get());
    glViewport(0, 0, width, height);
    // Premultiplied blending; the function is set once, but blending is enabled only around the
    // edge, cursor and divider passes.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // No clear: the passes below tile the whole target with opaque colour (the original, or the
    // backdrop's rectangles around the window's opaque inner area; all share exact edges), so a
    // clear to (0.04, 0.04, 0.05, 1) would only be overwritten.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.texture.get());
    // The context's sampler overrides the texture's own filters; setSourceLevel pins its level
    // before each pass that samples the source.
    glBindSampler(0, context.sourceSampler.get());

    const ScissorBox all{0, 0, width, height};
    const bool split = splitCompare == 1;
    if (original || split) {
        // In split mode the original fills the left of splitX and the composition the right.
        if (split) setScissor({0, 0, layout.splitX, height});
        // The level for the original pass comes from the layout block.
        setSourceLevel(context.sourceSampler.get(), block.bandShape[2]);
        drawPass(core, Pass::original, 1);
    }
    if (!original) {
        const ScissorBox side = split ? ScissorBox{layout.splitX, 0, width, height} : all;
        if (split) setScissor(side);
        glActiveTexture(GL_TEXTURE1);
        // Unit 1 holds the shaded field for the far backdrop pass, then the field for the backdrop
        // pass.
        glBindTexture(GL_TEXTURE_2D, surface.shadedField.get());
        drawPass(core, Pass::backdropFar, 4);
        glBindTexture(GL_TEXTURE_2D, surface.field.get());
        drawPass(core, Pass::backdrop, 8);
        glActiveTexture(GL_TEXTURE0);
        // The window pass samples the source at its own level, also from the layout block.
        setSourceLevel(context.sourceSampler.get(), block.viewport[3]);
        drawPass(core, Pass::window, 3);
        glEnable(GL_BLEND);
        drawPass(core, Pass::windowEdge, 8);
        if (cursor.ringsVisible || cursor.pointerVisible) {
            // Cursor passes are clipped to the window's bounds rounded outward, within the
            // composed side.
            const PixelRect& w = layout.window;
            setScissor(
                intersect(side, {static_cast<int>(std::floor(w.x0)), static_cast<int>(std::floor(w.y0)),
                                 static_cast<int>(std::ceil(w.x1)), static_cast<int>(std::ceil(w.y1))}));
            if (cursor.ringsVisible) drawPass(core, Pass::cursorRings, 1);
            if (cursor.pointerVisible) drawPass(core, Pass::cursor, 1);
        }
        glDisable(GL_BLEND);
    }
    // The divider is drawn with no scissor, so it is not clipped by either half.
    if (split) {
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        drawPass(core, Pass::divider, 3);
        glDisable(GL_BLEND);
    }
    glDisable(GL_SCISSOR_TEST);
    // Unbinding the sampler stops its pinned level from applying to later draws on unit 0 in this
    // context.
    glBindSampler(0, 0);
    return true;
}

// ---- source uploads -----------------------------------------------------------------------------

int mipLevels(int width, int height) {
    // Halving the longer side down to 1; e.g. 1920 x 1080 gives 11 levels (1920, 960, ..., 3, 1).
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size /= 2) ++levels;
    return levels;
}

GLuint makeSourceStorage(int width, int height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Immutable storage: the size is fixed for the texture's life, which is why updateTexture
    // needs an unchanged frame size.
    glTexStorage2D(GL_TEXTURE_2D, mipLevels(width, height), GL_RGBA8, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Any error so far deletes the texture and returns 0, which the caller treats as failure.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

// Sets how the texture's channels read: BGRA bytes uploaded as RGBA read back as RGBA.
void setChannelOrder(bool bgra) {
    // Only red and blue swap; green and alpha read as stored.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, bgra ? GL_BLUE : GL_RED);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, bgra ? GL_RED : GL_BLUE);
}

// Uploads 32-bit rows into level 0. `stride` is in bytes.
void uploadRgba(GLuint texture, int width, int height, const std::uint8_t* pixels, int stride, bool bgra) {
    glBindTexture(GL_TEXTURE_2D, texture);
    setChannelOrder(bgra);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> packed;
    // A stride that is not a whole number of pixels cannot be set as a row length, so such rows
    // are first packed tight.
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
    // The row length is in pixels: a stride of 8192 bytes gives 2048 for a 1920-pixel row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// `rowLength` is in pixels of `format`, not in bytes.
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
bool uploadFrame(const GlCore& core, ThreadContext& context, GlSourceTexture& texture,
                 const VideoFrameBuffer& frame) {
    const int width = frame.width;
    const int height = frame.height;
    if (frame.format == VideoPixelFormat::bgra) {
        uploadRgba(texture.texture.get(), width, height, frame.planes[0], frame.strides[0], true);
    } else {
        const bool nv12 = frame.format == VideoPixelFormat::nv12;
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        // Plane textures are made on the first YUV frame or when the format changes, and kept for
        // later uploads of that format.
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
        // The conversion rows are taken from the frame and bound where the conversion shaders read
        // them.
        yuvToRgbRows(frame, rows);  // the rows of ColorConversion
        glBindBuffer(GL_UNIFORM_BUFFER, context.conversionBuffer.get());
        glBufferData(GL_UNIFORM_BUFFER, sizeof rows, rows, GL_STREAM_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, kColorConversionBinding, context.conversionBuffer.get());

        // The scratch framebuffer is made once per thread context and kept on it.
        if (!context.scratchFramebuffer) {
            GLuint name = 0;
            glGenFramebuffers(1, &name);
            context.scratchFramebuffer = GlObject(GlObjectKind::framebuffer, name, core, &context);
        }
        glBindTexture(GL_TEXTURE_2D, texture.texture.get());
        // The conversion draw writes RGBA, so any BGRA swizzle left by an earlier upload is
        // cleared.
        setChannelOrder(false);
        glBindFramebuffer(GL_FRAMEBUFFER, context.scratchFramebuffer.get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.texture.get(), 0);
        // An incomplete framebuffer fails the upload before any drawing.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
        glViewport(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        // Planes go on units 0 to 2; for NV12, unit 2 gets the empty third plane's handle.
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, texture.planes[static_cast<std::size_t>(unit)].get());
        }
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(nv12 ? core.nv12ToRgb : core.yuvToRgb);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // Detached so the kept framebuffer no longer refers to this texture.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    glBindTexture(GL_TEXTURE_2D, texture.texture.get());
    // Levels above 0 are rebuilt after every upload, from whichever path filled level 0.
    glGenerateMipmap(GL_TEXTURE_2D);
    // Only the newest fence is kept; the one it replaces is deleted first.
    if (texture.ready != nullptr) glDeleteSync(texture.ready);
    texture.ready = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The flush sends the fence, so a wait in another context can see it signalled.
    glFlush();
    return glGetError() == GL_NO_ERROR;
}

// A new source texture of the given size with its mipmapped storage, filled by `upload` with the
// calling thread's context current; nothing when any step fails.
std::shared_ptr<SourceTexture> newSourceTexture(
    const std::shared_ptr<GlCore>& core, int width, int height,
    const std::function<bool(GlSourceTexture&, ThreadContext&)>& upload) {
    // The calling thread's context; failure to get or bind it means no texture.
    auto context = core->threadContext();
    if (!context) return nullptr;
    ContextGuard guard(core->display, context->context);
    if (!guard.ok()) return nullptr;
    auto texture = std::make_shared<GlSourceTexture>(core, width, height);
    texture->texture = GlObject(GlObjectKind::texture, makeSourceStorage(width, height), *core);
    // Any failure drops the partly built texture, releasing its handles.
    if (!texture->texture || !upload(*texture, *context)) return nullptr;
    return texture;
}

// A size renderImage can make.
bool validImageSize(double width, double height, int maxSize) {
    // E.g. with a limit of 8192, 8192.5 passes and truncates to 8192, while 8193 fails.
    return std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 &&
           width < maxSize + 1.0 && height < maxSize + 1.0;
}

}  // namespace

GlSpringCompositor::GlSpringCompositor() : GlSpringCompositor(SpringShaderLibrary::defaultLibrary()) {}

GlSpringCompositor::GlSpringCompositor(const SpringShaderLibrary& library) : core_(GlCore::create(library)) {}

GlSpringCompositor::~GlSpringCompositor() = default;

std::string GlSpringCompositor::deviceDescription() const { return core_->description; }

std::map<std::string, int> GlSpringCompositor::shaderUniformOffsets() const {
    std::map<std::string, int> offsets;
    auto context = core_->threadContext();
    if (!context) return offsets;
    ContextGuard guard(core_->display, context->context);
    if (!guard.ok()) return offsets;
    // Offsets are read from the backdrop pass's program only.
    const GLuint program = core_->program(Pass::backdrop);
    const GLuint block = glGetUniformBlockIndex(program, "SpringUniforms");
    // No such block in the program gives an empty map.
    if (block == GL_INVALID_INDEX) return offsets;
    GLint count = 0;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &count);
    std::vector<GLint> indices(static_cast<std::size_t>(count));
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, indices.data());
    for (GLint index : indices) {
        const auto uniform = static_cast<GLuint>(index);
        // Names are cut to 127 characters; `length` is what was written.
        char name[128] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, uniform, sizeof name, &length, &size, &type, name);
        // Stays -1 if the query writes nothing.
        GLint offset = -1;
        glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
        offsets[std::string(name, static_cast<std::size_t>(length))] = offset;
    }
    GLint dataSize = 0;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
    // The block's total byte size, under a key that cannot be a GLSL name.
    offsets["<size>"] = dataSize;
    return offsets;
}

std::shared_ptr<SourceTexture> GlSpringCompositor::makeTexture(const QImage& image) const {
    // A non-positive limit from the core means no texture can be made.
    const int maxSize = core_->maxTextureSize;
    if (image.isNull() || maxSize <= 0) return nullptr;
    // A picture wider or taller than the GPU allows is scaled down to fit, keeping its aspect.
    QImage pixels = image;
    if (image.width() > maxSize || image.height() > maxSize) {
        pixels = image.scaled(maxSize, maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (pixels.isNull()) return nullptr;
    }
    // 32-bit little-endian ARGB is B, G, R, A in memory and uploads as is; anything else is
    // converted to premultiplied RGBA bytes first.
    bool bgra = true;
    // Both kept formats are 4 bytes per pixel; the premultiplied one matches the premultiplied
    // blend, and anything else is converted.
    if (pixels.format() != QImage::Format_RGB32 && pixels.format() != QImage::Format_ARGB32_Premultiplied) {
        pixels = pixels.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        bgra = false;
        if (pixels.isNull()) return nullptr;
    }
    return newSourceTexture(core_, pixels.width(), pixels.height(),
                            [&](GlSourceTexture& texture, ThreadContext&) {
                                uploadRgba(texture.texture.get(), texture.width(), texture.height(),
                                           pixels.constBits(), static_cast<int>(pixels.bytesPerLine()), bgra);
                                // uploadRgba leaves the texture bound, so the mipmaps built here
                                // are its own.
                                glGenerateMipmap(GL_TEXTURE_2D);
                                // A fence as uploadFrame leaves one, for encodeFrame to wait on.
                                texture.ready = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
                                glFlush();
                                return glGetError() == GL_NO_ERROR;
                            });
}

std::shared_ptr<SourceTexture> GlSpringCompositor::makeTexture(const VideoFrameBuffer& frame) const {
    if (!validVideoFrame(frame, core_->maxTextureSize)) return nullptr;
    return newSourceTexture(core_, frame.width, frame.height,
                            [&](GlSourceTexture& texture, ThreadContext& context) {
                                return uploadFrame(*core_, context, texture, frame);
                            });
}

bool GlSpringCompositor::updateTexture(SourceTexture& texture, const VideoFrameBuffer& frame) const {
    auto* mine = dynamic_cast<GlSourceTexture*>(&texture);
    // Only a texture from this core with the frame's exact size is refilled.
    if (mine == nullptr || mine->core != core_ || frame.width != mine->width() ||
        frame.height != mine->height() || !validVideoFrame(frame, core_->maxTextureSize)) {
        return false;
    }
    auto context = core_->threadContext();
    if (!context) return false;
    ContextGuard guard(core_->display, context->context);
    return guard.ok() && uploadFrame(*core_, *context, *mine, frame);
}

std::unique_ptr<SpringRenderTarget> GlSpringCompositor::makeRenderTarget(int width, int height) const {
    if (width <= 0 || height <= 0 || width > core_->maxTextureSize || height > core_->maxTextureSize) {
        return nullptr;
    }
    auto context = core_->threadContext();
    if (!context) return nullptr;
    ContextGuard guard(core_->display, context->context);
    if (!guard.ok()) return nullptr;
    // The target keeps this thread's context; encode and reads later need this same thread, as
    // usableHere checks.
    auto target = std::make_unique<GlRenderTarget>(core_, context, width, height);
    // A surface that cannot be made gives no target.
    if (!target->surface.create(*core_, *context, width, height)) return nullptr;
    return target;
}

bool GlSpringCompositor::encode(const SourceTexture& source, SpringRenderTarget& target,
                                const CameraFrameState& camera, const SpringZoomSettings& settings,
                                std::int32_t splitCompare) const {
    const auto* picture = dynamic_cast<const GlSourceTexture*>(&source);
    auto* destination = dynamic_cast<GlRenderTarget*>(&target);
    if (picture == nullptr || destination == nullptr || picture->core != core_ ||
        destination->core != core_ || !destination->usableHere()) {
        return false;
    }
    // Binds the target's own context, which usableHere has just shown belongs to this thread.
    ContextGuard guard(core_->display, destination->context->context);
    if (!guard.ok()) return false;
    const bool drawn = encodeFrame(*core_, *destination->context, *picture, destination->surface, camera,
                                   settings, splitCompare);
    // glGetError runs before `drawn` is tested, so the error flag is cleared on both outcomes.
    return glGetError() == GL_NO_ERROR && drawn;
}

std::optional<QImage> GlSpringCompositor::renderImage(const SourceTexture& source, double outputWidth,
                                                      double outputHeight, const CameraFrameState& camera,
                                                      const SpringZoomSettings& settings,
                                                      std::int32_t splitCompare) const {
    const auto* picture = dynamic_cast<const GlSourceTexture*>(&source);
    if (picture == nullptr || picture->core != core_ ||
        !validImageSize(outputWidth, outputHeight, core_->maxTextureSize)) {
        return std::nullopt;
    }
    const int width = static_cast<int>(outputWidth);
    const int height = static_cast<int>(outputHeight);
    auto context = core_->threadContext();
    if (!context) return std::nullopt;
    ContextGuard guard(core_->display, context->context);
    if (!guard.ok()) return std::nullopt;
    // One scratch surface per thread context, reused while the size matches; alternating 1920 x
    // 1080 and 1280 x 720 rebuilds it each call.
    TargetSurface& scratch = context->scratch;
    if (scratch.width != width || scratch.height != height) {
        scratch.release();
        if (!scratch.create(*core_, *context, width, height)) return std::nullopt;
    }
    if (!encodeFrame(*core_, *context, *picture, scratch, camera, settings, splitCompare))
        return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    // The surface is read into the image's bits at its own line stride; a failed read gives no
    // image.
    if (!readSurfaceBGRA(scratch, image.bits(), static_cast<int>(image.bytesPerLine()))) return std::nullopt;
    return image;
}

}  // namespace lumaquill
