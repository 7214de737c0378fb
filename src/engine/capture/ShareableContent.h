#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/capture/CaptureGeometry.h"

namespace lumaquill {

// What the window system offers for capture at one moment, in its own order.
struct ShareableDisplay {
    std::uint32_t id = 0;
    ScreenRect frame;         // server pixels, global
    double pixelRatio = 1.0;  // device pixels per logical point
    double pointWidth() const { return frame.width / pixelRatio; }
    double pointHeight() const { return frame.height / pixelRatio; }
    friend bool operator==(const ShareableDisplay&, const ShareableDisplay&) = default;
};

struct ShareableWindow {
    std::uint32_t id = 0;
    ScreenRect frame;  // server pixels, global (the frame including decorations)
    double pixelRatio = 1.0;
    std::optional<std::string> title;
    bool onScreen = false;
    std::optional<std::string> applicationName;  // the owning application, when known
    double pointWidth() const { return frame.width / pixelRatio; }
    double pointHeight() const { return frame.height / pixelRatio; }
    friend bool operator==(const ShareableWindow&, const ShareableWindow&) = default;
};

struct ShareableContent {
    std::vector<ShareableDisplay> displays;  // the primary display first
    std::vector<ShareableWindow> windows;    // top-most first
};

}  // namespace lumaquill
