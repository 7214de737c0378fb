#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QApplication;

namespace lumaquill {

// The line written to standard error when the studio window cannot be opened for want of a
// display server.
inline constexpr const char* kNoDisplayMessage =
    "cannot open the studio window: no display; use --export-video or --render-ui for headless work\n";

// Whether the studio window can be opened: a platform chosen in QT_QPA_PLATFORM that needs no
// display server (offscreen, vnc, ...) counts as usable; otherwise an X server that accepts a
// connection at DISPLAY, or a Wayland socket at WAYLAND_DISPLAY when Qt's Wayland platform is
// installed. Connects to the X server briefly to find out; prints nothing.
bool canOpenStudioWindow();

// The movie a window launch was handed to open (the desktop entry passes a file this way): the
// first argument after the program path that is not a flag and names a .mov, .mp4 or .m4v file
// (any case), made absolute against workingDirectory. None otherwise.
std::optional<std::filesystem::path> movieArgument(const std::vector<std::string>& arguments,
                                                   const std::filesystem::path& workingDirectory);

// The studio look for the whole application: Fusion style, the dark palette, the studio font and
// the window icon.
void applyStudioLook(QApplication& app);

// Opens the studio window with its own studio state (preferences on), offers to restore the
// unsaved work a studio that ended unexpectedly left, starts autosaving recovery copies, imports
// `movie` if given, and runs until the window closes; returns the exit status. Without a display:
// kNoDisplayMessage on standard error and 1, before anything else is started.
int runStudioWindow(int& argc, char** argv, const std::optional<std::filesystem::path>& movie);

}  // namespace lumaquill
