#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumaquill {

// One capturable display or window.
struct CaptureTargetInfo {
    std::string id;       // "display-<id>" or "win-<id>"
    std::string title;    // "Display N (W×H)" or the window's title (its application's name if empty)
    std::string appName;  // "Full Display" for displays
    bool isDisplay = false;
    int width = 0;   // points
    int height = 0;  // points
    std::optional<std::uint32_t> windowID;
    std::optional<std::uint32_t> displayID;

    friend bool operator==(const CaptureTargetInfo&, const CaptureTargetInfo&) = default;
};

}  // namespace lumaquill
