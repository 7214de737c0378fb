// Capture targets, capture sizes, the recorder's messages and the accessibility role table.

#include <gtest/gtest.h>

#include "engine/capture/CaptureTargets.h"
#include "engine/capture/RecorderError.h"
#include "engine/capture/atspi/AtspiElementLookup.h"

namespace lumaquill {
namespace {

// The table expects the size truncated to whole units before scaling, each side clamped on its own
// to 3840x2160, window sides raised to at least 1280 wide and 720 high, and odd sides rounded down
// to even: 3001x1000 at ratio 2 gives 6002x2000 and only the width is cut to 3840, while display
// 1001x601 at ratio 1 gives 1000x600 with no minimum.
TEST(CaptureSize, FollowsTheSizeRulesAtPixelRatioTwoAndOne) {
    struct Case {
        bool window;
        double w, h, ratio;
        CaptureSize size;
    };
    const Case cases[] = {
        {true, 500, 300, 2, {1280, 720}},
        {true, 1000, 700, 2, {2000, 1400}},
        {true, 2500, 1500, 2, {3840, 2160}},
        {true, 641, 400, 2, {1282, 800}},
        {true, 641.5, 400, 2, {1282, 800}},  // truncated before doubling
        {true, 700, 359, 2, {1400, 720}},
        {true, 700, 360, 2, {1400, 720}},
        {false, 1512, 982, 2, {3024, 1964}},
        {false, 1921, 1081, 2, {3840, 2160}},
        {false, 3001, 1000, 2, {3840, 2000}},
        {false, 1001, 601, 2, {2002, 1202}},
        // ratio 1: a standard X11 display
        {false, 1920, 1080, 1, {1920, 1080}},
        {false, 1001, 601, 1, {1000, 600}},  // both made even for 4:2:0 video
        {true, 500, 300, 1, {1280, 720}},
        {true, 1600, 900, 1, {1600, 900}},
        {true, 1601.9, 721, 1, {1600, 720}},
        {false, 5120, 2880, 1, {3840, 2160}},
        {true, 1000, 700, 1.5, {1500, 1050}},
    };
    for (const Case& c : cases) {
        // The streamed text names the failing case as width x height @ ratio.
        EXPECT_EQ(captureSize(c.window, c.w, c.h, c.ratio), c.size) << c.w << "x" << c.h << " @" << c.ratio;
    }
}

TEST(CaptureTargets, ListsDisplaysThenTheWindowsThatPassTheFilters) {
    ShareableContent content;
    // Display 7 is 3024x1964 pixels at scale 2, so the test expects its title to show the 1512x982
    // size.
    content.displays = {{7, {0, 0, 3024, 1964}, 2.0}, {9, {3024, 0, 1920, 1080}, 1.0}};
    auto window = [](std::uint32_t id, double w, double h, std::optional<std::string> title,
                     std::optional<std::string> app, bool onScreen = true) {
        // Every window gets origin (10, 20) and scale 1, so only size, title, app and on-screen
        // status vary.
        return ShareableWindow{id, {10, 20, w, h}, 1.0, std::move(title), onScreen, std::move(app)};
    };
    // Windows 2 and 3 fall below 300 wide or 200 high, 4 and 5 belong to filtered app names, and 8
    // is off screen; window 1 sits exactly on the limits and is kept.
    content.windows = {
        window(1, 300, 200, "Smallest", "gedit"),
        window(2, 299, 500, "Narrow", "gedit"),
        window(3, 500, 199, "Short", "gedit"),
        window(4, 800, 600, "Panel", "Control Center"),
        window(5, 800, 600, "Server", "Window Server"),
        window(6, 800, 600, std::nullopt, "Notes"),
        window(7, 800, 600, "", std::nullopt),
        window(8, 800.9, 600.7, "Hidden", "gedit", false),
        window(9, 1024.6, 768.2, "Editor — notes.txt", "gedit"),
    };
    const std::vector<CaptureTargetInfo> targets = captureTargets(content);
    // Two displays plus windows 1, 6, 7 and 9.
    ASSERT_EQ(targets.size(), 6u);
    EXPECT_EQ(targets[0], (CaptureTargetInfo{"display-7", "Display 1 (1512\u00D7982)", "Full Display", true,
                                             1512, 982, std::nullopt, 7u}));
    EXPECT_EQ(targets[1].title, "Display 2 (1920\u00D71080)");
    EXPECT_EQ(targets[2],
              (CaptureTargetInfo{"win-1", "Smallest", "gedit", false, 300, 200, 1u, std::nullopt}));
    // A missing title falls back to the app name.
    EXPECT_EQ(targets[3].title, "Notes");
    EXPECT_EQ(targets[3].appName, "Notes");
    // An empty title with no app name gets "Window" for both.
    EXPECT_EQ(targets[4].title, "Window");
    EXPECT_EQ(targets[4].appName, "Window");
    // Fractional sizes are truncated: 1024.6x768.2 lists as 1024x768.
    EXPECT_EQ(targets[5], (CaptureTargetInfo{"win-9", "Editor — notes.txt", "gedit", false, 1024, 768, 9u,
                                             std::nullopt}));
}

TEST(RecorderError, MessagesPerCase) {
    EXPECT_STREQ(RecorderError::writerFailed("Recorder busy").what(),
                 "Recording writer failed: Recorder busy");
    EXPECT_EQ(RecorderError::writerFailed("x").kind(), RecorderError::Case::writerFailed);
    EXPECT_EQ(RecorderError::noTargetAvailable().description(), "No capturable display or window found");
    EXPECT_EQ(
        RecorderError::permissionDenied().description(),
        "Screen recording needs an X11 display that this program can open (check DISPLAY and XAUTHORITY)");
}

TEST(AccessibilityRoles, MapToTheAXNames) {
    const std::pair<const char*, const char*> table[] = {
        {"push button", "AXButton"},   {"check box", "AXCheckBox"},       {"text", "AXTextField"},
        {"entry", "AXTextField"},      {"password text", "AXTextField"},  {"link", "AXLink"},
        {"menu item", "AXMenuItem"},   {"radio button", "AXRadioButton"}, {"combo box", "AXComboBox"},
        {"slider", "AXSlider"},        {"label", "AXStaticText"},         {"frame", "AXWindow"},
        {"page tab", "AXRadioButton"}, {"no such role", "AXUnknown"},
    };
    // Several roles share one name (text, entry and password text all give AXTextField), and an
    // unmapped role gives AXUnknown.
    for (const auto& [atspi, ax] : table) EXPECT_EQ(atspi::axRoleName(atspi), ax) << atspi;
}

}  // namespace
}  // namespace lumaquill
