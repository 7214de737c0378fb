#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "engine/capture/TrackerPlatform.h"

namespace lumaquill::wayland {

// Puts together what a Wayland client can learn about clicks in other applications: button
// presses from the input devices (evdev, when readable: a time, and a pointer position only when
// the screen cast sends cursor metadata) and elements that became focused, checked or selected on
// the accessibility bus (already placed on the screen).
//
//  - Without presses (no readable device): every activation is a click at its element's centre,
//    at the activation's time.
//  - With presses: an activation within kMatchWindow seconds after a press is that press's click
//    (the press's time, the element's place); an activation with no press before it came from the
//    keyboard and is not a click. A press no activation claims within kMatchWindow is a click
//    without an element when its pointer position is known, and is dropped otherwise: no position
//    is invented.
//
// Times are absolute monotonic seconds. Not thread-safe: one owner serialises the calls.
class ClickMatcher {
public:
    static constexpr double kMatchWindow = 0.6;

    explicit ClickMatcher(bool pressesKnown) : pressesKnown_(pressesKnown) {}

    // A button press. Nothing is ready yet: the press waits for its activation.
    void press(double time, std::optional<ScreenPoint> pointer);
    // An activation as a ready-made press input (location, element). Returns the click it makes,
    // if any.
    std::optional<PointerInput> activation(const PointerInput& placed);
    // The presses whose wait ended before `now` and that make clicks on their own.
    std::vector<PointerInput> expire(double now);

private:
    struct Press {
        double time = 0;
        std::optional<ScreenPoint> pointer;
    };
    bool pressesKnown_;
    std::deque<Press> presses_;
};

}  // namespace lumaquill::wayland
