#pragma once

namespace lumaquill {

// Global screen coordinates of the window system: origin at the top-left corner of the root
// window, y growing downward, in the server's pixels.
struct ScreenPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

}  // namespace lumaquill
