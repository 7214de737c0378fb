#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace lumaquill {

// The render-ui job: three fixed screenshots of the studio and one compositor frame, as PNG files
// for product pages, written into `directory` (created with its parents when missing):
//   "mac-studio-zoom.png", "mac-studio-split.png", "mac-studio-dubs-sop.png"  2880 x 1800
//     (the studio window at 1440 x 900 in snapshot mode, at pixel ratio 2)
//   "metal-hero-frame.png"                                                    2560 x 1600
// Each screen applies its settings to one studio state in turn, on top of what the screen before
// left. Per file written, one line "Rendered <path> (<w>x<h>)" goes to `out`.
//
// Returns the process exit status: 0, or 1 after one "ERROR: <reason>" line on `err` when the
// custom image cannot be decoded ("Failed to decode --source-image at <path>", before anything is
// written), the folder cannot be made or is not a folder, or a file cannot be written (the files
// written before it stay). A screen that does not render or encode is skipped without a message.
// Needs a QApplication on the calling (main) thread; the studio state never touches the preferences.
int renderAllStudioScreens(const std::filesystem::path& directory,
                           const std::optional<std::string>& customImagePath, std::FILE* out, std::FILE* err);

}  // namespace lumaquill
