#include "engine/capture/wayland/ClickMatcher.h"

namespace lumaquill::wayland {

void ClickMatcher::press(double time, std::optional<ScreenPoint> pointer) {
    presses_.push_back(Press{time, pointer});
}

std::optional<PointerInput> ClickMatcher::activation(const PointerInput& placed) {
    PointerInput click = placed;
    click.type = PointerInput::Type::press;
    if (click.clickCount < 1) click.clickCount = 1;
    if (!pressesKnown_) return click;
    // The latest press that the activation can belong to.
    for (auto it = presses_.rbegin(); it != presses_.rend(); ++it) {
        if (it->time <= placed.time && placed.time - it->time <= kMatchWindow) {
            click.time = it->time;
            presses_.erase(std::next(it).base(), presses_.end());  // this press and any later one
            return click;
        }
    }
    return std::nullopt;
}

std::vector<PointerInput> ClickMatcher::expire(double now) {
    std::vector<PointerInput> clicks;
    while (!presses_.empty() && now - presses_.front().time > kMatchWindow) {
        const Press press = presses_.front();
        presses_.pop_front();
        if (!press.pointer) continue;
        PointerInput click;
        click.type = PointerInput::Type::press;
        click.time = press.time;
        click.location = *press.pointer;
        click.clickCount = 1;
        click.trusted = false;
        clicks.push_back(click);
    }
    return clicks;
}

}  // namespace lumaquill::wayland
