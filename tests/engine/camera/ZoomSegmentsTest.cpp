/*
 * Tests SpringCameraSolver::buildZoomSegments, which turns click events into zoom segments, each
 * with a start, an end, a target point and a zoom. A table pins the timing, target and zoom of a
 * single click under several bounds and maxZoom settings. Further cases cover inputs that yield
 * nothing, when nearby clicks merge, that input order does not matter, where labels come from, and
 * the JSON form of a segment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/camera/CameraFixtures.h"
#include "engine/camera/SpringCameraSolver.h"
#include "engine/model/DecodingError.h"

namespace lumaquill {
namespace {

using testing::event;
using K = InteractionKind;

// Default settings except maxZoom, for the table rows that vary the cap.
SpringZoomSettings withMaxZoom(double maxZoom) {
    SpringZoomSettings s;
    s.maxZoom = maxZoom;
    return s;
}

struct SingleClickCase {
    const char* name;
    InteractionEvent click;
    double duration;
    SpringZoomSettings settings;
    double start, end, targetX, targetY, zoom;
};

TEST(BuildZoomSegments, SingleClickTable) {
    const NormalizedRect button{0.4, 0.5, 0.05, 0.03};  // mid (0.425, 0.515)
    const NormalizedRect panel{0.1, 0.2, 0.8, 0.6};     // mid (0.5, 0.5)
    // A click at t gives start t − 0.14 and end t + 1.65, clamped to 0 and to the duration: 1
    // gives 0.86..2.65. Without usable bounds the zoom is 1.702. Bounds give their fit, at least
    // 1.65 and at most maxZoom, whose default the first button row shows as 1.85.
    const SingleClickCase cases[] = {
        {"early click clamps start to 0", event(0.05, 0.5, 0.5), 10, {}, 0, 1.7, 0.5, 0.5, 1.702},
        {"click near the end ends at duration", event(9.5, 0.5, 0.5), 10, {}, 9.36, 10, 0.5, 0.5, 1.702},
        {"no bounds: pointer clamped to 0.1..0.9", event(1, 0.95, 0.02), 10, {}, 0.86, 2.65, 0.9, 0.1, 1.702},
        {"small button capped by maxZoom",
         event(1, 0, 0, K::click, button),
         10,
         {},
         0.86,
         2.65,
         0.425,
         0.515,
         1.85},
        {"small button, maxZoom 3", event(1, 0, 0, K::click, button), 10, withMaxZoom(3), 0.86, 2.65, 0.425,
         0.515, 3.0},
        {"small button, maxZoom 4: fit 1/0.28", event(1, 0, 0, K::click, button), 10, withMaxZoom(4), 0.86,
         2.65, 0.425, 0.515, 1 / 0.28},
        {"large panel: floor 1.65", event(1, 0, 0, K::click, panel), 10, {}, 0.86, 2.65, 0.5, 0.5, 1.65},
        {"maxZoom 1.2 cuts the floor", event(1, 0.5, 0.5), 10, withMaxZoom(1.2), 0.86, 2.65, 0.5, 0.5, 1.2},
        {"bounds of width 0.004 unusable",
         event(1, 0.05, 0.5, K::click, NormalizedRect{0.3, 0.3, 0.004, 0.2}),
         10,
         {},
         0.86,
         2.65,
         0.1,
         0.5,
         1.702},
        {"bounds mid clamped to 0.08..0.92",
         event(1, 0.5, 0.5, K::doubleClick, NormalizedRect{0.97, 0, 0.03, 0.04}),
         10,
         {},
         0.86,
         2.65,
         0.92,
         0.08,
         1.85},
    };
    SpringCameraSolver solver;
    // Pointer targets are clamped to 0.1..0.9 and bounds midpoints to 0.08..0.92; bounds only
    // 0.004 wide are ignored and the pointer is used instead.
    for (const auto& c : cases) {
        auto segments = solver.buildZoomSegments({c.click}, c.duration, c.settings);
        ASSERT_EQ(segments.size(), 1u) << c.name;
        const auto& s = segments[0];
        EXPECT_NEAR(s.startTime, c.start, 1e-12) << c.name;
        EXPECT_NEAR(s.endTime, c.end, 1e-12) << c.name;
        EXPECT_NEAR(s.targetX, c.targetX, 1e-12) << c.name;
        EXPECT_NEAR(s.targetY, c.targetY, 1e-12) << c.name;
        EXPECT_NEAR(s.targetZoom, c.zoom, 1e-9) << c.name;
        // Whatever the fit, every row stays within the settings' maxZoom.
        EXPECT_LE(s.targetZoom, c.settings.maxZoom) << c.name;
    }
}

TEST(BuildZoomSegments, NothingToZoom) {
    SpringCameraSolver solver;
    SpringZoomSettings disabled;
    disabled.enabled = false;
    // Disabled settings, events that are not clicks (move, scroll and keystroke) and an empty list
    // each give no segment.
    EXPECT_TRUE(solver.buildZoomSegments({event(1, 0.5, 0.5)}, 10, disabled).empty());
    EXPECT_TRUE(solver
                    .buildZoomSegments({event(1, 0.5, 0.5, K::move), event(2, 0.5, 0.5, K::scroll),
                                        event(3, 0.5, 0.5, K::keystroke)},
                                       10, {})
                    .empty());
    EXPECT_TRUE(solver.buildZoomSegments({}, 10, {}).empty());
}

TEST(BuildZoomSegments, MergeRules) {
    SpringCameraSolver solver;
    const NormalizedRect button{0.4, 0.5, 0.05, 0.03};
    // Clicks 0.3 s apart merge only at the same place, and 0.2 apart in x counts as elsewhere. At
    // 2 s apart the windows leave a 0.21 s gap and stay two. At 1.9 s apart, 2.65 to 2.76 leaves
    // 0.11 s, and they merge.
    struct Case {
        const char* name;
        std::vector<InteractionEvent> clicks;
        std::size_t count;
    } cases[] = {
        {"0.3 s apart, same place: merged", {event(1, 0.5, 0.5), event(1.3, 0.5, 0.5, K::click, button)}, 1},
        {"0.3 s apart, 0.2 apart: two", {event(1, 0.3, 0.5), event(1.3, 0.5, 0.5)}, 2},
        {"same place, 2 s apart: two", {event(1, 0.5, 0.5), event(3, 0.5, 0.5)}, 2},
        {"windows 0.11 s apart: merged", {event(1, 0.5, 0.5), event(2.9, 0.5, 0.5)}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(solver.buildZoomSegments(c.clicks, 10, {}).size(), c.count) << c.name;
    }

    // A merge keeps the earlier click's identity, takes the later end and the larger zoom.
    auto first = event(1, 0.5, 0.5, K::click, std::nullopt, "AXRow", "");
    // The merged segment takes the later end 1.3 + 1.65, the larger zoom 1.85 from the button's
    // bounds, and the midpoint of both targets. Its label and role come from the first click,
    // whose role "AXRow" gives the label "Row".
    auto merged =
        solver.buildZoomSegments({first, event(1.3, 0.5, 0.5, K::click, button, "AXButton", "Go")}, 10, {});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_DOUBLE_EQ(merged[0].endTime, 1.3 + 1.65);
    EXPECT_DOUBLE_EQ(merged[0].targetZoom, 1.85);
    EXPECT_DOUBLE_EQ(merged[0].targetX, (0.5 + 0.425) / 2);
    EXPECT_EQ(merged[0].label, "Row");
    EXPECT_EQ(merged[0].axRole, "AXRow");
    EXPECT_DOUBLE_EQ(merged[0].startTime, 0.86);
}

TEST(BuildZoomSegments, ChainOfClicksHalvesTowardEachNewTarget) {
    SpringCameraSolver solver;
    // Each merge moves the target halfway toward the next click: (0.40 + 0.50) / 2 = 0.45, then
    // (0.45 + 0.52) / 2 = 0.485.
    auto segments =
        solver.buildZoomSegments({event(1, 0.40, 0.5), event(1.2, 0.50, 0.5), event(1.4, 0.52, 0.5)}, 10, {});
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_DOUBLE_EQ(segments[0].targetX, ((0.40 + 0.50) / 2 + 0.52) / 2);
}

TEST(BuildZoomSegments, OrderOfInputDoesNotMatterAndLabelsComeFromTitleOrRole) {
    SpringCameraSolver solver;
    std::vector<InteractionEvent> events{
        event(5, 0.2, 0.2, K::click, std::nullopt, "AXGroup", ""),
        event(1, 0.8, 0.8, K::click, std::nullopt, "AXButton", "Publish"),
        event(3, 0.5, 0.5, K::click, std::nullopt, "", ""),
        event(2, 0.1, 0.1, K::move),
    };
    // The shuffled list must give the same segments as its time-sorted copy; the move at 2 s makes
    // no segment.
    auto shuffled = solver.buildZoomSegments(events, 10, {});
    std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.t < b.t; });
    auto sorted = solver.buildZoomSegments(events, 10, {});
    ASSERT_EQ(shuffled.size(), 3u);
    ASSERT_EQ(sorted.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shuffled[i].startTime, sorted[i].startTime);
        EXPECT_EQ(shuffled[i].label, sorted[i].label);
    }
    // A title becomes the label when present ("Publish"). Otherwise the role without its "AX"
    // prefix is used, so "AXGroup" gives "Group". With neither, the label is empty.
    EXPECT_EQ(shuffled[0].label, "Publish");
    EXPECT_EQ(shuffled[1].label, "");
    EXPECT_EQ(shuffled[2].label, "Group");
    // Each segment gets its own id.
    EXPECT_NE(shuffled[0].id, shuffled[1].id);
}

TEST(SpringZoomSegment, JsonRoundTrip) {
    SpringCameraSolver solver;
    auto segments =
        solver.buildZoomSegments({event(1, 0.3, 0.6, K::click, std::nullopt, "AXRow", "Inbox")}, 10, {});
    ASSERT_EQ(segments.size(), 1u);
    Json j = segments[0];
    // A segment encodes to eight keys and decodes back equal; without "axRole", decoding throws
    // DecodingError, so that key is required.
    EXPECT_EQ(j.size(), 8u);
    EXPECT_EQ(Json::parse(j.dump()).get<SpringZoomSegment>(), segments[0]);
    j.erase("axRole");
    EXPECT_THROW(j.get<SpringZoomSegment>(), DecodingError);
}

}  // namespace
}  // namespace lumaquill
