#pragma once

namespace lumaquill {

// A source picture of a compositor, made by SpringCompositor::makeTexture and held by shared_ptr;
// each backend has its own kind. Any thread may render from it. Rendering from a texture while
// another thread re-uploads into it (SpringCompositor::updateTexture) is not allowed: a texture
// that is updated per frame belongs to one thread (the exporter's own). It keeps its backend's
// shared state alive, so it may outlive the compositor object.
class SourceTexture {
public:
    virtual ~SourceTexture() = default;
    SourceTexture(const SourceTexture&) = delete;
    SourceTexture& operator=(const SourceTexture&) = delete;

    // Size in pixels.
    int width() const { return width_; }
    int height() const { return height_; }

protected:
    SourceTexture(int width, int height) : width_(width), height_(height) {}

private:
    int width_;
    int height_;
};

}  // namespace lumaquill
