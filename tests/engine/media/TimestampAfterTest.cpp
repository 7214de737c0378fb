#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/media/FFmpegHandles.h"

namespace lumaquill {
namespace {

// Seconds asked of a stream become timestamps by start + ticks; a time far past the stream (the
// preview asks for any time), a tiny time base or a start near the end of the range must neither
// overflow nor land on AV_NOPTS_VALUE.
TEST(TimestampAfter, AddsTicksAndHoldsTheResultWithinTheRange) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kFar = std::int64_t{1} << 62;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::int64_t start;
        double ticks;
        std::int64_t expected;
    } cases[] = {
        {0, 0, 0},
        {1000, 90000, 91000},
        {-500, 20, -480},
        {0, 1.6e19, kFar},  // a time of 1e12 s on a clock of 16 MHz
        {0, -1.6e19, -kFar},
        {0, std::numeric_limits<double>::infinity(), kFar},
        {0, kNaN, kFar},
        {kMax - 10, 1e6, kMax},
        {AV_NOPTS_VALUE + 1, -1e6, AV_NOPTS_VALUE + 1},
        {AV_NOPTS_VALUE + 5, -5, AV_NOPTS_VALUE + 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timestampAfter(c.start, c.ticks), c.expected) << c.start << " + " << c.ticks;
}

}  // namespace
}  // namespace lumaquill
