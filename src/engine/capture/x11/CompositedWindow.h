#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>

#include "engine/capture/CaptureGeometry.h"
#include "engine/capture/x11/XShmGrabber.h"

namespace lumaquill::x11 {

// Reads a window's own contents while a compositing manager runs: the window manager's frame
// around it (its top-level, a child of the root) is redirected off screen, so its pixmap
// (XComposite) holds what it shows even where other windows cover it. Uses the caller's display,
// from one thread.
class CompositedWindow {
public:
    // Reads width×height rectangles of `window`'s place.
    CompositedWindow(Display* display, Window window, int width, int height);
    ~CompositedWindow();
    CompositedWindow(const CompositedWindow&) = delete;
    CompositedWindow& operator=(const CompositedWindow&) = delete;

    // Reads the rectangle at `origin` (root coordinates, inside the window's top-level) from the
    // top-level's pixmap; the grabber then holds the pixels. Null when that cannot be done now: no
    // compositing manager, the window unmapped or gone, the rectangle not inside it; the caller
    // then reads the screen instead.
    XShmGrabber* grab(ScreenPoint origin);

private:
    bool refresh();  // the top-level's place and pixmap, named again when its size changed
    void release();

    Display* display_;
    Window window_;
    Window toplevel_ = None;
    Pixmap pixmap_ = None;
    int x_ = 0, y_ = 0;  // the top-level's outer corner in the root
    int pixmapWidth_ = 0, pixmapHeight_ = 0;
    int depth_ = 0;
    int width_, height_;  // of the rectangles read
    std::unique_ptr<XShmGrabber> grabber_;
};

// Whether a compositing manager runs on the display's default screen.
bool compositorRunning(Display* display);

}  // namespace lumaquill::x11
