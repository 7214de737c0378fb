#pragma once

#include <filesystem>
#include <string>

namespace lumaquill {

// One dubbed voice track reported by the engine's "dub" command.
struct DubTrackOutput {
    std::string lang;  // language code as the engine reports it
    std::filesystem::path wavURL;
    double durationSeconds = 0;
    double rtfx = 1.0;
    std::string text;

    friend bool operator==(const DubTrackOutput&, const DubTrackOutput&) = default;
};

}  // namespace lumaquill
