/*
 * Picks the window-system backend from environment variables and builds the matching
 * ScreenRecorder. captureBackendFor takes a lookup function, so the choice can be tested without
 * the real environment, and currentCaptureBackend feeds it getenv. makeScreenRecorder returns the
 * X11 recorder directly. Otherwise it wires a Wayland capture platform to a tracker platform that
 * reads pointer positions from that capture's cursor.
 */
#include "engine/capture/CaptureBackend.h"

#include <cstdlib>

#include "engine/capture/ScreenRecorder.h"
#include "engine/capture/wayland/SwayWindows.h"
#include "engine/capture/wayland/WaylandCapturePlatform.h"
#include "engine/capture/wayland/WaylandTrackerPlatform.h"

namespace lumaquill {

CaptureBackend captureBackendFor(const std::function<std::optional<std::string>(const char*)>& variable) {
    // The override applies only to the exact values x11 and wayland; any other value falls through
    // to detection.
    if (const auto forced = variable("LUMAQUILL_CAPTURE")) {
        if (*forced == "x11") return CaptureBackend::x11;
        if (*forced == "wayland") return CaptureBackend::wayland;
    }
    // A session type other than wayland, such as x11, still leaves the WAYLAND_DISPLAY check below
    // to run.
    if (const auto session = variable("XDG_SESSION_TYPE"); session && *session == "wayland")
        return CaptureBackend::wayland;
    if (const auto display = variable("WAYLAND_DISPLAY"); display && !display->empty())
        return CaptureBackend::wayland;
    return CaptureBackend::x11;
}

CaptureBackend currentCaptureBackend() {
    return captureBackendFor([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
}

std::shared_ptr<ScreenRecorder> makeScreenRecorder(TaskPoster poster,
                                                   std::shared_ptr<wayland::PortalChoiceStore> choices) {
    if (currentCaptureBackend() == CaptureBackend::x11) return ScreenRecorder::makeForX11(std::move(poster));
    std::shared_ptr<wayland::CompositorWindows> windows;
    // windows stays null unless sway's IPC is available.
    if (wayland::SwayWindows::available()) windows = std::make_shared<wayland::SwayWindows>();
    auto capture = std::make_shared<wayland::WaylandCapturePlatform>(std::move(choices));
    // Press times from the input devices meet the pointer position of the cast's cursor metadata.
    auto tracker = std::make_shared<wayland::WaylandTrackerPlatform>(
        std::move(windows), "/dev/input", [cursor = capture->cursor()] { return cursor->position(); });
    auto recorder = std::make_shared<ScreenRecorder>(capture, tracker, std::move(poster));
    // The recorder is given the tracker's description of where clicks come from.
    recorder->setClickSourceNote(tracker->clickSourceDescription());
    return recorder;
}

}  // namespace lumaquill
