#include "engine/render/SpringRenderTarget.h"

#include <cstring>
#include <vector>

#include "engine/render/RenderCore.h"

namespace lumaquill {

using namespace render_detail;

namespace {

// Reads a target of 32-bit texels into byte rows of `rowBytes` (at most 4 x texel width) each.
bool readPacked(GLuint framebuffer, GLenum attachment, int texelWidth, int height, int rowBytes,
                std::uint8_t* dst, int stride) {
    if (dst == nullptr || stride < rowBytes) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glReadBuffer(attachment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (rowBytes == 4 * texelWidth && stride % 4 == 0) {
        glPixelStorei(GL_PACK_ROW_LENGTH, stride / 4);
        glReadPixels(0, 0, texelWidth, height, GL_RGBA, GL_UNSIGNED_BYTE, dst);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    } else {
        const std::size_t texelRow = static_cast<std::size_t>(texelWidth) * 4;
        std::vector<std::uint8_t> rows(texelRow * static_cast<std::size_t>(height));
        glReadPixels(0, 0, texelWidth, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        for (int y = 0; y < height; ++y) {
            std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * stride,
                        rows.data() + texelRow * static_cast<std::size_t>(y),
                        static_cast<std::size_t>(rowBytes));
        }
    }
    return glGetError() == GL_NO_ERROR;
}

}  // namespace

SpringRenderTarget::SpringRenderTarget(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SpringRenderTarget::~SpringRenderTarget() = default;

bool SpringRenderTarget::Impl::usableHere() const {
    return context && context->context != EGL_NO_CONTEXT &&
           context->owner == std::this_thread::get_id();
}

SpringRenderTarget::Impl::~Impl() {
    if (usableHere()) {
        ContextGuard guard(core->display, context->context);
        if (guard.ok()) surface.release();
        return;
    }
    // Dropped on another thread: the textures are shared and can go from here; the framebuffers
    // go with their context.
    auto here = core->threadContext();
    if (!here) return;
    ContextGuard guard(core->display, here->context);
    if (!guard.ok()) return;
    GLuint textures[] = {surface.color, surface.luma, surface.chromaU, surface.chromaV,
                         surface.field};
    glDeleteTextures(5, textures);
}

int SpringRenderTarget::width() const { return impl_->surface.width; }
int SpringRenderTarget::height() const { return impl_->surface.height; }

bool SpringRenderTarget::readBGRA(std::uint8_t* dst, int stride) const {
    if (!impl_->usableHere()) return false;
    ContextGuard guard(impl_->core->display, impl_->context->context);
    return guard.ok() && readSurfaceBGRA(impl_->surface, dst, stride);
}

bool SpringRenderTarget::readYUV420P(std::uint8_t* y, int yStride, std::uint8_t* u, int uStride,
                                     std::uint8_t* v, int vStride) const {
    if (!impl_->usableHere()) return false;
    ContextGuard guard(impl_->core->display, impl_->context->context);
    TargetSurface& surface = impl_->surface;
    if (!guard.ok() || !surface.ensureYuvTargets()) return false;
    const auto& core = *impl_->core;
    const int width = surface.width;
    const int height = surface.height;
    const int lumaTexels = (width + 3) / 4;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const int chromaTexels = (chromaWidth + 3) / 4;

    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, surface.color);
    glBindFramebuffer(GL_FRAMEBUFFER, surface.lumaFramebuffer);
    glViewport(0, 0, lumaTexels, height);
    glUseProgram(core.lumaPack);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, surface.chromaFramebuffer);
    glViewport(0, 0, chromaTexels, chromaHeight);
    glUseProgram(core.chromaPack);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    return readPacked(surface.lumaFramebuffer, GL_COLOR_ATTACHMENT0, lumaTexels, height, width, y,
                      yStride) &&
           readPacked(surface.chromaFramebuffer, GL_COLOR_ATTACHMENT0, chromaTexels, chromaHeight,
                      chromaWidth, u, uStride) &&
           readPacked(surface.chromaFramebuffer, GL_COLOR_ATTACHMENT1, chromaTexels, chromaHeight,
                      chromaWidth, v, vStride);
}

std::optional<QImage> SpringRenderTarget::toImage() const {
    QImage image(impl_->surface.width, impl_->surface.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    if (!readBGRA(image.bits(), static_cast<int>(image.bytesPerLine()))) return std::nullopt;
    return image;
}

}  // namespace lumaquill
