/*
 * Opens a windowless EGL display, builds the OpenGL ES 3.0 programs and manages one EGL context
 * per calling thread, all in one share group rooted at a context made when the display opens.
 * GlCore::create picks a display through openDisplay, makes the root current with a ContextGuard,
 * checks that the shader sources declare their entry functions, then links one program per pass
 * plus three YUV helper programs. threadContext lazily makes a context that shares with the root,
 * gives it its own buffers and sampler, and registers the core with a thread_local exit hook that
 * later calls dropThread. GlObject handles send textures, buffers and samplers to deleteShared,
 * which uses the root under rootMutex; a framebuffer is deleted only on its owning context's
 * thread. TargetSurface's create and ensure calls need the owning thread context current.
 */
#include "engine/render/RenderCore.h"

#include <EGL/eglext.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <regex>
#include <string_view>
#include <utility>

#include "engine/render/CompositorError.h"

namespace lumaquill {

using namespace render_detail;

namespace {

// ---- EGL display selection ------------------------------------------------------------------

bool hasExtension(const char* list, std::string_view name) {
    // A null list, as from a failed query, counts as lacking every extension.
    if (list == nullptr) return false;
    std::string_view all(list);
    std::size_t pos = 0;
    // Only whole space-separated tokens match: searching "EGL_KHR_x" in "EGL_KHR_x_y EGL_KHR_x"
    // first hits offset 0, fails endOk on the '_', then finds the second token.
    while ((pos = all.find(name, pos)) != std::string_view::npos) {
        bool startOk = pos == 0 || all[pos - 1] == ' ';
        bool endOk = pos + name.size() == all.size() || all[pos + name.size()] == ' ';
        if (startOk && endOk) return true;
        // Resumes the search after the rejected hit.
        pos += name.size();
    }
    return false;
}

// Written by tryDisplay only on success; openDisplay then sets platform, which becomes the start
// of the core's description.
struct OpenedDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext root = EGL_NO_CONTEXT;
    std::string platform;
};

// Used for both the root and every thread context, so all of them are ES 3.0 contexts that can
// share one group.
const EGLint kContextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};

// Initialises a display and makes an OpenGL ES 3.0 context on it that can be current without a
// surface. Displays are process-wide and never terminated here: another compositor may use the
// same one.
bool tryDisplay(EGLDisplay display, OpenedDisplay& out) {
    if (display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return false;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // Required because every context here is made current with EGL_NO_SURFACE (see ContextGuard).
    if (!hasExtension(extensions, "EGL_KHR_surfaceless_context")) return false;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return false;

    EGLConfig config = nullptr;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLint count = 0;
    // When no config matches, the display is still usable only if it allows config-less contexts;
    // the null config is stored in the core and reused by threadContext.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        if (!hasExtension(extensions, "EGL_KHR_no_config_context")) return false;
        config = nullptr;  // EGL_NO_CONFIG_KHR
    }
    // No share context: this one becomes the share group's root, which every later thread context
    // names as its share context.
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, kContextAttributes);
    if (context == EGL_NO_CONTEXT) return false;
    out.display = display;
    out.config = config;
    out.root = context;
    return true;
}

// A device counts as software only when it advertises EGL_MESA_device_software; without the query
// entry point every device counts as hardware.
bool isSoftwareDevice(EGLDeviceEXT device) {
    auto queryDeviceString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (queryDeviceString == nullptr) return false;
    return hasExtension(queryDeviceString(device, EGL_EXTENSIONS), "EGL_MESA_device_software");
}

// The EGL devices, hardware and software (Mesa's llvmpipe device), in the driver's order.
struct DeviceList {
    std::vector<EGLDeviceEXT> hardware, software;
};

// Asks for the count first, then fills the vector; without the device platform extension the list
// stays empty.
DeviceList listDevices(const char* clientExtensions) {
    DeviceList list;
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (!hasExtension(clientExtensions, "EGL_EXT_platform_device") || queryDevices == nullptr) return list;
    EGLint count = 0;
    if (!queryDevices(0, nullptr, &count) || count <= 0) return list;
    std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
    if (!queryDevices(count, devices.data(), &count)) return list;
    // The second query may report fewer devices than the first; the vector shrinks to match.
    devices.resize(static_cast<std::size_t>(std::max(count, 0)));
    // Each group keeps the driver's order.
    for (auto device : devices) (isSoftwareDevice(device) ? list.software : list.hardware).push_back(device);
    return list;
}

// The EGL device platform (real GPUs first), then Mesa's surfaceless platform, then software
// devices. None of them needs a display server.
std::optional<OpenedDisplay> openDisplay() {
    // Client extensions are queried without a display; if that fails, or the platform-display
    // entry point is missing, no display is tried.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (client == nullptr || getPlatformDisplay == nullptr) return std::nullopt;
    const auto [hardware, software] = listDevices(client);
    // One OpenedDisplay serves every attempt; tryDisplay leaves it untouched on failure.
    OpenedDisplay opened;
    for (auto device : hardware) {
        if (tryDisplay(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr), opened)) {
            opened.platform = "EGL device";
            return opened;
        }
    }
    // Tried only when the client advertises the surfaceless platform.
    if (hasExtension(client, "EGL_MESA_platform_surfaceless") &&
        tryDisplay(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), opened)) {
        opened.platform = "Mesa surfaceless";
        return opened;
    }
    for (auto device : software) {
        if (tryDisplay(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr), opened)) {
            opened.platform = "EGL software device";
            return opened;
        }
    }
    return std::nullopt;
}

}  // namespace

// Checks less than tryDisplay does: a device that initialises counts here even without the
// surfaceless extension or an ES 3.0 context.
bool render_detail::hardwareGpuAvailable() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (client == nullptr || getPlatformDisplay == nullptr) return false;
    for (auto device : listDevices(client).hardware) {
        EGLint major = 0, minor = 0;
        const EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor)) return true;
    }
    return false;
}

namespace {

// ---- programs ---------------------------------------------------------------------------------

const char* const kMissingFunctions =
    "Missing springCompositeVertex/springCompositeFragment in default metallib";

// The log buffer is sized by GL_INFO_LOG_LENGTH, which counts the terminating NUL, so "error\n\0"
// comes back as "error".
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

GLuint compileShader(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least one byte, so data() is writable even when the driver reports length 0.
        std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        glDeleteShader(shader);
        std::string message = trimmed(log);
        // An empty log is replaced by a generic message, so the error always carries text.
        throw CompositorError::pipelineFailed(message.empty() ? "shader compilation failed" : message);
    }
    return shader;
}

GLuint linkProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    // The vertex shader is compiled first; if the fragment shader throws, the vertex shader is
    // deleted before the rethrow.
    GLuint vertex = compileShader(GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = 0;
    try {
        fragment = compileShader(GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Deleting attached shaders only flags them; GL frees them with the program, so nothing else
    // has to track them.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        glDeleteProgram(program);
        std::string message = trimmed(log);
        throw CompositorError::pipelineFailed(message.empty() ? "program link failed" : message);
    }
    return program;
}

std::string withPrelude(const std::string& defines, const std::string& body) {
    return "#version 300 es\n" + defines + "#line 1\n" + body;
}

// A block the program doesn't declare, or that the linker dropped, yields GL_INVALID_INDEX and is
// skipped.
void bindBlock(GLuint program, const char* name, GLuint binding) {
    GLuint index = glGetUniformBlockIndex(program, name);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, binding);
}

// glUniform1i sets the current program, hence glUseProgram; the program stays bound, which create
// undoes with glUseProgram(0).
void bindSampler(GLuint program, const char* name, GLint unit) {
    GLint location = glGetUniformLocation(program, name);
    if (location >= 0) {
        glUseProgram(program);
        glUniform1i(location, unit);
    }
}

// Path of a shader file inside the Qt resource system.
QString resourcePath(const char* name) { return QStringLiteral(":/lumaquill/shaders/") + name; }

}  // namespace

// ---- context guard ---------------------------------------------------------------------------

ContextGuard::ContextGuard(EGLDisplay display, EGLContext context)
    : display_(display),
      previousApi_(eglQueryAPI()),
      previousDisplay_(EGL_NO_DISPLAY),
      previousContext_(EGL_NO_CONTEXT),
      previousDraw_(EGL_NO_SURFACE),
      previousRead_(EGL_NO_SURFACE) {
    // With no context nothing is switched: ok() stays false and the destructor restores no
    // binding.
    if (context == EGL_NO_CONTEXT) return;
    // ES is bound first because eglGetCurrentContext reports the context of the thread's bound
    // client API.
    if (previousApi_ != EGL_OPENGL_ES_API) eglBindAPI(EGL_OPENGL_ES_API);
    previousContext_ = eglGetCurrentContext();
    // Already current, so no switch is made and the destructor leaves it bound; a guard on the
    // root while the root is current, as in ~GlCore's deletes, keeps it current.
    if (previousContext_ == context) {
        ok_ = true;
        return;
    }
    // The full previous binding is recorded so the destructor can put it back.
    previousDisplay_ = eglGetCurrentDisplay();
    previousDraw_ = eglGetCurrentSurface(EGL_DRAW);
    previousRead_ = eglGetCurrentSurface(EGL_READ);
    switched_ = true;
    // Making a context current with no surface relies on EGL_KHR_surfaceless_context, which
    // tryDisplay required.
    ok_ = eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

ContextGuard::~ContextGuard() {
    if (switched_) {
        // Puts back the earlier binding, or unbinds through this guard's display when the thread
        // had none.
        if (previousContext_ != EGL_NO_CONTEXT && previousDisplay_ != EGL_NO_DISPLAY) {
            eglMakeCurrent(previousDisplay_, previousDraw_, previousRead_, previousContext_);
        } else {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
    }
    // Restores the thread's earlier client API if it was a different one.
    if (previousApi_ != EGL_OPENGL_ES_API && previousApi_ != EGL_NONE) eglBindAPI(previousApi_);
}

// ---- target surfaces ---------------------------------------------------------------------------

GLuint render_detail::makeTexture2D(GLenum internalFormat, int width, int height, GLint filter) {
    // Immutable storage with one level; the texture is left bound to GL_TEXTURE_2D on the active
    // unit.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

namespace {

bool framebufferComplete() { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

// Records the making context so reset deletes the framebuffer only on that context's thread.
GlObject newFramebuffer(const GlCore& core, const ThreadContext& owner) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return GlObject(GlObjectKind::framebuffer, name, core, &owner);
}

// No owner: textures belong to the whole share group.
GlObject newTexture(const GlCore& core, GLenum internalFormat, int width, int height, GLint filter) {
    return GlObject(GlObjectKind::texture, makeTexture2D(internalFormat, width, height, filter), core);
}

}  // namespace

// ---- GL object handles ------------------------------------------------------------------------

GlObject& GlObject::operator=(GlObject&& other) noexcept {
    // Drops this handle's own name first, then takes the other's; the source is left with name 0,
    // so its destructor does nothing. Self-assignment is a no-op.
    if (this != &other) {
        reset();
        kind_ = other.kind_;
        name_ = std::exchange(other.name_, 0);
        core_ = other.core_;
        owner_ = other.owner_;
    }
    return *this;
}

void GlObject::reset() {
    const GLuint name = std::exchange(name_, 0);
    // Empty and default-constructed handles do nothing.
    if (name == 0 || core_ == nullptr) return;
    if (kind_ != GlObjectKind::framebuffer) {
        core_->deleteShared(kind_, name);
        return;
    }
    // Elsewhere the framebuffer goes with its context.
    if (owner_ == nullptr || owner_->context == EGL_NO_CONTEXT ||
        owner_->owner != std::this_thread::get_id()) {
        return;
    }
    // Usually the owner is already current and the guard switches nothing.
    ContextGuard guard(core_->display, owner_->context);
    if (guard.ok()) glDeleteFramebuffers(1, &name);
}

void GlCore::deleteShared(GlObjectKind kind, GLuint name) const {
    // The root can be current on one thread at a time, so deletions from different threads take
    // turns.
    std::lock_guard lock(rootMutex);
    ContextGuard guard(display, root);
    if (!guard.ok()) return;
    switch (kind) {
        case GlObjectKind::texture:
            glDeleteTextures(1, &name);
            break;
        case GlObjectKind::buffer:
            glDeleteBuffers(1, &name);
            break;
        case GlObjectKind::sampler:
            glDeleteSamplers(1, &name);
            break;
        case GlObjectKind::framebuffer:
            break;  // never shared
    }
}

void GlCore::deleteSync(GLsync sync) const {
    std::lock_guard lock(rootMutex);
    ContextGuard guard(display, root);
    if (guard.ok()) glDeleteSync(sync);
}

// Needs a context of the share group current on the calling thread.
void ThreadContext::releaseObjects() {
    // Its framebuffers are deleted only if this is their thread (switching to their context if
    // needed); its texture handles and the buffers and sampler below go through the root.
    scratch.release();
    uniformBuffer.reset();
    layoutBuffer.reset();
    conversionBuffer.reset();
    scratchFramebuffer.reset();
    sourceSampler.reset();
}

// ---- target surfaces ---------------------------------------------------------------------------

bool TargetSurface::create(const GlCore& c, const ThreadContext& o, int w, int h) {
    core = &c;
    owner = &o;
    width = w;
    height = h;
    // The colour texture is linear-filtered with clamped edges.
    color = newTexture(c, GL_RGBA8, w, h, GL_LINEAR);
    framebuffer = newFramebuffer(c, o);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.get(), 0);
    // glGetError also catches failed storage, such as a size over the driver's maximum texture
    // size.
    bool ok = framebufferComplete() && glGetError() == GL_NO_ERROR;
    // Empties every handle and resets the sizes, so a failed surface owns nothing.
    if (!ok) release();
    return ok;
}

bool TargetSurface::ensureField(GLenum format) {
    // Later calls return at once, whatever format they pass.
    if (fieldFramebuffer) return true;
    // When the smaller output side is below kFieldTexelsAcross the scale stays 1 and the field
    // matches the output size; otherwise the smaller side maps to about kFieldTexelsAcross texels.
    fieldScale = std::max(1.0f, static_cast<float>(std::min(width, height)) / kFieldTexelsAcross);
    // Rounded up so the field covers the whole output; a scale of 2 on a 1081-pixel width gives
    // 541 texels.
    fieldWidth = std::max(1, static_cast<int>(std::ceil(static_cast<float>(width) / fieldScale)));
    fieldHeight = std::max(1, static_cast<int>(std::ceil(static_cast<float>(height) / fieldScale)));
    field = newTexture(*core, format, fieldWidth, fieldHeight, GL_LINEAR);
    shadedField = newTexture(*core, format, fieldWidth, fieldHeight, GL_LINEAR);
    fieldFramebuffer = newFramebuffer(*core, *owner);
    glBindFramebuffer(GL_FRAMEBUFFER, fieldFramebuffer.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, field.get(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, shadedField.get(), 0);
    const GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    // Both attachments are written by one draw: the plain field and the shaded field.
    glDrawBuffers(2, buffers);
    const bool ok = framebufferComplete() && glGetError() == GL_NO_ERROR;
    // Everything is reset on failure, so the next call tries again from scratch.
    if (!ok) {
        fieldFramebuffer.reset();
        field.reset();
        shadedField.reset();
    }
    return ok;
}

bool TargetSurface::ensureYuvTargets() {
    if (yuvFramebuffer) return true;
    // Rounded up: a 1920 x 1080 frame gives 120 x 540 blocks, a 1921 x 1081 frame 121 x 541.
    const int blocksAcross = (width + 15) / 16;
    const int blocksDown = (height + 1) / 2;
    // Unsigned integer textures can't be linearly filtered, hence GL_NEAREST.
    lumaEven = newTexture(*core, GL_RGBA32UI, blocksAcross, blocksDown, GL_NEAREST);
    lumaOdd = newTexture(*core, GL_RGBA32UI, blocksAcross, blocksDown, GL_NEAREST);
    chroma = newTexture(*core, GL_RGBA32UI, blocksAcross, blocksDown, GL_NEAREST);
    yuvFramebuffer = newFramebuffer(*core, *owner);
    glBindFramebuffer(GL_FRAMEBUFFER, yuvFramebuffer.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, lumaEven.get(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, lumaOdd.get(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, chroma.get(), 0);
    const GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
    glDrawBuffers(3, buffers);
    const bool ok = framebufferComplete() && glGetError() == GL_NO_ERROR;
    if (!ok) {
        yuvFramebuffer.reset();
        lumaEven.reset();
        lumaOdd.reset();
        chroma.reset();
    }
    return ok;
}

// The colour texture stores B, G, R, A in RGBA8 order, so reading it as GL_RGBA gives BGRA bytes.
// Row y of dst receives framebuffer row y, counted as GL counts rows, from the bottom.
bool render_detail::readSurfaceBGRA(const TargetSurface& surface, std::uint8_t* dst, int stride) {
    if (dst == nullptr || stride < 4 * surface.width || !surface.framebuffer) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer.get());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Alignment 1, so GL adds no padding of its own between rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (stride % 4 == 0) {
        // Row length is set in pixels: a stride of 8192 bytes for a 1920-pixel surface gives 2048,
        // and GL writes straight into dst. It is set back to 0 afterwards so later reads are
        // unaffected.
        glPixelStorei(GL_PACK_ROW_LENGTH, stride / 4);
        glReadPixels(0, 0, surface.width, surface.height, GL_RGBA, GL_UNSIGNED_BYTE, dst);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    } else {
        // A stride that isn't a whole number of pixels: read tightly into a temporary buffer, then
        // copy each row to its place.
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(surface.width) * 4 *
                                       static_cast<std::size_t>(surface.height));
        glReadPixels(0, 0, surface.width, surface.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        for (int y = 0; y < surface.height; ++y) {
            std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * stride,
                        rows.data() + static_cast<std::size_t>(y) * 4 * surface.width,
                        static_cast<std::size_t>(surface.width) * 4);
        }
    }
    return glGetError() == GL_NO_ERROR;
}

// ---- core ------------------------------------------------------------------------------------

std::shared_ptr<GlCore> GlCore::create(const SpringShaderLibrary& library) {
    auto opened = openDisplay();
    // No usable display on any platform.
    if (!opened) throw CompositorError::metalUnavailable();

    auto core = std::make_shared<GlCore>();
    core->display = opened->display;
    core->config = opened->config;
    core->root = opened->root;

    // Held for the rest of create, so every GL call below goes to the root; it restores the
    // caller's binding on return or throw.
    ContextGuard guard(core->display, core->root);
    if (!guard.ok()) throw CompositorError::metalUnavailable();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // The platform label, a colon, then the driver's GL_RENDERER string, or "unknown".
    core->description = opened->platform + ": " + (renderer != nullptr ? renderer : "unknown");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &core->maxTextureSize);

    // Compiled once for the process; they check only that each source declares a void function
    // with that name.
    static const std::regex vertexFunction(R"(\bvoid\s+springCompositeVertex\s*\()");
    static const std::regex fragmentFunction(R"(\bvoid\s+springCompositeFragment\s*\()");
    if (!std::regex_search(library.vertexSource, vertexFunction) ||
        !std::regex_search(library.fragmentSource, fragmentFunction)) {
        throw CompositorError::pipelineFailed(kMissingFunctions);
    }

    const std::string prelude = shaderPrelude();
    // Passes count from 1, matching program(), which subtracts 1. Every pass compiles the same
    // sources, told apart by LQ_PASS, and an appended main calls the entry function.
    for (int pass = 1; pass <= kPassCount; ++pass) {
        std::string defines = prelude + "#define LQ_PASS " + std::to_string(pass) + "\n";
        GLuint program = linkProgram(
            withPrelude(defines, library.vertexSource + "\nvoid main() { springCompositeVertex(); }\n"),
            withPrelude(defines, library.fragmentSource + "\nvoid main() { springCompositeFragment(); }\n"));
        core->passes[static_cast<std::size_t>(pass - 1)] = program;
        bindBlock(program, "SpringUniforms", kSpringUniformsBinding);
        bindBlock(program, "SpringLayout", kSpringLayoutBinding);
        // The source is sampled on texture unit 0 and the field on unit 1.
        bindSampler(program, "uSource", 0);
        bindSampler(program, "uField", 1);
    }

    // Reads a helper shader from the Qt resources; a missing one throws pipelineFailed with its
    // name.
    auto helper = [](const char* name) {
        QFile file(resourcePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            throw CompositorError::pipelineFailed(std::string("missing shader resource ") + name);
        }
        return file.readAll().toStdString();
    };
    const std::string fullFrame = helper("FullFrame.vert.glsl");
    core->yuvPack = linkProgram(withPrelude("", fullFrame), withPrelude("", helper("YuvPack.frag.glsl")));
    const std::string yuvToRgb = helper("YuvToRgb.frag.glsl");
    // One fragment source built twice: LQ_NV12 0 for the yuvToRgb program, 1 for nv12ToRgb.
    core->yuvToRgb = linkProgram(withPrelude("", fullFrame), withPrelude("#define LQ_NV12 0\n", yuvToRgb));
    core->nv12ToRgb = linkProgram(withPrelude("", fullFrame), withPrelude("#define LQ_NV12 1\n", yuvToRgb));
    bindSampler(core->yuvPack, "uFrame", 0);
    for (GLuint program : {core->yuvToRgb, core->nv12ToRgb}) {
        bindSampler(program, "uPlaneY", 0);
        bindSampler(program, "uPlaneU", 1);
        bindSampler(program, "uPlaneV", 2);
        bindBlock(program, "ColorConversion", kColorConversionBinding);
    }
    // bindSampler left a program bound. glFinish completes the root's work before any other
    // context of the share group uses the programs.
    glUseProgram(0);
    glFinish();
    return core;
}

GlCore::~GlCore() {
    {
        // Held throughout, so no thread can add a context while they are being torn down.
        std::lock_guard lock(mutex);
        if (root != EGL_NO_CONTEXT) {
            ContextGuard guard(display, root);
            if (guard.ok()) {
                // Runs with the root current; framebuffers of other threads' contexts are left to
                // the context destruction below.
                for (auto& context : contexts) context->releaseObjects();
                // glDeleteProgram ignores 0, so programs never built are harmless here.
                for (GLuint program : passes) glDeleteProgram(program);
                for (GLuint program : {yuvPack, yuvToRgb, nv12ToRgb}) {
                    glDeleteProgram(program);
                }
                glFinish();
            }
        }
        for (auto& context : contexts) {
            if (context->context != EGL_NO_CONTEXT) eglDestroyContext(display, context->context);
            context->context = EGL_NO_CONTEXT;
        }
        contexts.clear();
    }
    // The root goes last, after every context that shares with it.
    if (root != EGL_NO_CONTEXT) eglDestroyContext(display, root);
}

namespace {

// Set once the thread's exit hook has run: contexts made after that (by objects destroyed later
// during the thread's or the process's teardown) are released with their compositor instead.
thread_local bool threadEnding = false;

// Releases this thread's contexts of every compositor still alive when the thread ends.
struct ThreadExitHook {
    // Weak, so the hook never keeps a compositor alive.
    std::vector<std::weak_ptr<GlCore>> cores;
    ~ThreadExitHook() {
        // Set first, so contexts made during the releases below are not registered with a hook
        // that is already running.
        threadEnding = true;
        const auto id = std::this_thread::get_id();
        for (auto& weak : cores) {
            // Compositors already destroyed are skipped; their contexts went with them.
            if (auto core = weak.lock()) core->dropThread(id);
        }
    }
};

// Destroyed as the thread exits, which runs the releases above.
thread_local ThreadExitHook threadExitHook;

}  // namespace

std::shared_ptr<ThreadContext> GlCore::threadContext() {
    const auto id = std::this_thread::get_id();
    std::lock_guard lock(mutex);
    for (auto& context : contexts) {
        if (context->owner == id) {
            // An entry whose context is EGL_NO_CONTEXT yields nullptr rather than a new context.
            return context->context != EGL_NO_CONTEXT ? context : nullptr;
        }
    }
    // eglCreateContext uses the thread's bound API.
    EGLenum previousApi = eglQueryAPI();
    eglBindAPI(EGL_OPENGL_ES_API);
    // Shares with the root, so the programs and every shared texture, buffer and sampler are
    // visible in it.
    EGLContext created = eglCreateContext(display, config, root, kContextAttributes);
    if (previousApi != EGL_OPENGL_ES_API && previousApi != EGL_NONE) eglBindAPI(previousApi);
    // Nothing is recorded, so the thread's next call tries again.
    if (created == EGL_NO_CONTEXT) return nullptr;

    auto context = std::make_shared<ThreadContext>();
    context->owner = id;
    context->context = created;
    {
        // The new context is made current to create its own objects; if that fails, it is
        // destroyed and nothing is kept.
        ContextGuard guard(display, created);
        if (!guard.ok()) {
            eglDestroyContext(display, created);
            return nullptr;
        }
        // Names only: the uniforms, layout and colour-conversion buffers get their storage later.
        GLuint buffers[3] = {};
        glGenBuffers(3, buffers);
        context->uniformBuffer = GlObject(GlObjectKind::buffer, buffers[0], *this);
        context->layoutBuffer = GlObject(GlObjectKind::buffer, buffers[1], *this);
        context->conversionBuffer = GlObject(GlObjectKind::buffer, buffers[2], *this);
        GLuint sampler = 0;
        glGenSamplers(1, &sampler);
        context->sourceSampler = GlObject(GlObjectKind::sampler, sampler, *this);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Recorded before the hook registration; a thread already ending keeps its context until the
    // core is destroyed.
    contexts.push_back(context);
    if (threadEnding) return context;
    auto& hooked = threadExitHook.cores;
    // Drops entries of compositors already destroyed, so a thread that outlives many compositors
    // keeps a short list.
    hooked.erase(std::remove_if(hooked.begin(), hooked.end(),
                                [](const std::weak_ptr<GlCore>& weak) { return weak.expired(); }),
                 hooked.end());
    // weak_from_this needs the core to be owned by a shared_ptr, which create ensures.
    hooked.push_back(weak_from_this());
    return context;
}

void GlCore::releaseContext(ThreadContext& context) {
    // Repeated calls do nothing once the context is released.
    if (context.context == EGL_NO_CONTEXT) return;
    {
        ContextGuard guard(display, context.context);
        // The guard is gone before eglDestroyContext, so the context is no longer current when
        // destroyed.
        if (guard.ok()) context.releaseObjects();
    }
    eglDestroyContext(display, context.context);
    context.context = EGL_NO_CONTEXT;
}

void GlCore::dropThread(std::thread::id id) {
    // The shared_ptr keeps the context alive through the release even after it leaves the list.
    std::shared_ptr<ThreadContext> found;
    {
        std::lock_guard lock(mutex);
        for (auto it = contexts.begin(); it != contexts.end(); ++it) {
            if ((*it)->owner == id) {
                found = *it;
                contexts.erase(it);
                break;
            }
        }
    }
    // The release runs outside the mutex, so its GL work doesn't hold up other threads'
    // threadContext calls.
    if (found) releaseContext(*found);
}

}  // namespace lumaquill
