#pragma once

#include <memory>

namespace lumaquill {

class SpringCompositor;
class SpringRenderTarget;

// A source picture on the GPU, made by SpringCompositor::makeTexture and held by shared_ptr.
// It lives in the compositor's share group, so any thread may render from it. Rendering from a
// texture while another thread re-uploads into it (SpringCompositor::updateTexture) is not
// allowed: a texture that is updated per frame belongs to one thread (the exporter's own).
// It keeps the compositor's GPU state alive, so it may outlive the compositor object.
class SourceTexture {
public:
    ~SourceTexture();
    SourceTexture(const SourceTexture&) = delete;
    SourceTexture& operator=(const SourceTexture&) = delete;

    int width() const;
    int height() const;

    struct Impl;

private:
    explicit SourceTexture(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;

    friend class SpringCompositor;
    friend class SpringRenderTarget;
};

}  // namespace lumaquill
