#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>

namespace lumaquill::x11 {

// Reads rectangles of a drawable into one shared-memory image (MIT-SHM), or with plain GetImage
// requests when the server offers no shared memory (a remote display). The pixels are 32-bit BGRA
// as the server stores a 24-bit visual (a 32-bit one adds premultiplied alpha in the fourth byte). Uses the
// caller's display, from one thread.
class XShmGrabber {
public:
    // Throws CapturePlatformError when the image cannot be made or the visual is not 32 bits.
    XShmGrabber(Display* display, int width, int height);
    // For drawables of another visual and depth than the screen's (a window with an alpha channel).
    XShmGrabber(Display* display, int width, int height, Visual* visual, int depth);
    ~XShmGrabber();
    XShmGrabber(const XShmGrabber&) = delete;
    XShmGrabber& operator=(const XShmGrabber&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // Reads the width×height rectangle at (x, y) of the drawable. False when the server refused it
    // (a window that is gone, a rectangle outside the drawable).
    bool grab(Drawable drawable, int x, int y);
    const std::uint8_t* pixels() const;
    int stride() const;

private:
    Display* display_;
    int width_;
    int height_;
    XImage* image_ = nullptr;  // shared-memory image, when MIT-SHM is used
    XShmSegmentInfo segment_{};
    bool attached_ = false;
    XImage* plain_ = nullptr;  // the last GetImage answer, without MIT-SHM
};

}  // namespace lumaquill::x11
