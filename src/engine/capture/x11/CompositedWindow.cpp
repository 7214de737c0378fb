#include "engine/capture/x11/CompositedWindow.h"

#include <X11/extensions/Xcomposite.h>

#include <cmath>
#include <string>

#include "engine/capture/x11/XDisplay.h"

namespace lumaquill::x11 {

namespace {

// The ancestor of `window` that is a child of the root (the window manager's frame, or the
// window itself without one); None when the window is gone.
Window toplevelOf(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    for (Window current = window;;) {
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        ErrorTrap trap(display);
        const Status status = XQueryTree(display, current, &rootReturn, &parent, &children, &count);
        XPtr<Window> owned(children);
        if (!status || trap.failed() || parent == None) return None;
        if (parent == root) return current;
        current = parent;
    }
}

}  // namespace

bool compositorRunning(Display* display) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, atom(display, name.c_str())) != None;
}

CompositedWindow::CompositedWindow(Display* display, Window window, int width, int height)
    : display_(display), window_(window), width_(width), height_(height) {
    int event = 0, error = 0;
    int major = 0, minor = 2;
    if (!XCompositeQueryExtension(display_, &event, &error) ||
        !XCompositeQueryVersion(display_, &major, &minor) || (major == 0 && minor < 2))
        window_ = None;  // no named pixmaps: every grab falls back
}

CompositedWindow::~CompositedWindow() { release(); }

void CompositedWindow::release() {
    grabber_.reset();
    if (pixmap_ != None) XFreePixmap(display_, pixmap_);
    pixmap_ = None;
}

bool CompositedWindow::refresh() {
    if (window_ == None || !compositorRunning(display_)) {
        release();
        return false;
    }
    if (toplevel_ == None) toplevel_ = toplevelOf(display_, window_);
    if (toplevel_ == None) return false;
    XWindowAttributes attributes{};
    {
        ErrorTrap trap(display_);
        if (!XGetWindowAttributes(display_, toplevel_, &attributes) || trap.failed()) {
            toplevel_ = None;  // reparented or gone: looked up again next time
            release();
            return false;
        }
    }
    if (attributes.map_state != IsViewable) {
        release();  // an unmapped window has no contents to name
        return false;
    }
    x_ = attributes.x;
    y_ = attributes.y;
    const int width = attributes.width + 2 * attributes.border_width;
    const int height = attributes.height + 2 * attributes.border_width;
    if (pixmap_ == None || width != pixmapWidth_ || height != pixmapHeight_ || attributes.depth != depth_) {
        release();
        ErrorTrap trap(display_);
        const Pixmap pixmap = XCompositeNameWindowPixmap(display_, toplevel_);
        if (trap.failed()) {
            // Not redirected (the compositing manager leaves it alone): no pixmap to read.
            return false;
        }
        pixmap_ = pixmap;
        pixmapWidth_ = width;
        pixmapHeight_ = height;
        depth_ = attributes.depth;
        try {
            grabber_ = std::make_unique<XShmGrabber>(display_, width_, height_, attributes.visual, depth_);
        } catch (const std::exception&) {
            release();
            return false;
        }
    }
    return true;
}

XShmGrabber* CompositedWindow::grab(ScreenPoint origin) {
    if (!refresh()) return nullptr;
    const int left = int(std::lround(origin.x)) - x_;
    const int top = int(std::lround(origin.y)) - y_;
    if (left < 0 || top < 0 || left + width_ > pixmapWidth_ || top + height_ > pixmapHeight_) return nullptr;
    if (!grabber_->grab(pixmap_, left, top)) {
        release();  // named again on the next frame
        return nullptr;
    }
    return grabber_.get();
}

}  // namespace lumaquill::x11
