#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/media/ExportFormat.h"

namespace lumaquill {

// No headless job: the studio window starts.
struct WindowLaunch {
    friend bool operator==(const WindowLaunch&, const WindowLaunch&) = default;
};

// "--help" / "-h" and "--version", looked at only when no headless job was asked for.
struct HelpLaunch {
    friend bool operator==(const HelpLaunch&, const HelpLaunch&) = default;
};
struct VersionLaunch {
    friend bool operator==(const VersionLaunch&, const VersionLaunch&) = default;
};

// "--render-ui <dir>": fixed screenshots of the studio into a directory.
struct RenderUILaunch {
    std::filesystem::path
        outputDirectory;  // absolute: a relative text is taken against the working directory
    std::optional<std::string> customImagePath;  // text after "--source-image", unchanged

    friend bool operator==(const RenderUILaunch&, const RenderUILaunch&) = default;
};

// "--export-video <file>": one MP4 through the compositor and a JSON line on standard output.
struct ExportLaunch {
    std::filesystem::path outputURL;                      // absolute, as outputDirectory above
    std::optional<std::filesystem::path> sourceVideoURL;  // absolute, as outputDirectory above
    std::optional<std::string> sourceImagePath;           // text unchanged
    std::optional<std::string> eventsPath;                // text unchanged
    std::optional<double> durationOverride;               // any decimal number, inf and nan too
    std::optional<std::string> durationText;              // text after "--duration", unchanged (for messages)
    std::int32_t splitCompare = 0;                        // 1 with "--split", else 2 with "--raw", else 0
    std::optional<std::string> sourceVideoPath;  // text after "--source-video", unchanged (for messages)
    // Text after "--audio", unchanged: "source" (the source video's own sound) or an audio file.
    // Absent: the export has no sound.
    std::optional<std::string> audio;
    // "--project": a saved project folder whose source, events, cuts, look and sound are exported
    // (absolute, as outputDirectory above), and its text unchanged (for messages).
    std::optional<std::filesystem::path> projectURL;
    std::optional<std::string> projectPath;
    // "--format", "--fps", "--quality", "--width": what the file is encoded as. Absent: the H.264
    // MP4 at the studio's rate, high quality and the standard size (an animated image: 15 fps,
    // 960 pixels wide). The width is even; the height follows the aspect.
    std::optional<ExportFormat> format;
    std::optional<int> fps;  // one of kExportFrameRates
    std::optional<ExportQuality> quality;
    std::optional<int> width;  // kMinExportWidth to kMaxExportWidth, even

    friend bool operator==(const ExportLaunch&, const ExportLaunch&) = default;
};

inline constexpr int kMinExportWidth = 64;
inline constexpr int kMaxExportWidth = 7680;

// "--list-targets": the capture targets as one JSON array on standard output.
struct ListTargetsLaunch {
    friend bool operator==(const ListTargetsLaunch&, const ListTargetsLaunch&) = default;
};

// "--record-video <file>": records a display or window for a while, then one JSON line.
struct RecordLaunch {
    std::filesystem::path outputURL;                 // absolute, as outputDirectory above
    std::optional<double> duration;                  // "--duration", a decimal number
    std::optional<std::string> targetID;             // "--target", text unchanged
    std::optional<std::filesystem::path> eventsOut;  // "--events-out", absolute
    bool overwrite = false;                          // "--overwrite": an existing movie may be replaced

    friend bool operator==(const RecordLaunch&, const RecordLaunch&) = default;
};

// A command line that is refused: the process prints "ERROR: <message>" and exits with status 2.
// The message says what was wrong and points to --help.
struct LaunchError {
    std::string message;

    friend bool operator==(const LaunchError&, const LaunchError&) = default;
};

using LaunchMode = std::variant<WindowLaunch, HelpLaunch, VersionLaunch, RenderUILaunch, ExportLaunch,
                                ListTargetsLaunch, RecordLaunch, LaunchError>;

// Chooses the launch mode from the full argument vector (program path first):
//  1. "--help" or "-h" anywhere shows the help, whatever else is there;
//  2. else any fault is a LaunchError: an unknown flag, a flag whose value is missing (the last
//     argument, or followed by an argument that starts with "--"), a value flag given twice, a
//     number that is not decimal ("--duration 0x10"), an export choice that is not offered
//     ("--format avi", "--fps 25", "--quality best", "--width 99" or an odd width), two modes at once, an
//     option of a mode that is not asked for, a stray argument in a headless mode;
//  3. else the one mode asked for: "--render-ui DIR", "--export-video FILE", "--record-video FILE"
//     or "--list-targets"; else "--version"; else the window, which takes movie paths and Qt's own
//     single-dash options.
// Relative paths of the URL values are joined to workingDirectory as they are (no normalisation).
// Pure: reads nothing but its arguments.
LaunchMode parseLaunchArguments(const std::vector<std::string>& arguments,
                                const std::filesystem::path& workingDirectory);

}  // namespace lumaquill
