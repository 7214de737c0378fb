#include "engine/render/SourceTexture.h"

#include "engine/render/RenderCore.h"

namespace lumaquill {

SourceTexture::SourceTexture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SourceTexture::~SourceTexture() = default;

int SourceTexture::width() const { return impl_->width; }
int SourceTexture::height() const { return impl_->height; }

// The textures are released by their handles through the share group's root context; no context
// is made for the thread that drops the last reference.
SourceTexture::Impl::~Impl() {
    if (core && ready != nullptr) core->deleteSync(ready);
}

}  // namespace lumaquill
