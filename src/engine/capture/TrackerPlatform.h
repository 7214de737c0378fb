#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/capture/CaptureGeometry.h"

namespace lumaquill {

// What the accessibility layer reports about one element. Texts are as read: an empty text counts
// as absent where titles are chosen.
struct AccessibleElement {
    std::optional<std::string> role;  // already in the "AX..." vocabulary
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> value;
    std::optional<ScreenRect> frame;  // global screen coordinates
    std::optional<std::string> applicationName;
    bool hasWindow = false;                  // the element lies in a window element
    std::optional<std::string> windowTitle;  // that window's title, when it has one

    friend bool operator==(const AccessibleElement&, const AccessibleElement&) = default;
};

// One pointer or wheel event as the window system reported it, for every application alike.
// For a press the platform also asks the accessibility layer about the element under the pointer,
// on its own thread as the press arrives: the thread that handles events (the studio's, whose own
// widgets answer accessibility queries) is never held up by another process.
struct PointerInput {
    enum class Type { press, move, drag, scroll };
    Type type = Type::move;
    double time = 0;                           // absolute monotonic seconds at which the event reached us
    ScreenPoint location;                      // the pointer at that moment, global
    int clickCount = 0;                        // presses only: 1, 2, 3, ... for quick successive presses
    bool trusted = false;                      // presses only: the accessibility layer answers queries
    std::optional<AccessibleElement> element;  // presses only, when trusted: the element at the point

    friend bool operator==(const PointerInput&, const PointerInput&) = default;
};

// A running registration of pointer events; destroying it stops the deliveries (and waits for one
// in progress to end).
class InputMonitor {
public:
    virtual ~InputMonitor() = default;
};

// The window-system services the tracker consumes. Every call may be slow (it talks to other
// processes) but returns within a short bound; none throws.
class TrackerPlatform {
public:
    using InputHandler = std::function<void(const PointerInput&)>;

    virtual ~TrackerPlatform() = default;

    // Absolute monotonic time in seconds.
    virtual double now() = 0;
    // Starts delivering pointer events to `handler`, on a thread of the platform's own, in arrival
    // order. None when the window system cannot be watched.
    virtual std::unique_ptr<InputMonitor> startMonitor(InputHandler handler) = 0;
    // The displays' frames, the primary first; empty when none can be read.
    virtual std::vector<ScreenRect> screens() = 0;
    // The name of the application owning the active window, when there is one.
    virtual std::optional<std::string> frontmostApplicationName() = 0;
};

}  // namespace lumaquill
