/*
 * Serves the tracker's clock, pointer monitor, screen list and frontmost application on X11. The
 * query connection is opened lazily and used only under mutex_, while the input monitor opens its
 * own.
 */
#include "engine/capture/x11/X11TrackerPlatform.h"

#include "engine/capture/x11/X11Desktop.h"
#include "engine/capture/x11/XInputMonitor.h"

namespace lumaquill::x11 {

namespace {
constexpr double kScreenListLifetime = 1.0;  // seconds a monitor list is reused
}

X11TrackerPlatform::X11TrackerPlatform() = default;
X11TrackerPlatform::~X11TrackerPlatform() = default;

double X11TrackerPlatform::now() { return monotonicSeconds(); }

std::unique_ptr<InputMonitor> X11TrackerPlatform::startMonitor(InputHandler handler) {
    return XInputMonitor::start(std::move(handler));
}

X11Desktop* X11TrackerPlatform::desktop() {
    // Called only with mutex_ held. triedToOpen_ makes a failed open final: later calls return
    // null without retrying.
    if (!desktop_ && !triedToOpen_) {
        triedToOpen_ = true;
        try {
            desktop_ = std::make_unique<X11Desktop>();
        } catch (const std::exception&) {
            desktop_.reset();
        }
    }
    return desktop_.get();
}

std::vector<ScreenRect> X11TrackerPlatform::screens() {
    std::lock_guard lock(mutex_);
    const double time = monotonicSeconds();
    // A list is reused for one second: one filled at 10.0 serves a call at 10.7, and a call at
    // 11.0 rebuilds it. A screensTime_ of -1 means never filled.
    if (screensTime_ >= 0 && time - screensTime_ < kScreenListLifetime) return screens_;
    X11Desktop* open = desktop();
    screens_ = open ? open->screens() : std::vector<ScreenRect>{};
    screensTime_ = time;
    return screens_;
}

std::optional<std::string> X11TrackerPlatform::frontmostApplicationName() {
    std::lock_guard lock(mutex_);
    X11Desktop* open = desktop();
    return open ? open->activeApplicationName() : std::nullopt;
}

}  // namespace lumaquill::x11
