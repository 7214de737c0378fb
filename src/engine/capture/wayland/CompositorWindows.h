#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/capture/CaptureGeometry.h"

namespace lumaquill::wayland {

// One top-level window as the compositor places it.
struct CompositorWindow {
    int processID = 0;
    std::string title;
    std::string appID;
    ScreenRect content;  // the window's content area, compositor (layout) coordinates
    bool focused = false;
    friend bool operator==(const CompositorWindow&, const CompositorWindow&) = default;
};

// What a Wayland compositor tells about its windows and outputs through its own interface. Normal
// Wayland clients cannot learn where windows are; where a compositor offers a way (sway's IPC
// today; GNOME and KDE would need their own), an implementation of this interface reads it.
// Calls may be slow (another process) but return within a short bound and never throw.
class CompositorWindows {
public:
    virtual ~CompositorWindows() = default;
    // The windows, in the compositor's tree order; empty when it cannot be asked.
    virtual std::vector<CompositorWindow> windows() = 0;
    // The outputs' rectangles in layout coordinates; empty when unknown.
    virtual std::vector<ScreenRect> outputs() = 0;
};

// The window of `processID` that an accessible window titled `title` belongs to: the one with that
// title, else the focused one of that process, else its only window. None when unclear.
std::optional<CompositorWindow> matchWindow(const std::vector<CompositorWindow>& windows, int processID,
                                            const std::optional<std::string>& title);

}  // namespace lumaquill::wayland
