#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/capture/CaptureGeometry.h"
#include "engine/capture/TrackerPlatform.h"

typedef struct _AtspiAccessible AtspiAccessible;

namespace lumaquill::atspi {

// The "AX..." role name for an AT-SPI role name (atspi_role_get_name: "push button", "check box",
// "entry", ...). Roles without an equivalent map to "AXUnknown".
std::string axRoleName(std::string_view atspiRoleName);

// Finds the deepest accessible element at a screen point over the accessibility bus (libatspi).
//
// Every bus call waits at most a short time (a hung application answers nothing and the lookup
// gives up), and one lookup stops asking after about a second in all. Not thread-safe: one thread
// uses one lookup (the tracker's event thread). The first lookup connects to the accessibility bus.
class ElementLookup {
public:
    // `processID` is the process owning the top-most window at the point, when the window system
    // knows it; the search then starts at that application, otherwise it tries every application.
    std::optional<AccessibleElement> elementAt(ScreenPoint point, std::optional<int> processID);
};

// Describes one element as ElementLookup does, with its frame in its window's coordinates
// (relative to the top-level's origin: what toolkits on Wayland can tell), and the process id of
// its application in `processID` (0 when unknown). None when the element's application does not
// answer. Call on the thread that uses libatspi.
std::optional<AccessibleElement> describeInWindow(AtspiAccessible* element, int* processID);

}  // namespace lumaquill::atspi
