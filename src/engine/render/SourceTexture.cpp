#include "engine/render/SourceTexture.h"

#include "engine/render/RenderCore.h"

namespace lumaquill {

SourceTexture::SourceTexture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SourceTexture::~SourceTexture() = default;

int SourceTexture::width() const { return impl_->width; }
int SourceTexture::height() const { return impl_->height; }

SourceTexture::Impl::~Impl() {
    if (!core) return;
    auto context = core->threadContext();
    if (!context) return;
    render_detail::ContextGuard guard(core->display, context->context);
    if (!guard.ok()) return;
    glDeleteTextures(1, &texture);
    glDeleteTextures(3, planes.data());
    if (ready != nullptr) glDeleteSync(ready);
}

}  // namespace lumaquill
