#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/capture/AccessibilityTracker.h"

namespace lumaquill {

class ScreenRecorder;
namespace wayland {
class PortalChoiceStore;
}

// The window systems a recording can be made on.
enum class CaptureBackend { x11, wayland };

// The backend for this session, from its environment: LUMAQUILL_CAPTURE=x11|wayland when set (an
// X11 program under XWayland keeps the X11 path with x11); else Wayland when XDG_SESSION_TYPE is
// "wayland" or WAYLAND_DISPLAY is set; else X11. Pure: `variable` reads the environment.
CaptureBackend captureBackendFor(const std::function<std::optional<std::string>(const char*)>& variable);
CaptureBackend currentCaptureBackend();

// A recorder for this session's backend. On Wayland the portal's answer is remembered in
// `choices` (may be null), clicks come from the accessibility bus placed through sway's IPC when
// sway runs, and from the input devices when readable.
std::shared_ptr<ScreenRecorder> makeScreenRecorder(TaskPoster poster = {},
                                                   std::shared_ptr<wayland::PortalChoiceStore> choices = {});

}  // namespace lumaquill
