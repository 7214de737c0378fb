// The tracker's logic on recorded platform values: throttle, normalisation, clamps, kinds,
// defaults, and what a press takes from the accessible element under the pointer.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/capture/AccessibilityTracker.h"

namespace lumaquill {
namespace {

// Recorded platform answers; no monitor (events are handed to the tracker by the test).
class RecordedPlatform : public TrackerPlatform {
public:
    // now() returns this value, and no test advances it, so start takes 100 as the zero of event
    // time. A press at 101 therefore gets t = 1.0.
    double clock = 100;
    // A single 1920×1080 screen at the origin. The tracker uses it when the bounds given to start
    // are too small, and it drops events when the list is empty.
    std::vector<ScreenRect> screenList{{0, 0, 1920, 1080}};
    std::optional<std::string> frontmost = "gedit";

    double now() override { return clock; }
    // No monitor is returned; each test feeds events by calling handle itself.
    std::unique_ptr<InputMonitor> startMonitor(InputHandler) override { return nullptr; }
    std::vector<ScreenRect> screens() override { return screenList; }
    std::optional<std::string> frontmostApplicationName() override { return frontmost; }
};

// Defaults to the centre of the screen. clickCount keeps the clicks argument only for presses;
// every other type gets 0.
PointerInput input(PointerInput::Type type, double time, double x = 960, double y = 540, int clicks = 1) {
    PointerInput result;
    result.type = type;
    result.time = time;
    result.location = {x, y};
    result.clickCount = type == PointerInput::Type::press ? clicks : 0;
    return result;
}

// Each test gets a fresh platform and tracker. The tracker shares the platform, so a test that
// changes platform fields changes the answers the tracker receives.
struct TrackerFixture : ::testing::Test {
    std::shared_ptr<RecordedPlatform> platform = std::make_shared<RecordedPlatform>();
    AccessibilityTracker tracker{platform};
};

using Type = PointerInput::Type;

// Non-press events are dropped when they come less than 40 ms after the last accepted one: 20 and
// 30 ms are dropped, 40 ms is accepted. Moves, scrolls and drags share one reference time, and a
// press neither waits for it nor resets it, so the move at .060 is measured against .040. Four
// events result: two moves, one click and one scroll.
TEST_F(TrackerFixture, ThrottlesNonClickEventsAgainstTheLastAcceptedOne) {
    tracker.start({0, 0, 1920, 1080});
    tracker.handle(input(Type::move, 100.000));    // accepted: the reference time
    tracker.handle(input(Type::move, 100.020));    // 20 ms: dropped
    tracker.handle(input(Type::move, 100.040));    // 40 ms: accepted, new reference
    tracker.handle(input(Type::press, 100.041));   // presses are never throttled
    tracker.handle(input(Type::move, 100.060));    // 20 ms after the move at .040: dropped
    tracker.handle(input(Type::scroll, 100.070));  // shares the move time: 30 ms, dropped
    tracker.handle(input(Type::scroll, 100.080));  // 40 ms: accepted
    tracker.handle(input(Type::drag, 100.100));    // 20 ms after the scroll: dropped
    const std::vector<InteractionEvent> events = tracker.stop();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, InteractionKind::move);
    EXPECT_DOUBLE_EQ(events[0].t, 0.0);
    EXPECT_EQ(events[1].kind, InteractionKind::move);
    EXPECT_NEAR(events[1].t, 0.040, 1e-9);
    EXPECT_EQ(events[2].kind, InteractionKind::click);
    EXPECT_EQ(events[3].kind, InteractionKind::scroll);
}

TEST_F(TrackerFixture, NormalisesAndClampsThePointer) {
    struct Case {
        ScreenRect bounds;
        ScreenPoint pointer;
        double x, y;
    };
    // Worked cases. (500−100)/800 = 0.5 and (350−50)/600 = 0.5. Zero bounds and width 10 fall back
    // to the screen: 960/1920 = 0.5, 270/1080 = 0.25, 480/1920 = 0.25. Width 11 is used as given:
    // 5.5/11 = 0.5. Height 0.5 leaves the offset undivided: 100.25−100 = 0.25, while 103−100 = 3
    // is clamped to 1.
    const Case cases[] = {
        {{100, 50, 800, 600}, {500, 350}, 0.5, 0.5},
        {{100, 50, 800, 600}, {20, 10}, 0, 0},             // left of and above the bounds
        {{100, 50, 800, 600}, {1500, 900}, 1, 1},          // right of and below
        {{0, 0, 0, 0}, {960, 270}, 0.5, 0.25},             // all-zero bounds: the first screen
        {{0, 0, 10, 500}, {480, 270}, 0.25, 0.25},         // width 10: still the first screen
        {{0, 0, 11, 500}, {5.5, 250}, 0.5, 0.5},           // width 11: the bounds themselves
        {{100, 100, 800, 0.5}, {500, 100.25}, 0.5, 0.25},  // height below 1: undivided offset
        {{100, 100, 800, 0.5}, {500, 103}, 0.5, 1},        // ... then clamped
    };
    for (const Case& c : cases) {
        // A new start for each case resets the event list, so stop returns only that case's press.
        tracker.start(c.bounds);
        tracker.handle(input(Type::press, 101, c.pointer.x, c.pointer.y));
        const auto events = tracker.stop();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_DOUBLE_EQ(events[0].x, c.x) << c.pointer.x;
        EXPECT_DOUBLE_EQ(events[0].y, c.y) << c.pointer.y;
        EXPECT_DOUBLE_EQ(events[0].t, 1.0);
    }
}

// A press with one click is a click, and two or more clicks make a doubleClick. A drag is reported
// as a move. With no element, presses get the role AXButton and other events get AXPointer, with
// an empty title and window, no bounds, and the platform's frontmost name.
TEST_F(TrackerFixture, KindsAndDefaultsWithoutAccessibility) {
    struct Case {
        Type type;
        int clicks;
        InteractionKind kind;
        const char* role;
    };
    const Case cases[] = {
        {Type::press, 1, InteractionKind::click, "AXButton"},
        {Type::press, 2, InteractionKind::doubleClick, "AXButton"},
        {Type::press, 3, InteractionKind::doubleClick, "AXButton"},
        {Type::move, 0, InteractionKind::move, "AXPointer"},
        {Type::drag, 0, InteractionKind::move, "AXPointer"},
        {Type::scroll, 0, InteractionKind::scroll, "AXPointer"},
    };
    for (const Case& c : cases) {
        tracker.start({0, 0, 1920, 1080});
        tracker.handle(input(c.type, 100.5, 10, 10, c.clicks));
        const auto events = tracker.stop();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, c.kind);
        EXPECT_EQ(events[0].axRole, c.role);
        EXPECT_EQ(events[0].axTitle, "");
        EXPECT_FALSE(events[0].axBounds);
        EXPECT_EQ(events[0].windowTitle, "");
        EXPECT_EQ(events[0].appName, "gedit");
    }
}

// Both a missing and an empty frontmost name give "Linux".
TEST_F(TrackerFixture, FrontmostApplicationFallsBackToLinux) {
    for (std::optional<std::string> frontmost :
         {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        platform->frontmost = frontmost;
        tracker.start({0, 0, 1920, 1080});
        tracker.handle(input(Type::press, 100.5));
        EXPECT_EQ(tracker.stop().at(0).appName, "Linux");
    }
}

TEST_F(TrackerFixture, PressTakesRoleTitleBoundsApplicationAndWindowFromTheElement) {
    struct Case {
        const char* name;
        AccessibleElement element;
        const char* role;
        const char* title;
        std::optional<NormalizedRect> bounds;
        const char* appName;
        const char* windowTitle;
    };
    // Full case, inside bounds (100, 50, 800, 600): x = (200−100)/800 = 0.125, y = (110−50)/600 =
    // 0.1, width = 400/800 = 0.5, height = 54/600 = 0.09. Its description is unused because a
    // title exists.
    AccessibleElement full;
    full.role = "AXCheckBox";
    full.title = "Wrap lines";
    full.description = "ignored";
    full.frame = ScreenRect{200, 110, 400, 54};
    full.applicationName = "editor";
    full.hasWindow = true;
    full.windowTitle = "Preferences";
    // With an empty title the description "Save" wins over the value. The role is unset, so it
    // reads AXButton, and with no frame there are no bounds.
    AccessibleElement described;
    described.title = "";
    described.description = "Save";
    described.value = "ignored";
    // The value "42" becomes the title when there is no title or description. The empty role gives
    // AXButton, and the empty application name falls back to gedit. The zero-size frame at the
    // bounds' origin comes out as (0, 0, 0.01, 0.01), and hasWindow without a window title gives
    // an empty title.
    AccessibleElement valued;
    valued.role = "";
    valued.value = "42";
    valued.frame = ScreenRect{100, 50, 0, 0};
    valued.applicationName = "";
    valued.hasWindow = true;
    // Clamped case: x = −200/800 becomes 0, y = 1950/600 becomes 1, width = 5000/800 = 6.25
    // becomes 1, and height = 300/600 = 0.5.
    AccessibleElement outside;
    outside.role = "AXLink";
    outside.frame = ScreenRect{-100, 2000, 5000, 300};
    const Case cases[] = {
        {"full", full, "AXCheckBox", "Wrap lines", NormalizedRect{0.125, 0.1, 0.5, 0.09}, "editor",
         "Preferences"},
        {"description", described, "AXButton", "Save", std::nullopt, "gedit", ""},
        {"value, zero-size frame", valued, "AXButton", "42", NormalizedRect{0, 0, 0.01, 0.01}, "gedit", ""},
        {"clamped frame", outside, "AXLink", "", NormalizedRect{0, 1, 1, 0.5}, "gedit", ""},
    };
    for (const Case& c : cases) {
        tracker.start({100, 50, 800, 600});
        PointerInput press = input(Type::press, 100.5, 300, 300);
        // The element is used only on trusted presses; the next test shows it being ignored
        // otherwise.
        press.trusted = true;
        press.element = c.element;
        tracker.handle(press);
        // at(0) throws rather than reading past an empty list if the press was not recorded.
        const InteractionEvent event = tracker.stop().at(0);
        EXPECT_EQ(event.axRole, c.role) << c.name;
        EXPECT_EQ(event.axTitle, c.title) << c.name;
        ASSERT_EQ(event.axBounds.has_value(), c.bounds.has_value()) << c.name;
        if (c.bounds) {
            EXPECT_NEAR(event.axBounds->x, c.bounds->x, 1e-12) << c.name;
            EXPECT_NEAR(event.axBounds->y, c.bounds->y, 1e-12) << c.name;
            EXPECT_NEAR(event.axBounds->width, c.bounds->width, 1e-12) << c.name;
            EXPECT_NEAR(event.axBounds->height, c.bounds->height, 1e-12) << c.name;
        }
        EXPECT_EQ(event.appName, c.appName) << c.name;
        EXPECT_EQ(event.windowTitle, c.windowTitle) << c.name;
    }
}

// The untrusted press keeps the default AXButton, and the trusted move still reports AXPointer.
// Neither event takes the element's role or title.
TEST_F(TrackerFixture, ElementIsIgnoredWithoutTrustAndForMoves) {
    AccessibleElement element;
    element.role = "AXLink";
    element.title = "Docs";
    tracker.start({0, 0, 1920, 1080});
    PointerInput untrusted = input(Type::press, 100.5);
    untrusted.element = element;  // present, but the layer was not trusted
    tracker.handle(untrusted);
    PointerInput move = input(Type::move, 100.6);
    move.trusted = true;
    move.element = element;
    tracker.handle(move);
    const auto events = tracker.stop();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].axRole, "AXButton");
    EXPECT_EQ(events[0].axTitle, "");
    EXPECT_EQ(events[1].axRole, "AXPointer");
    EXPECT_EQ(events[1].axTitle, "");
}

// With no screens the move is dropped, but its time still becomes the throttle reference. So the
// move 20 ms later is dropped too, and only the press remains.
TEST_F(TrackerFixture, NoScreenDropsTheEventButKeepsTheThrottleTime) {
    platform->screenList.clear();
    tracker.start({0, 0, 1920, 1080});
    tracker.handle(input(Type::move, 100.100));
    platform->screenList = {{0, 0, 1920, 1080}};
    tracker.handle(input(Type::move, 100.120));  // throttled against the dropped move
    tracker.handle(input(Type::press, 100.121));
    EXPECT_EQ(tracker.stop().size(), 1u);
}

// A second stop returns the same list, and events handled after a stop are ignored. A new start
// begins with an empty list.
TEST_F(TrackerFixture, StopReturnsTheSameListTwiceAndIgnoresLateEvents) {
    tracker.start({0, 0, 1920, 1080});
    tracker.handle(input(Type::press, 100.5));
    const auto first = tracker.stop();
    tracker.handle(input(Type::press, 100.6));  // after stop: dropped
    const auto second = tracker.stop();
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(first, second);
    tracker.start({0, 0, 1920, 1080});
    EXPECT_TRUE(tracker.stop().empty());
}

TEST_F(TrackerFixture, NegativeElapsedTimeBecomesZero) {
    tracker.start({0, 0, 1920, 1080});
    // The press at 99 comes before the start time of 100; its elapsed time of −1 is reported as 0.
    tracker.handle(input(Type::press, 99.0));
    EXPECT_DOUBLE_EQ(tracker.stop().at(0).t, 0.0);
}

}  // namespace
}  // namespace lumaquill
