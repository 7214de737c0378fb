#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/capture/CaptureGeometry.h"
#include "engine/capture/ShareableContent.h"
#include "engine/capture/x11/XDisplay.h"

namespace lumaquill::x11 {

// Reads the desktop over one X connection of its own: monitors (XRandR), the windows of the EWMH
// client list (or, with no window manager, the mapped top-level windows), the active window and
// the processes behind windows. One thread uses one desktop at a time.
class X11Desktop {
public:
    // Throws CapturePlatformError when the display cannot be opened.
    X11Desktop();

    Display* display() const { return display_.get(); }
    Window root() const { return root_; }

    // Displays (primary first) and windows (top-most first).
    ShareableContent shareableContent();
    std::vector<ScreenRect> screens();
    // The active window's process name, else its WM_CLASS class; none without an active window.
    std::optional<std::string> activeApplicationName();
    // The process owning the top-most viewable top-level window at a point.
    std::optional<int> processAt(ScreenPoint point);
    // A window's frame in root coordinates (with the window manager's decorations); none when the
    // window no longer exists.
    std::optional<ScreenRect> windowFrame(Window window);
    // Device pixels per logical point: QT_SCALE_FACTOR, else Xft.dpi / 96, else 1.
    double pixelRatio();

private:
    std::vector<Window> clientWindows();  // top-most first
    std::optional<int> processOf(Window window);
    std::optional<std::string> applicationName(Window window);
    std::optional<std::string> title(Window window);

    DisplayHandle display_;
    Window root_ = None;
};

// A process's name: the file name of its executable, else its command name.
std::optional<std::string> processName(int processID);

}  // namespace lumaquill::x11
