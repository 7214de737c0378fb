/*
 * Converts raw pointer input delivered by a TrackerPlatform into InteractionEvents placed in the
 * 0..1 space of the capture area. start() resets the shared State under its mutex, bumps the run
 * counter and starts a monitor. The monitor's deliveries hold the State only weakly and go through
 * the poster to handle(). handle() reads the run, timing and filter data under the lock, queries
 * the platform without it, then appends only if the same run is still tracking. stop() destroys
 * the monitor before clearing the tracking flag and copying out the list, and pause() and resume()
 * feed PausedSpans so paused time is left out of event times.
 */
#include "engine/capture/AccessibilityTracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/capture/PausedSpans.h"
#include "engine/capture/atspi/AccessibilityBus.h"

namespace lumaquill {

namespace {

// Presses are never throttled. For other events, the current one is dropped if it comes less than
// this after the last accepted one. For example, with events at 1.000, 1.020 and 1.040 s, the one
// at 1.020 s is dropped and the one at 1.040 s is kept.
constexpr double kMoveInterval = 0.033;  // at most one accepted non-click event per interval
// Capture bounds no wider than this count as unset, and the first screen becomes the reference
// instead.
constexpr double kMinReferenceWidth = 10;
// Application name used when neither the platform nor the clicked element supplies one.
const char* const kDefaultApplication = "Linux";

// The offset divided by the size when the size is at least 1, else undivided.
double scaled(double offset, double size) { return size >= 1 ? offset / size : offset; }

// Clamps into lo..hi; not-a-number becomes lo.
double clamped(double value, double lo, double hi) {
    // The negated comparison sends NaN, which fails every comparison, to lo; for example,
    // clamped(NaN, 0.01, 1) is 0.01.
    if (!(value >= lo)) return lo;
    return std::min(value, hi);
}

// A pointer coordinate in the reference: negative or not-a-number becomes 0 (the upper clamp comes
// when the event is made).
double normalizedPointer(double value, double origin, double size) {
    // Example: pointer x 1500 on a reference at x 1000 and width 1000 gives 0.5, while x 900 gives
    // -0.1, which is returned as 0.
    const double result = scaled(value - origin, size);
    return result >= 0 ? result : 0;
}

// Maps an element's global frame into the reference's 0..1 space. Width and height are kept at
// 0.01 or more, so even a zero-sized frame yields a box.
NormalizedRect normalizedFrame(const ScreenRect& frame, const ScreenRect& reference) {
    return NormalizedRect{
        clamped(scaled(frame.x - reference.x, reference.width), 0, 1),
        clamped(scaled(frame.y - reference.y, reference.height), 0, 1),
        clamped(scaled(frame.width, reference.width), 0.01, 1),
        clamped(scaled(frame.height, reference.height), 0.01, 1),
    };
}

// The first of the texts that is present and not empty.
std::string firstText(std::initializer_list<const std::optional<std::string>*> texts) {
    // The order of the list is its priority; handle() passes title, then description, then value.
    for (const auto* text : texts) {
        if (*text && !(*text)->empty()) return **text;
    }
    return {};
}

// A press with a click count of 0 or 1 is a click, and 2 or more is a double click. Moves and
// drags both become move.
InteractionKind kindOf(const PointerInput& input) {
    switch (input.type) {
        case PointerInput::Type::press:
            return input.clickCount < 2 ? InteractionKind::click : InteractionKind::doubleClick;
        case PointerInput::Type::scroll:
            return InteractionKind::scroll;
        case PointerInput::Type::move:
        case PointerInput::Type::drag:
            return InteractionKind::move;
    }
    // Reached only for a type value outside the listed enumerators.
    return InteractionKind::move;
}

}  // namespace

// Everything a delivery touches, guarded by mutex. It is held by shared_ptr so each delivery can
// test through a weak_ptr whether it still exists.
struct AccessibilityTracker::State {
    std::mutex mutex;
    bool tracking = false;
    // handle() compares the value it read before its unlocked platform queries with the current
    // one, so an event begun in one run never lands in a later run's list.
    unsigned long long run = 0;  // which start() the fields below belong to
    std::vector<InteractionEvent> events;
    double startTimestamp = 0;
    ScreenRect targetWindowBounds;
    // Time of the last accepted non-press event; start() resets it to 0.
    double lastMoveTime = 0;
    PausedSpans paused;
    std::function<bool(ScreenPoint)> ignore;
};

AccessibilityTracker::AccessibilityTracker(std::shared_ptr<TrackerPlatform> platform, TaskPoster poster)
    : platform_(std::move(platform)), poster_(std::move(poster)), state_(std::make_shared<State>()) {}

// Destroying the monitor here stops new deliveries from being started through it once the tracker
// is gone.
AccessibilityTracker::~AccessibilityTracker() { stop(); }

bool AccessibilityTracker::isTrusted() { return atspi::isAccessibilityEnabled(); }

// Returns true at once when already enabled. Otherwise it tries to enable and reports the state
// afterwards, which can still be false.
bool AccessibilityTracker::requestPermissionIfNeeded() {
    if (atspi::isAccessibilityEnabled()) return true;
    atspi::enableAccessibility();
    return atspi::isAccessibilityEnabled();
}

void AccessibilityTracker::start(const ScreenRect& captureBounds) {
    {
        // All resets happen in one locked block, so a concurrent handle() sees either the old run
        // or the complete new one.
        std::lock_guard lock(state_->mutex);
        state_->events.clear();
        state_->startTimestamp = platform_->now();
        state_->targetWindowBounds = captureBounds;
        state_->lastMoveTime = 0;
        state_->paused.clear();
        state_->tracking = true;
        ++state_->run;
    }
    // Deliveries reach the tracker through a weak reference: once it is gone they do nothing.
    std::weak_ptr<State> weakState = state_;
    TaskPoster poster = poster_;
    AccessibilityTracker* self = this;
    // Captures the weak reference, the poster and the raw pointer, so the closure does not keep
    // the State alive.
    auto deliver = [weakState, poster, self](const PointerInput& input) {
        auto run = [weakState, self, input] {
            // self is used only while the weak reference still yields the State.
            if (auto state = weakState.lock()) self->handle(input);
        };
        if (poster)
            poster(std::move(run));
        else
            run();
    };
    // The monitor starts outside both locks. monitorMutex_ is taken only to store it, so a stop()
    // on another thread finds either no monitor or this one.
    std::unique_ptr<InputMonitor> monitor = platform_->startMonitor(std::move(deliver));
    std::lock_guard lock(monitorMutex_);
    monitor_ = std::move(monitor);
}

std::vector<InteractionEvent> AccessibilityTracker::stop() {
    std::unique_ptr<InputMonitor> monitor;
    {
        std::lock_guard lock(monitorMutex_);
        // The monitor is moved out under its lock and destroyed after the lock is released, so
        // monitorMutex_ is not held while the monitor shuts down.
        monitor = std::move(monitor_);
    }
    monitor.reset();  // no delivery runs past this point
    std::lock_guard lock(state_->mutex);
    state_->tracking = false;
    // Returns a copy, and the list stays until the next start(), so a second stop() returns the
    // same events.
    return state_->events;
}

void AccessibilityTracker::pause() {
    const double now = platform_->now();
    std::lock_guard lock(state_->mutex);
    // A pause while not tracking is ignored. resume() has no such check and leaves the decision to
    // PausedSpans.
    if (state_->tracking) state_->paused.pause(now);
}

void AccessibilityTracker::resume() {
    const double now = platform_->now();
    std::lock_guard lock(state_->mutex);
    state_->paused.resume(now);
}

void AccessibilityTracker::setIgnoredPoints(std::function<bool(ScreenPoint)> ignore) {
    std::lock_guard lock(state_->mutex);
    state_->ignore = std::move(ignore);
}

// Reads its inputs under the lock, releases it for the platform queries, then locks again to
// append.
void AccessibilityTracker::handle(const PointerInput& input) {
    State& state = *state_;
    const double now = input.time;
    const bool isPress = input.type == PointerInput::Type::press;
    unsigned long long run = 0;
    double elapsed = 0;
    ScreenRect bounds;
    std::function<bool(ScreenPoint)> ignore;
    {
        std::lock_guard lock(state.mutex);
        if (!state.tracking) return;
        // withoutPauses yields nothing while a pause is open. Otherwise it gives the time with
        // paused spans removed, which is then measured from the run's start and floored at 0.
        const std::optional<double> unpaused = state.paused.withoutPauses(now);
        if (!unpaused) return;  // while paused
        run = state.run;
        elapsed = std::max(0.0, *unpaused - state.startTimestamp);
        ignore = state.ignore;
        if (!isPress) {
            // The throttle time is updated here even if the event is later dropped for an empty
            // screen list or an ignored point.
            if (now - state.lastMoveTime < kMoveInterval) return;
            state.lastMoveTime = now;
        }
        bounds = state.targetWindowBounds;
    }

    // The platform queries below talk to other processes: no lock is held while they run.
    const std::vector<ScreenRect> screens = platform_->screens();
    if (screens.empty()) return;
    const ScreenRect reference = bounds.width > kMinReferenceWidth ? bounds : screens.front();
    const ScreenPoint pointer = input.location;
    if (ignore && ignore(pointer)) return;

    InteractionEvent event;
    event.id = Uuid::random();
    event.t = elapsed;
    // Normalised to 0..1: normalizedPointer floors the value at 0 and min caps it at 1. For
    // example, a reference at x 0, 1000 wide, with pointer x 1200 gives 1.0.
    event.x = std::min(normalizedPointer(pointer.x, reference.x, reference.width), 1.0);
    event.y = std::min(normalizedPointer(pointer.y, reference.y, reference.height), 1.0);
    event.kind = kindOf(input);
    // The frontmost application is only a fallback; a clicked element's own application name
    // replaces it below.
    event.appName = platform_->frontmostApplicationName().value_or("");
    if (event.appName.empty()) event.appName = kDefaultApplication;

    std::string role;
    // Element details are used only for presses the platform marks trusted. Other events fall
    // through to the default role.
    if (isPress && input.trusted) {
        if (const std::optional<AccessibleElement>& element = input.element) {
            role = element->role && !element->role->empty() ? *element->role : "AXButton";
            event.axTitle = firstText({&element->title, &element->description, &element->value});
            if (element->frame) event.axBounds = normalizedFrame(*element->frame, reference);
            if (element->applicationName && !element->applicationName->empty())
                event.appName = *element->applicationName;
            if (element->hasWindow) event.windowTitle = element->windowTitle.value_or("");
        }
    }
    // Without element information, a click or double click is reported as a button and anything
    // else as the pointer.
    if (role.empty()) {
        role = event.kind == InteractionKind::click || event.kind == InteractionKind::doubleClick
                   ? "AXButton"
                   : "AXPointer";
    }
    event.axRole = std::move(role);

    std::lock_guard lock(state.mutex);
    // Rechecked because stop() or a new start() may have run while the lock was released.
    if (!state.tracking || state.run != run) return;
    state.events.push_back(std::move(event));
}

}  // namespace lumaquill
