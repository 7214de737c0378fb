// The Wayland backend's logic at its boundaries, without a desktop: backend choice, portal paths
// and targets, sway's window tree (a real GET_TREE answer), placing elements, matching presses with
// accessible activations, input_event records through a pipe, pixel formats.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <spa/param/video/raw.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "engine/capture/CaptureBackend.h"
#include "engine/capture/wayland/ClickMatcher.h"
#include "engine/capture/wayland/EvdevButtons.h"
#include "engine/capture/wayland/PipeWireFrameSource.h"
#include "engine/capture/wayland/PortalScreenCast.h"
#include "engine/capture/wayland/SwayWindows.h"
#include "engine/capture/wayland/WaylandCapturePlatform.h"
#include "engine/capture/wayland/WaylandTrackerPlatform.h"

namespace lumaquill::wayland {
namespace {

std::string fixture(const char* name) {
    std::ifstream file(std::string(WAYLAND_FIXTURES) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(WaylandBackend, ChoiceFollowsTheSessionAndCanBeForced) {
    struct Case {
        std::map<std::string, std::string> environment;
        CaptureBackend expected;
    };
    const Case cases[] = {
        {{}, CaptureBackend::x11},
        {{{"DISPLAY", ":0"}}, CaptureBackend::x11},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, CaptureBackend::wayland},
        {{{"WAYLAND_DISPLAY", ""}}, CaptureBackend::x11},
        {{{"XDG_SESSION_TYPE", "wayland"}}, CaptureBackend::wayland},
        {{{"XDG_SESSION_TYPE", "x11"}}, CaptureBackend::x11},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"LUMAQUILL_CAPTURE", "x11"}}, CaptureBackend::x11},
        {{{"DISPLAY", ":0"}, {"LUMAQUILL_CAPTURE", "wayland"}}, CaptureBackend::wayland},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"LUMAQUILL_CAPTURE", "other"}}, CaptureBackend::wayland},
    };
    for (const Case& c : cases) {
        const CaptureBackend chosen = captureBackendFor([&](const char* name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
        EXPECT_EQ(chosen, c.expected) << ::testing::PrintToString(c.environment);
    }
}

TEST(WaylandPortal, RequestPathsAndTargets) {
    EXPECT_EQ(portalRequestPath(":1.42", "t1"), "/org/freedesktop/portal/desktop/request/1_42/t1");
    EXPECT_EQ(portalRequestPath(":1.7", "lumaquill9_3"),
              "/org/freedesktop/portal/desktop/request/1_7/lumaquill9_3");

    // Only what the portal offers; the remembered size only on its own kind.
    const std::vector<CaptureTargetInfo> monitorOnly =
        portalTargets(PortalOffer{4, kPortalMonitor, 3}, std::nullopt);
    ASSERT_EQ(monitorOnly.size(), 1u);
    EXPECT_EQ(monitorOnly[0].id, "portal-monitor");
    EXPECT_TRUE(monitorOnly[0].isDisplay);
    EXPECT_EQ(monitorOnly[0].appName, "Full Display");
    EXPECT_EQ(monitorOnly[0].width, 0);
    EXPECT_FALSE(monitorOnly[0].windowID);
    EXPECT_FALSE(monitorOnly[0].displayID);

    const std::vector<CaptureTargetInfo> both =
        portalTargets(PortalOffer{5, kPortalMonitor | kPortalWindow | kPortalVirtual, 7},
                      PortalChoice{"token", kPortalWindow, 800, 600});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].width, 0);
    EXPECT_EQ(both[1].id, "portal-window");
    EXPECT_FALSE(both[1].isDisplay);
    EXPECT_EQ(both[1].width, 800);
    EXPECT_EQ(both[1].height, 600);

    EXPECT_TRUE(portalTargets(PortalOffer{4, kPortalVirtual, 1}, std::nullopt).empty());
}

TEST(WaylandSway, TreeAndOutputsFromRealAnswers) {
    // sway 1.7 with two floating windows, the first with a title bar and a 2-pixel border.
    const std::vector<CompositorWindow> windows = parseSwayTree(fixture("sway-tree.json"));
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].title, "Wayland Test");
    EXPECT_EQ(windows[0].processID, 26841);
    EXPECT_EQ(windows[0].content, (ScreenRect{300, 200, 600, 400}));  // inside the border
    EXPECT_FALSE(windows[0].focused);
    EXPECT_EQ(windows[1].title, "Second Window");
    EXPECT_EQ(windows[1].content, (ScreenRect{440, 210, 400, 300}));
    EXPECT_TRUE(windows[1].focused);
    EXPECT_EQ(parseSwayOutputs(fixture("sway-outputs.json")), (std::vector<ScreenRect>{{0, 0, 1280, 720}}));

    EXPECT_TRUE(parseSwayTree("not json").empty());
    EXPECT_TRUE(parseSwayTree("[]").empty());
    EXPECT_TRUE(parseSwayOutputs("{}").empty());
    // A socket that is not there answers nothing, at once.
    EXPECT_TRUE(SwayWindows("/nonexistent/sway-ipc.sock").windows().empty());
}

TEST(WaylandSway, ElementsArePlacedInTheirWindow) {
    const std::vector<CompositorWindow> windows = {
        {10, "Editor", "editor", {100, 50, 800, 600}, false},
        {10, "Preferences", "editor", {300, 300, 400, 300}, true},
        {20, "Terminal", "foot", {0, 0, 640, 480}, false},
    };
    struct Case {
        int processID;
        std::optional<std::string> title;
        std::optional<std::string> expected;  // the window's title
    };
    const Case cases[] = {
        {10, "Editor", "Editor"},            // by title
        {10, "Preferences", "Preferences"},  //
        {10, "Gone", "Preferences"},         // else the process's focused window
        {10, std::nullopt, "Preferences"},   //
        {20, "Other", "Terminal"},           // else its only window
        {30, "Editor", std::nullopt},        // another process: not placed
    };
    for (const Case& c : cases) {
        const std::optional<CompositorWindow> found = matchWindow(windows, c.processID, c.title);
        EXPECT_EQ(found ? std::optional<std::string>(found->title) : std::nullopt, c.expected)
            << c.processID << " " << c.title.value_or("-");
    }
    const std::vector<CompositorWindow> twoUnfocused = {{10, "A", "", {0, 0, 10, 10}, false},
                                                        {10, "B", "", {0, 0, 10, 10}, false}};
    EXPECT_FALSE(matchWindow(twoUnfocused, 10, "C"));

    AccessibleElement button;
    button.role = "AXButton";
    button.title = "Save";
    button.frame = ScreenRect{40, 40, 160, 50};
    button.windowTitle = "Editor";
    const std::optional<AccessibleElement> placed = placeInWindow(button, 10, windows);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->frame, (ScreenRect{140, 90, 160, 50}));
    EXPECT_EQ(placed->title, "Save");
    EXPECT_FALSE(placeInWindow(button, 0, windows));  // no process: no window
    button.frame.reset();
    EXPECT_FALSE(placeInWindow(button, 10, windows));
}

PointerInput activationAt(double time, double x, double y) {
    PointerInput input;
    input.type = PointerInput::Type::press;
    input.time = time;
    input.location = ScreenPoint{x, y};
    input.trusted = true;
    input.element = AccessibleElement{};
    return input;
}

TEST(WaylandClicks, PressesAndActivationsMatch) {
    {
        // No readable input device: each activation is a click at its own time.
        ClickMatcher matcher(false);
        const std::optional<PointerInput> click = matcher.activation(activationAt(5.0, 10, 20));
        ASSERT_TRUE(click);
        EXPECT_EQ(click->time, 5.0);
        EXPECT_EQ(click->clickCount, 1);
        EXPECT_EQ(click->location, (ScreenPoint{10, 20}));
        EXPECT_TRUE(matcher.expire(100).empty());
    }
    {
        // Presses known: an activation takes the latest press before it; without one it is the
        // keyboard's.
        ClickMatcher matcher(true);
        EXPECT_FALSE(matcher.activation(activationAt(1.0, 0, 0)));  // Tab moved the focus
        matcher.press(2.0, std::nullopt);
        matcher.press(2.3, std::nullopt);
        const std::optional<PointerInput> click = matcher.activation(activationAt(2.4, 50, 60));
        ASSERT_TRUE(click);
        EXPECT_EQ(click->time, 2.3);
        EXPECT_EQ(click->location, (ScreenPoint{50, 60}));
        EXPECT_TRUE(click->element);
        // The press at 2.0 is still waiting; with no position it expires without a click.
        EXPECT_TRUE(matcher.expire(2.5).empty());
        EXPECT_TRUE(matcher.expire(3.0).empty());
        EXPECT_FALSE(matcher.activation(activationAt(3.1, 0, 0)));  // nothing left to claim
        // An activation later than the match window does not take an old press.
        matcher.press(4.0, std::nullopt);
        EXPECT_FALSE(matcher.activation(activationAt(4.0 + ClickMatcher::kMatchWindow + 0.1, 0, 0)));
    }
    {
        // A press with a known pointer (cursor metadata) that nothing claims is a plain click.
        ClickMatcher matcher(true);
        matcher.press(7.0, ScreenPoint{300, 400});
        matcher.press(7.2, std::nullopt);
        EXPECT_TRUE(matcher.expire(7.5).empty());  // still within the window
        const std::vector<PointerInput> clicks = matcher.expire(8.0);
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks[0].time, 7.0);
        EXPECT_EQ(clicks[0].location, (ScreenPoint{300, 400}));
        EXPECT_FALSE(clicks[0].element);
        EXPECT_FALSE(clicks[0].trusted);
    }
}

input_event record(double time, int type, int code, int value) {
    input_event event{};
    event.input_event_sec = static_cast<decltype(event.input_event_sec)>(time);
    event.input_event_usec =
        static_cast<decltype(event.input_event_usec)>(std::lround((time - std::floor(time)) * 1e6));
    event.type = static_cast<__u16>(type);
    event.code = static_cast<__u16>(code);
    event.value = value;
    return event;
}

TEST(WaylandEvdev, ButtonPressesFromInputEventRecordsThroughAPipe) {
    const std::vector<input_event> events = {
        record(100.25, EV_REL, REL_X, 5),          record(100.25, EV_SYN, SYN_REPORT, 0),
        record(100.5, EV_MSC, MSC_SCAN, 90001),    record(100.5, EV_KEY, BTN_LEFT, 1),
        record(100.5, EV_SYN, SYN_REPORT, 0),      record(100.625, EV_KEY, BTN_LEFT, 0),
        record(101.0, EV_KEY, KEY_A, 1),           record(101.0, EV_KEY, BTN_LEFT, 2),  // autorepeat
        record(101.75, EV_KEY, BTN_RIGHT, 1),      record(102.0, EV_KEY, BTN_TOUCH, 1),
        record(102.0, EV_KEY, BTN_TOOL_FINGER, 1), record(102.25, EV_KEY, BTN_TOUCH, 0),
    };
    const std::vector<ButtonPress> expected = {{100.5, BTN_LEFT}, {101.75, BTN_RIGHT}, {102.0, BTN_TOUCH}};

    // The parser alone, fed in pieces that cut records anywhere.
    std::string bytes(reinterpret_cast<const char*>(events.data()), events.size() * sizeof(input_event));
    for (std::size_t piece : {std::size_t(1), std::size_t(7), sizeof(input_event), std::size_t(100)}) {
        InputEventParser parser;
        std::vector<ButtonPress> presses;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t size = std::min(piece, bytes.size() - at);
            parser.feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), size, presses);
        }
        EXPECT_EQ(presses, expected) << "pieces of " << piece;
    }

    // The reader on a pipe, as on a device file: presses reach the handler, idle ticks come.
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    std::mutex mutex;
    std::vector<ButtonPress> received;
    std::atomic<int> idles{0};
    std::unique_ptr<EvdevButtons> reader = EvdevButtons::start(
        {pipeEnds[0]},
        [&](const ButtonPress& press) {
            std::lock_guard lock(mutex);
            received.push_back(press);
        },
        [&] { ++idles; }, 0.02);
    ASSERT_TRUE(reader);
    ASSERT_EQ(::write(pipeEnds[1], bytes.data(), 30), 30);  // a record cut in two writes
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(::write(pipeEnds[1], bytes.data() + 30, bytes.size() - 30), ssize_t(bytes.size() - 30));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (received.size() >= expected.size() || std::chrono::steady_clock::now() > deadline) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(pipeEnds[1]);  // the reader keeps running on a closed device; ending it still works
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    reader.reset();
    EXPECT_EQ(received, expected);
    EXPECT_GT(idles.load(), 0);

    EXPECT_FALSE(EvdevButtons::start({}, [](const ButtonPress&) {}));
    EXPECT_TRUE(EvdevButtons::openPointerDevices("/nonexistent").empty());
}

TEST(WaylandFrames, PixelFormatsBecomeOpaqueBgra) {
    // One pixel (blue 10, green 20, red 30) in each layout, then a second row after a wider stride.
    struct Case {
        std::uint32_t format;
        std::array<std::uint8_t, 4> pixel;
    };
    const Case cases[] = {
        {SPA_VIDEO_FORMAT_BGRx, {10, 20, 30, 0}}, {SPA_VIDEO_FORMAT_BGRA, {10, 20, 30, 128}},
        {SPA_VIDEO_FORMAT_RGBx, {30, 20, 10, 0}}, {SPA_VIDEO_FORMAT_RGBA, {30, 20, 10, 7}},
        {SPA_VIDEO_FORMAT_xRGB, {0, 30, 20, 10}}, {SPA_VIDEO_FORMAT_ARGB, {9, 30, 20, 10}},
        {SPA_VIDEO_FORMAT_xBGR, {0, 10, 20, 30}}, {SPA_VIDEO_FORMAT_ABGR, {9, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> source(2 * 12, 0xEE);  // 2 rows of 1 pixel, stride 12
        std::copy(c.pixel.begin(), c.pixel.end(), source.begin());
        std::copy(c.pixel.begin(), c.pixel.end(), source.begin() + 12);
        std::vector<std::uint8_t> target(2 * 4, 0);
        ASSERT_TRUE(convertToBgra(c.format, source.data(), 12, 1, 2, target.data())) << c.format;
        EXPECT_EQ(target, (std::vector<std::uint8_t>{10, 20, 30, 255, 10, 20, 30, 255})) << c.format;
    }
    std::vector<std::uint8_t> target(4);
    EXPECT_FALSE(convertToBgra(SPA_VIDEO_FORMAT_I420, target.data(), 4, 1, 1, target.data()));
}

}  // namespace
}  // namespace lumaquill::wayland
