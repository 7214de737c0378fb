#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace lumaquill::x11 {

// When successive presses count as one multi-click: within `interval` seconds and `distance`
// pixels (each way) of the previous press.
struct DoubleClickSettings {
    static constexpr double kDefaultInterval = 0.4;  // seconds
    static constexpr double kDefaultDistance = 5;    // pixels
    double interval = kDefaultInterval;
    double distance = kDefaultDistance;
    friend bool operator==(const DoubleClickSettings&, const DoubleClickSettings&) = default;
};

// The integer settings of an XSETTINGS property (_XSETTINGS_SETTINGS) by name; strings and colours
// are passed over. Empty when the data is malformed (truncated, unknown byte order or type).
std::map<std::string, std::int32_t> parseXSettingsIntegers(std::span<const std::uint8_t> data);

// The desktop's Net/DoubleClickTime (milliseconds) and Net/DoubleClickDistance (pixels) where
// present and sensible, each else its default.
DoubleClickSettings doubleClickSettings(const std::map<std::string, std::int32_t>& settings);

// The raw XSETTINGS property of the screen's settings manager; none when no manager runs.
std::optional<std::string> readXSettings(Display* display);

// The double-click settings of the display's desktop (the defaults without a settings manager).
DoubleClickSettings readDoubleClickSettings(Display* display);

}  // namespace lumaquill::x11
