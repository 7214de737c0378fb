#pragma once

// The headless Wayland desktop of the Wayland capture tests, started once per test program and
// stopped after it by the project's own scripts (wayland-desktop.sh, with the screen-cast portal
// rebuilt by build-portal.sh into the build tree): sway with one 1280x720 output, PipeWire,
// WirePlumber, the accessibility bus and the portal, on a private session bus. Its addresses are
// put in this process's environment, so the code under test and every child finds them.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/capture/CaptureServices.h"

namespace lumaquill::test {

class WaylandDesktop : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // Empty when the desktop runs; else why it does not (a program that is missing or cannot run).
    static inline std::string unavailable;
    // Set when a program was there but the desktop failed to come up: a failure, not a skip.
    static inline std::string failure;
    static std::filesystem::path folder();  // this program's scratch folder
};

#define REQUIRE_WAYLAND_DESKTOP()                                       \
    if (!::lumaquill::test::WaylandDesktop::unavailable.empty())        \
        GTEST_SKIP() << ::lumaquill::test::WaylandDesktop::unavailable; \
    ASSERT_TRUE(::lumaquill::test::WaylandDesktop::failure.empty())     \
        << ::lumaquill::test::WaylandDesktop::failure

// The accessible Wayland test window (WaylandTestWindow.cpp), floated by sway to (x, y).
class WaylandWindow {
public:
    WaylandWindow(const std::string& title, int x, int y, int width, int height,
                  const std::string& background = "red", bool animate = false);
    // Whether it is shown with its content at (x, y).
    bool placed() const { return placed_; }
    pid_t pid() const { return process_.pid(); }

private:
    ChildProcess process_;
    bool placed_ = false;
};

// Restarts the desktop's portal with a chooser command ("" for none: the first output is shared).
// Returns the script's exit status.
int setPortalChooser(const std::string& command);

// Moves the pointer to (x, y) on the 1280x720 output, and clicks there (the virtual-pointer client).
bool pointerClick(int x, int y);
bool pointerMove(int x, int y);

}  // namespace lumaquill::test
