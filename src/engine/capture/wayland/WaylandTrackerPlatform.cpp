/*
 * Builds the Wayland tracker's input monitor, which joins two click sources in one ClickMatcher.
 * The first is accessibility activations, moved from window-relative to screen coordinates with
 * the compositor's window list. The second is evdev button presses, paired with the cast's pointer
 * position when a pointer source exists. Both sources call back on their own threads, and a single
 * mutex around the matcher keeps the handler to one event at a time. The platform answers screen,
 * focus and device questions directly from CompositorWindows and the evdev folder, and describes
 * which click sources a recording would use.
 */
#include "engine/capture/wayland/WaylandTrackerPlatform.h"

#include <unistd.h>

#include <mutex>

#include "engine/capture/atspi/AccessibleEventMonitor.h"
#include "engine/capture/wayland/ClickMatcher.h"
#include "engine/capture/wayland/EvdevButtons.h"
#include "engine/capture/x11/XInputMonitor.h"

namespace lumaquill::wayland {

namespace {

// The two click sources feeding one matcher; the handler sees one event at a time.
class WaylandInputMonitor : public InputMonitor {
public:
    WaylandInputMonitor(TrackerPlatform::InputHandler handler, std::shared_ptr<CompositorWindows> windows,
                        std::vector<int> devices, WaylandTrackerPlatform::PointerSource pointer)
        : handler_(std::move(handler)),
          windows_(std::move(windows)),
          pointer_(std::move(pointer)),
          matcher_(!devices.empty()) {
        // Both monitors call back into this object, so they start last, once the handler, windows
        // and matcher exist.
        accessible_ = atspi::AccessibleEventMonitor::start(
            [this](const atspi::AccessibleActivation& activation) { onActivation(activation); });
        buttons_ = EvdevButtons::start(
            std::move(devices), [this](const ButtonPress& press) { onPress(press); }, [this] { onIdle(); });
    }

    // The buttons and then the accessibility monitor are stopped in the destructor body, before
    // any member their callbacks use is destroyed.
    ~WaylandInputMonitor() override {
        buttons_.reset();
        accessible_.reset();
    }

private:
    void onActivation(const atspi::AccessibleActivation& activation) {
        // Without a compositor window list no activation can be placed, so none is reported.
        if (!windows_) return;
        const std::optional<AccessibleElement> placed =
            placeInWindow(activation.element, activation.processID, windows_->windows());
        if (!placed || !placed->frame) return;
        PointerInput input;
        input.type = PointerInput::Type::press;
        input.time = activation.time;
        // The click is put at the centre of the placed frame: a frame at x 100, y 200 of size
        // 40×20 gives (120, 210).
        input.location = ScreenPoint{placed->frame->x + placed->frame->width / 2,
                                     placed->frame->y + placed->frame->height / 2};
        input.clickCount = 1;
        input.trusted = true;
        input.element = placed;
        std::lock_guard lock(mutex_);
        // The matcher decides whether this activation becomes a click now. When it returns
        // nothing, nothing is reported from here.
        if (std::optional<PointerInput> click = matcher_.activation(input)) handler_(*click);
    }

    void onPress(const ButtonPress& press) {
        // The pointer is read before taking the lock, so the cast's cursor query does not run
        // while the matcher is held.
        const std::optional<ScreenPoint> pointer = pointer_ ? pointer_() : std::nullopt;
        std::lock_guard lock(mutex_);
        matcher_.press(press.time, pointer);
    }

    void onIdle() {
        std::lock_guard lock(mutex_);
        // On each idle call from EvdevButtons, every click that expire returns for the current
        // monotonic time is passed to the handler, still under the lock.
        for (const PointerInput& click : matcher_.expire(x11::monotonicSeconds())) handler_(click);
    }

    TrackerPlatform::InputHandler handler_;
    std::shared_ptr<CompositorWindows> windows_;
    WaylandTrackerPlatform::PointerSource pointer_;
    std::mutex mutex_;
    ClickMatcher matcher_;
    std::unique_ptr<atspi::AccessibleEventMonitor> accessible_;
    std::unique_ptr<EvdevButtons> buttons_;
};

}  // namespace

// This needs a frame and a positive process ID. The window is matched by process and by the
// element's window title. The frame is then shifted by the window's content origin and keeps its
// size: (10, 20) in a window whose content starts at (300, 100) becomes (310, 120).
std::optional<AccessibleElement> placeInWindow(const AccessibleElement& element, int processID,
                                               const std::vector<CompositorWindow>& windows) {
    if (!element.frame || processID <= 0) return std::nullopt;
    const std::optional<CompositorWindow> window = matchWindow(windows, processID, element.windowTitle);
    if (!window) return std::nullopt;
    AccessibleElement placed = element;
    placed.frame = ScreenRect{window->content.x + element.frame->x, window->content.y + element.frame->y,
                              element.frame->width, element.frame->height};
    return placed;
}

WaylandTrackerPlatform::WaylandTrackerPlatform(std::shared_ptr<CompositorWindows> windows,
                                               std::string evdevFolder, PointerSource pointer)
    : windows_(std::move(windows)), evdevFolder_(std::move(evdevFolder)), pointer_(std::move(pointer)) {}

// This uses the same monotonic clock as the idle expiry, so click times and now() can be compared.
double WaylandTrackerPlatform::now() { return x11::monotonicSeconds(); }

// Pointer devices are opened afresh for each monitor. An empty list still gives a monitor, with
// accessibility clicks only.
std::unique_ptr<InputMonitor> WaylandTrackerPlatform::startMonitor(InputHandler handler) {
    return std::make_unique<WaylandInputMonitor>(std::move(handler), windows_,
                                                 EvdevButtons::openPointerDevices(evdevFolder_), pointer_);
}

std::vector<ScreenRect> WaylandTrackerPlatform::screens() {
    return windows_ ? windows_->outputs() : std::vector<ScreenRect>{};
}

// The first focused window names the application: its app ID, else its title, else nothing. Later
// focused windows are never looked at.
std::optional<std::string> WaylandTrackerPlatform::frontmostApplicationName() {
    if (!windows_) return std::nullopt;
    for (const CompositorWindow& window : windows_->windows()) {
        if (!window.focused) continue;
        if (!window.appID.empty()) return window.appID;
        return window.title.empty() ? std::nullopt : std::optional<std::string>(window.title);
    }
    return std::nullopt;
}

// The devices are opened only to learn whether any of them opened, and each one is closed again.
bool WaylandTrackerPlatform::inputDevicesReadable() {
    std::vector<int> devices = EvdevButtons::openPointerDevices(evdevFolder_);
    const bool readable = !devices.empty();
    for (int fd : devices) ::close(fd);
    return readable;
}

std::string WaylandTrackerPlatform::clickSourceDescription() {
    std::string text =
        "Clicks on Wayland come from the accessibility bus: clicks on apps that do not expose it are not "
        "recorded";
    // An empty output list is treated like a missing window list: clicks cannot be placed.
    if (!windows_ || windows_->outputs().empty())
        text += "; this desktop does not tell where windows are, so clicks cannot be placed";
    if (inputDevicesReadable())
        text += ". Press times come from the input devices";
    else
        text += ". Input devices are not readable (join the input group for exact press times)";
    return text;
}

}  // namespace lumaquill::wayland
