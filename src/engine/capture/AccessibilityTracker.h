#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/capture/CaptureGeometry.h"
#include "engine/capture/TrackerPlatform.h"
#include "engine/model/InteractionEvent.h"

namespace lumaquill {

// Runs a task on the thread that owns the tracker's handlers (the studio's main thread). Tasks
// posted from one thread run in the order they were posted.
using TaskPoster = std::function<void(std::function<void()>)>;

// Turns the pointer, click and scroll events of every application into InteractionEvents in the
// normalised space of a captured area, clicks enriched with the accessible element under the
// pointer.
//
// Threads: the platform delivers events on its own thread; each is handed to `poster` and handled
// there (the studio's main thread), in arrival order. start() and stop() may be called from any
// thread; the event list is guarded, so stop() hands over exactly the events handled before it,
// and an event handled after stop() is dropped. Deliveries that outlive the tracker do nothing.
class AccessibilityTracker {
public:
    // Without a poster, events are handled on the platform's delivery thread.
    explicit AccessibilityTracker(std::shared_ptr<TrackerPlatform> platform, TaskPoster poster = {});
    ~AccessibilityTracker();
    AccessibilityTracker(const AccessibilityTracker&) = delete;
    AccessibilityTracker& operator=(const AccessibilityTracker&) = delete;

    // Whether the accessibility bus answers and toolkit accessibility is switched on. No prompt.
    static bool isTrusted();
    // Switches toolkit accessibility on where the desktop allows it; returns the trust state after.
    static bool requestPermissionIfNeeded();

    // Begins a new run over `captureBounds` (global coordinates): empties the list, notes the start
    // time and starts watching the pointer. Cannot fail; without a monitor no event arrives.
    void start(const ScreenRect& captureBounds);
    // Stops watching and returns the events since the last start (the same list again when called
    // twice). Cannot fail.
    std::vector<InteractionEvent> stop();

    // Holds the run: events until resume() are dropped, and later ones are timed as if the paused
    // time had not passed. Either does nothing when there is nothing to pause or resume.
    void pause();
    void resume();
    // Events at a point for which `ignore` answers true are dropped (the recording program's own
    // windows). Called on the thread that handles events; set before start(), empty for none.
    void setIgnoredPoints(std::function<bool(ScreenPoint)> ignore);

    // Processes one platform event as a delivery would (the posted handler calls this).
    void handle(const PointerInput& input);

private:
    struct State;
    std::shared_ptr<TrackerPlatform> platform_;
    TaskPoster poster_;
    std::shared_ptr<State> state_;  // shared with the deliveries, which hold it weakly
    std::unique_ptr<InputMonitor> monitor_;
    std::mutex monitorMutex_;
};

}  // namespace lumaquill
