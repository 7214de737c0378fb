#pragma once

// Internal to the render library: the shared GPU state behind GlSpringCompositor, its textures and
// render targets. Not part of the public interface.

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/SpringLayoutBlock.h"
#include "engine/render/SpringShaderLibrary.h"

namespace lumaquill {

namespace render_detail {

// Whether an EGL device that is a real GPU (not Mesa's software device) can be initialised.
bool hardwareGpuAvailable();

// Storage of backdrop fields: 10 bits per channel, renderable and filterable everywhere in
// OpenGL ES 3.0, filtered at full precision, and four times finer than the 8-bit output's steps
// so the dither still hides them (half floats cost more to fetch on llvmpipe).
inline constexpr GLenum kFieldFormat = GL_RGB10_A2;

// Uniform buffer binding points.
inline constexpr GLuint kSpringUniformsBinding = 0;
inline constexpr GLuint kSpringLayoutBinding = 1;
inline constexpr GLuint kColorConversionBinding = 2;

// Makes `context` current on the calling thread (surfaceless) and puts back the thread's previous
// EGL binding and client API on destruction.
class ContextGuard {
public:
    ContextGuard(EGLDisplay display, EGLContext context);
    ~ContextGuard();
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;
    bool ok() const { return ok_; }

private:
    EGLDisplay display_;
    EGLenum previousApi_;
    EGLDisplay previousDisplay_;
    EGLContext previousContext_;
    EGLSurface previousDraw_;
    EGLSurface previousRead_;
    bool switched_ = false;
    bool ok_ = false;
};

struct ThreadContext;
struct GlCore;

// The kinds of GL object a GlObject owns.
enum class GlObjectKind { texture, buffer, sampler, framebuffer };

// Owns one GL object name, as the FFmpeg handles own theirs; every GL object of the render
// library except the core's programs is held by one.
//   - Textures, buffers and samplers belong to the whole share group: they are deleted through the
//     core's root context, from any thread, without making a context for the calling thread.
//   - A framebuffer belongs to the thread context that made it (framebuffers are not shared): it is
//     deleted through that context on the context's own thread; dropped on another thread, or after
//     the context is gone, it is left to that context, whose destruction frees it.
// A handle holds no reference on the core: its owner keeps the core alive while the handle lives.
// Move-only; a moved-from or reset handle owns nothing.
class GlObject {
public:
    GlObject() = default;
    // `owner` is the thread context that made a framebuffer (unused for the other kinds).
    GlObject(GlObjectKind kind, GLuint name, const GlCore& core, const ThreadContext* owner = nullptr)
        : kind_(kind), name_(name), core_(&core), owner_(owner) {}
    GlObject(GlObject&& other) noexcept { *this = std::move(other); }
    GlObject& operator=(GlObject&& other) noexcept;
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    ~GlObject() { reset(); }

    GLuint get() const { return name_; }
    explicit operator bool() const { return name_ != 0; }
    void reset();

private:
    GlObjectKind kind_ = GlObjectKind::texture;
    GLuint name_ = 0;
    const GlCore* core_ = nullptr;
    const ThreadContext* owner_ = nullptr;
};

// A colour target with its framebuffer, plus the packed YUV targets made on first use. Lives in
// one thread context (framebuffers are not shared between contexts); create and the ensure...
// calls need that context current.
struct TargetSurface {
    int width = 0;
    int height = 0;
    GlObject color;  // RGBA8 storage holding B, G, R, A
    GlObject framebuffer;
    // YUV 4:2:0 packed as 32-bit unsigned words, each texel one 16 x 2 block of the frame:
    // luma of its even and its odd row (16 bytes each), and Cb and Cr (8 bytes each).
    GlObject lumaEven;
    GlObject lumaOdd;
    GlObject chroma;
    GlObject yuvFramebuffer;
    // The backdrop field, made on first use, in two versions drawn together: plain, and with the
    // window's wide drop shadow applied (for the backdrop away from the window's edge).
    GlObject field;
    GlObject shadedField;
    GlObject fieldFramebuffer;
    int fieldWidth = 0;
    int fieldHeight = 0;
    float fieldScale = 1;  // output pixels per field texel
    const GlCore* core = nullptr;
    const ThreadContext* owner = nullptr;

    bool create(const GlCore& core, const ThreadContext& owner, int w, int h);
    bool ensureYuvTargets();
    bool ensureField(GLenum format);
    void release() { *this = TargetSurface{}; }
};

// One EGL context of the share group, used by one thread only.
struct ThreadContext {
    std::thread::id owner;
    EGLContext context = EGL_NO_CONTEXT;  // EGL_NO_CONTEXT once released
    GlObject uniformBuffer;
    GlObject layoutBuffer;
    GlObject conversionBuffer;
    GlObject scratchFramebuffer;
    // Samples the source in the compositing passes. Its minimum and maximum LOD are both set to
    // the frame's mip level before each draw: llvmpipe then skips the per-pixel level selection
    // (a sampler object holds state of its own, so each context has one).
    GlObject sourceSampler;
    TargetSurface scratch;  // renderImage's reusable target

    // Deletes every object of this context (before the context itself is destroyed).
    void releaseObjects();
};

// The GL backend's shared state: the display, the share group's root context, the programs and
// the per-thread contexts.
struct GlCore : std::enable_shared_from_this<GlCore> {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext root = EGL_NO_CONTEXT;
    std::string description;
    GLint maxTextureSize = 0;

    std::array<GLuint, kPassCount> passes{};
    GLuint yuvPack = 0;
    GLuint yuvToRgb = 0;
    GLuint nv12ToRgb = 0;

    std::mutex mutex;
    std::vector<std::shared_ptr<ThreadContext>> contexts;
    // The root context is current on one thread at a time: held while deleting through it.
    mutable std::mutex rootMutex;

    GlCore() = default;
    GlCore(const GlCore&) = delete;
    GlCore& operator=(const GlCore&) = delete;
    ~GlCore();

    // Opens the display, the share-group root context and builds every program. Throws
    // CompositorError.
    static std::shared_ptr<GlCore> create(const SpringShaderLibrary& library);

    // The calling thread's context, made on first use; nullptr when EGL refuses one.
    std::shared_ptr<ThreadContext> threadContext();
    // Releases the context of a thread that is ending.
    void dropThread(std::thread::id id);

    // Deletes a shared object (texture, buffer, sampler) or a sync object through the root
    // context; any thread, any context current.
    void deleteShared(GlObjectKind kind, GLuint name) const;
    void deleteSync(GLsync sync) const;

    GLuint program(Pass pass) const { return passes[static_cast<std::size_t>(pass) - 1]; }

private:
    void releaseContext(ThreadContext& context);
};

// A single-level 2D texture with clamped edges and the given filter, bound to GL_TEXTURE_2D (the
// context must be current).
GLuint makeTexture2D(GLenum internalFormat, int width, int height, GLint filter);

// Reads a surface as BGRA rows into dst (its context must be current).
bool readSurfaceBGRA(const TargetSurface& surface, std::uint8_t* dst, int stride);

}  // namespace render_detail

}  // namespace lumaquill
