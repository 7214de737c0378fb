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
// left. Per file written (or attempted), one line "Rendered <path> (<w>x<h>)" goes to `out`.
//
// Never fails: a custom image that cannot be loaded leaves the demo picture; a screen that does not
// render or encode is skipped without a message; a failed write still prints its line. Needs a
// QApplication on the calling (main) thread; the studio state never touches the preferences.
void renderAllStudioScreens(const std::filesystem::path& directory,
                            const std::optional<std::string>& customImagePath, std::FILE* out);

}  // namespace lumaquill
