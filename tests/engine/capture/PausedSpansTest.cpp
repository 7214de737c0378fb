// Times moved onto a recording's timeline with its paused spans taken out.

#include <gtest/gtest.h>

#include "engine/capture/PausedSpans.h"

namespace lumaquill {
namespace {

TEST(PausedSpans, TimesLoseThePausesBeforeThemAndTimesInAPauseAreDropped) {
    PausedSpans spans;
    spans.pause(10);
    spans.resume(12);  // 2 s
    spans.pause(20);
    spans.resume(20.5);  // 0.5 s
    spans.pause(30);     // open

    const struct {
        double time;
        std::optional<double> moved;
        double pausedBefore;
    } cases[] = {
        {5, 5, 0},              // before any pause
        {10, std::nullopt, 0},  // the first instant of a pause
        {11, std::nullopt, 1},
        {12, 10, 2},  // the pause's end: where it began
        {15, 13, 2},
        {20.25, std::nullopt, 2.25},
        {25, 22.5, 2.5},
        {30, std::nullopt, 2.5},  // the open pause, from its start on
        {31, std::nullopt, 3.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(spans.withoutPauses(c.time), c.moved);
        EXPECT_DOUBLE_EQ(spans.pausedBefore(c.time), c.pausedBefore);
    }
}

TEST(PausedSpans, RepeatedCallsAndABackwardResumeChangeNothing) {
    PausedSpans spans;
    spans.resume(3);  // not paused: nothing
    EXPECT_FALSE(spans.isPaused());
    spans.pause(4);
    spans.pause(6);  // already paused: the first start holds
    EXPECT_TRUE(spans.isPaused());
    spans.resume(5);
    EXPECT_EQ(spans.withoutPauses(7), 6);
    spans.pause(8);
    spans.resume(7.5);  // a clock that went back: an empty span
    EXPECT_EQ(spans.withoutPauses(9), 8);
    spans.clear();
    EXPECT_EQ(spans.withoutPauses(9), 9);
}

}  // namespace
}  // namespace lumaquill
