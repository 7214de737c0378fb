#pragma once

#include <memory>
#include <mutex>

#include "engine/capture/TrackerPlatform.h"

namespace lumaquill::x11 {

class X11Desktop;

// The tracker's window-system services on X11: XInput2 raw events for the pointer, XRandR monitors
// for the screens, EWMH for the frontmost application, AT-SPI for the element under a press.
// Thread-safe: its X connection for queries is used under a lock.
class X11TrackerPlatform : public TrackerPlatform {
public:
    X11TrackerPlatform();
    ~X11TrackerPlatform() override;

    double now() override;
    std::unique_ptr<InputMonitor> startMonitor(InputHandler handler) override;
    std::vector<ScreenRect> screens() override;
    std::optional<std::string> frontmostApplicationName() override;

private:
    X11Desktop* desktop();  // opened on first use; none without a display

    std::mutex mutex_;
    std::unique_ptr<X11Desktop> desktop_;
    bool triedToOpen_ = false;
    std::vector<ScreenRect> screens_;
    double screensTime_ = -1;
};

}  // namespace lumaquill::x11
