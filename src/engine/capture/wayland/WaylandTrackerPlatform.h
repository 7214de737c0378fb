#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/capture/TrackerPlatform.h"
#include "engine/capture/wayland/CompositorWindows.h"

namespace lumaquill::wayland {

// The tracker's services on Wayland, from what an ordinary client can honestly learn there:
//  - clicks from the accessibility bus (an element focused, checked or selected; see
//    AccessibleEventMonitor), placed on the screen with the element's window-relative frame plus
//    its window's origin from the compositor (CompositorWindows: sway's IPC today). An element whose
//    window the compositor does not place is not recorded.
//  - press times from the input devices (evdev) when this process can read them; matched with
//    those elements, and with the pointer position of the cast's cursor metadata when there is
//    one (ClickMatcher).
// There is no pointer motion on Wayland for other applications' windows: no moves are reported.
//
// Thread-safe; the monitor delivers on its own threads, one event at a time.
class WaylandTrackerPlatform : public TrackerPlatform {
public:
    // The pointer's global position when the screen cast knows it (cursor metadata), else none.
    using PointerSource = std::function<std::optional<ScreenPoint>()>;

    // `windows` may be null (nothing can be placed). `evdevFolder` is where input devices are
    // looked for; `pointer` may be empty.
    WaylandTrackerPlatform(std::shared_ptr<CompositorWindows> windows, std::string evdevFolder = "/dev/input",
                           PointerSource pointer = {});

    double now() override;
    std::unique_ptr<InputMonitor> startMonitor(InputHandler handler) override;
    std::vector<ScreenRect> screens() override;
    std::optional<std::string> frontmostApplicationName() override;

    // Which click sources a recording here would use, in the words the studio shows.
    std::string clickSourceDescription();

    // Whether input devices can be read here (evdev presses are used).
    bool inputDevicesReadable();

private:
    std::shared_ptr<CompositorWindows> windows_;
    std::string evdevFolder_;
    PointerSource pointer_;
};

// A click's place: the element's window-relative frame moved by its window's content origin.
std::optional<AccessibleElement> placeInWindow(const AccessibleElement& element, int processID,
                                               const std::vector<CompositorWindow>& windows);

}  // namespace lumaquill::wayland
