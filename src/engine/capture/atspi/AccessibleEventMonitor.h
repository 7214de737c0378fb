#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/capture/TrackerPlatform.h"

namespace lumaquill::atspi {

// An element that became focused, checked or selected, as the accessibility bus announced it.
struct AccessibleActivation {
    enum class Change { focused, checked, selected };
    Change change = Change::focused;
    double time = 0;            // absolute monotonic seconds at which the event reached us
    AccessibleElement element;  // frame in its window's coordinates (see describeInWindow)
    int processID = 0;          // the element's application, 0 when unknown
};

// Watches the accessibility bus for the state changes a click on a widget causes: an element
// gaining the focus, becoming checked or selected. On Wayland these are what an ordinary client
// can learn of clicks in other applications; a click that changes none of them (a second click on
// the focused button, a click in an application without accessibility) is not seen.
//
// Threads: a thread of the monitor's own, with a private GLib main context, runs libatspi and
// calls the handler there, in arrival order; libatspi must not be used elsewhere in the process
// meanwhile. Destroying the monitor stops the thread (waiting for a handler in progress).
class AccessibleEventMonitor {
public:
    using Handler = std::function<void(const AccessibleActivation&)>;

    // None when the accessibility bus cannot be reached.
    static std::unique_ptr<AccessibleEventMonitor> start(Handler handler);
    ~AccessibleEventMonitor();
    AccessibleEventMonitor(const AccessibleEventMonitor&) = delete;
    AccessibleEventMonitor& operator=(const AccessibleEventMonitor&) = delete;

    struct Private;

private:
    explicit AccessibleEventMonitor(std::unique_ptr<Private> state);
    std::unique_ptr<Private> state_;
};

}  // namespace lumaquill::atspi
