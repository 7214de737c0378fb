#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "engine/capture/TrackerPlatform.h"

namespace lumaquill::x11 {

// Watches the pointer of every application through XInput2 raw events selected on the root
// window, over its own X connection and on its own thread: button 1 presses, motion (a drag while
// button 1 is down) and wheel buttons 4-7. Each event is delivered as a PointerInput with the
// pointer position at arrival (XQueryPointer) and the monotonic time; a press also carries its
// click count and the accessible element under the pointer. Presses within the desktop's
// double-click interval and distance of the previous one (XSETTINGS, read when the monitor starts;
// 400 ms and 5 pixels without a settings manager) count up: 2, 3, ...
class XInputMonitor : public InputMonitor {
public:
    // None when the display cannot be opened or has no XInput 2.
    static std::unique_ptr<XInputMonitor> start(TrackerPlatform::InputHandler handler);
    ~XInputMonitor() override;  // stops the thread; no delivery runs after it returns

private:
    struct Impl;
    explicit XInputMonitor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

// Absolute monotonic time in seconds.
double monotonicSeconds();

}  // namespace lumaquill::x11
