/*
 * Tests SpringCameraSolver::bakeTimeline, which turns interaction events, zoom segments, a
 * duration, a frame rate and settings into one camera state per frame, and interpolateRawCursor.
 * The cases pin the frame count and frame times, and the inputs refused with CameraTimelineError.
 * They also cover the resting camera, a single segment's spring trajectory and its margin clamp,
 * the decay of the click pulse, and the smoothstep cursor path between events.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/camera/CameraFixtures.h"
#include "engine/camera/SpringCameraSolver.h"

namespace lumaquill {
namespace {

using testing::event;
using K = InteractionKind;

// Builds a segment with a fresh random id; only times, target and zoom are set, and every other
// field keeps SpringZoomSegment's defaults.
SpringZoomSegment segment(double start, double end, double x, double y, double zoom) {
    SpringZoomSegment s;
    s.id = Uuid::random();
    s.startTime = start;
    s.endTime = end;
    s.targetX = x;
    s.targetY = y;
    s.targetZoom = zoom;
    return s;
}

TEST(BakeTimeline, FrameCountsAndTimes) {
    SpringCameraSolver solver;
    // The frame count is the duration times fps rounded up, never below one: 1.001 × 60 = 60.06
    // gives 61, and 0, 0.01 and −3 each give a single frame.
    const struct {
        double duration;
        int fps;
        std::size_t frames;
    } cases[] = {{0, 60, 1},      {0.01, 60, 1},    {-3, 60, 1}, {1.0, 60, 60},
                 {1.001, 60, 61}, {19.1, 60, 1146}, {2, 24, 48}};
    for (const auto& c : cases) {
        auto states = solver.bakeTimeline({}, {}, c.duration, c.fps, {});
        ASSERT_EQ(states.size(), c.frames) << c.duration;
        EXPECT_EQ(states.front().time, 0.0);
        // Frame i sits at i / fps, so the last one is at (frames − 1) / fps, for example 59/60 for
        // one second at 60 fps.
        EXPECT_DOUBLE_EQ(states.back().time, (1.0 / c.fps) * static_cast<double>(c.frames - 1));
        // With these empty inputs the source time equals the timeline time on every frame.
        for (const auto& s : states) EXPECT_EQ(s.sourceTime, s.time);
    }
}

TEST(BakeTimeline, RefusesInputThatIsNotATimeline) {
    SpringCameraSolver solver;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Refused: a frame rate of 0 or below, a non-finite duration, and timelines too long in
    // frames, such as two days at 240 fps (41,472,000 frames) or 1e300 seconds.
    const struct {
        double duration;
        int fps;
    } cases[] = {{10, 0}, {10, -60}, {inf, 60}, {-inf, 60}, {nan, 60}, {24.0 * 3600 * 2, 240}, {1e300, 60}};
    for (const auto& c : cases) {
        EXPECT_THROW(solver.bakeTimeline({}, {}, c.duration, c.fps, {}), CameraTimelineError)
            << c.duration << " @ " << c.fps;
    }
    // The ceiling itself is still accepted in principle; one hour at 60 fps is fine.
    EXPECT_EQ(solver.bakeTimeline({}, {}, 3600, 60, {}).size(), 216000u);
}

TEST(BakeTimeline, RestingCameraWithoutSegmentsOrEvents) {
    SpringCameraSolver solver;
    SpringZoomSettings disabled;
    disabled.enabled = false;
    const auto seg = segment(0, 5, 0.2, 0.2, 2);
    // Both pairs must give the resting state: default settings with no segments, and disabled
    // settings even with a segment that would zoom to 2 over the first five seconds.
    for (const auto& [settings, segments] :
         {std::pair{SpringZoomSettings{}, std::vector<SpringZoomSegment>{}},
          std::pair{disabled, std::vector<SpringZoomSegment>{seg}}}) {
        auto states = solver.bakeTimeline({}, segments, 3, 60, settings);
        for (const auto& s : states) {
            EXPECT_EQ(s.zoom, 1.0f);
            EXPECT_EQ(s.centerX, 0.5f);
            EXPECT_EQ(s.centerY, 0.5f);
            EXPECT_EQ(s.cursorX, 0.5f);
            EXPECT_EQ(s.cursorY, 0.5f);
            EXPECT_EQ(s.cursorVelX, 0.0f);
            EXPECT_EQ(s.clickPulse, 0.0f);
        }
    }
    // Disabled still follows the cursor and pulses on clicks.
    auto states = solver.bakeTimeline({event(0.5, 0.9, 0.1)}, {}, 2, 60, disabled);
    // Frame 30 at 60 fps is t = 0.5, the click's own time, where the pulse is at full strength.
    EXPECT_EQ(states[30].clickPulse, 1.0f);
    // 1.5 s after the event, the cursor has nearly reached its x of 0.9.
    EXPECT_NEAR(states.back().cursorX, 0.9f, 1e-3);
}

TEST(BakeTimeline, SingleSegmentTrajectory) {
    SpringCameraSolver solver;
    // One segment from 1 s to 3 s aiming at (0.3, 0.7) with zoom 1.8, baked over 6 s at 60 fps
    // into 360 frames.
    auto states = solver.bakeTimeline({}, {segment(1.0, 3.0, 0.3, 0.7, 1.8)}, 6, 60, {});
    double peak = 0;
    for (const auto& s : states) {
        // At zoom z the visible half-width is 0.5 / z, so the centre must keep that margin from
        // both edges; at zoom 2 it stays within 0.25..0.75.
        const double m = 0.5 / s.zoom;
        EXPECT_GE(s.centerX, m - 1e-6);
        EXPECT_LE(s.centerX, 1 - m + 1e-6);
        EXPECT_GE(s.centerY, m - 1e-6);
        EXPECT_LE(s.centerY, 1 - m + 1e-6);
        // Before the segment starts, the camera is still at rest.
        if (s.time < 1.0) {
            EXPECT_EQ(s.zoom, 1.0f) << s.time;
            EXPECT_EQ(s.centerX, 0.5f);
        }
        if (s.time <= 3.0) peak = std::max(peak, static_cast<double>(s.zoom));
    }
    EXPECT_GT(peak, 1.8);  // damping ratio ~0.91: a slight overshoot
    EXPECT_LT(peak, 1.85);
    EXPECT_NEAR(states[170].zoom, 1.8, 0.01);  // settled by t = 2.83
    // Frames 180 and 240 are t = 3 and t = 4, so once the segment ends the zoom falls back.
    EXPECT_GT(states[180].zoom, states[240].zoom);
    EXPECT_NEAR(states.back().zoom, 1.0, 0.01);  // back toward 1 after 3 s
    EXPECT_NEAR(states[170].centerX, 0.3, 0.02);
}

TEST(BakeTimeline, TargetClampedByMarginAndLaterSegmentWins) {
    SpringCameraSolver solver;
    // A target x of 0.98 at zoom 2 is clamped to 1 − 0.5 / 2 = 0.75.
    auto clamped = solver.bakeTimeline({}, {segment(0, 10, 0.98, 0.5, 2)}, 5, 60, {});
    EXPECT_NEAR(clamped.back().centerX, 0.75, 1e-3);

    // Two segments over the same span: the later one in the list sets the target.
    auto overlapping =
        solver.bakeTimeline({}, {segment(0, 10, 0.3, 0.3, 2), segment(0, 10, 0.7, 0.7, 2)}, 5, 60, {});
    EXPECT_NEAR(overlapping.back().centerX, 0.7, 1e-3);
    EXPECT_NEAR(overlapping.back().centerY, 0.7, 1e-3);
}

TEST(BakeTimeline, ClickPulse) {
    SpringCameraSolver solver;
    // 100 fps so that 2.0, 2.19 and 2.38 are frame times.
    auto states =
        solver.bakeTimeline({event(2.0, 0.5, 0.5, K::click), event(2.1, 0.5, 0.5, K::move)}, {}, 3, 100, {});
    const struct {
        int frame;
        float pulse;
    } cases[] = {{199, 0}, {200, 1}, {219, 0.25f}, {239, 0}, {250, 0}};
    for (const auto& c : cases) EXPECT_NEAR(states[c.frame].clickPulse, c.pulse, 1e-5) << c.frame;

    // A second click restarts the pulse; the strongest one counts.
    auto twice = solver.bakeTimeline({event(1.0, 0.5, 0.5, K::click), event(1.1, 0.5, 0.5, K::doubleClick)},
                                     {}, 2, 100, {});
    // Frame 110 is the double click's own time at 1.1 s, so the pulse starts again at 1.
    EXPECT_NEAR(twice[110].clickPulse, 1.0f, 1e-6);
    // Frame 120 is 0.1 s after that double click, so the pulse is (1 − 0.1/0.38)², measured from
    // the later click.
    EXPECT_NEAR(twice[120].clickPulse, std::pow(1 - 0.1 / 0.38, 2), 1e-5);
}

TEST(InterpolateRawCursor, SmoothstepBetweenNeighbours) {
    std::vector<InteractionEvent> events{event(1, 0, 0, K::move), event(2, 1, 0.5, K::move)};
    const struct {
        double t, x, y;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {1.25, 0.15625, 0.078125}, {1.5, 0.5, 0.25}, {2, 1, 0.5}, {5, 1, 0.5}};
    for (const auto& c : cases) {
        auto [x, y] = SpringCameraSolver::interpolateRawCursor(c.t, events);
        EXPECT_DOUBLE_EQ(x, c.x) << c.t;
        EXPECT_DOUBLE_EQ(y, c.y) << c.t;
    }
    // With no events the cursor sits at the centre.
    auto [x, y] = SpringCameraSolver::interpolateRawCursor(3, {});
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.5);

    // Events sharing a time are never a pair; a tiny span divides by 0.000001.
    std::vector<InteractionEvent> close{event(1, 0, 0, K::move), event(1, 0.2, 0, K::move),
                                        event(1.0000005, 1, 0, K::move)};
    // The span of 0.0000005 is raised to 0.000001, so t = 1.00000025 gives u = 0.25 rather than
    // 0.5. The pair starts from the second event (x = 0.2), giving 0.2 + 0.8 × 0.15625.
    EXPECT_NEAR(SpringCameraSolver::interpolateRawCursor(1.00000025, close).first, 0.2 + 0.8 * 0.15625, 1e-9);
}

}  // namespace
}  // namespace lumaquill
