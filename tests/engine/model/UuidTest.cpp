/*
 * Tests Uuid: fromString accepts the hyphenated hex form in either case, toString prints upper
 * case, and random produces version-4 ids that differ across 1000 draws.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/model/Uuid.h"

namespace lumaquill {
namespace {

TEST(Uuid, ParsesEitherCaseAndPrintsUpperCase) {
    auto lower = Uuid::fromString("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    auto upper = Uuid::fromString("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->toString(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
}

TEST(Uuid, RejectsMalformedText) {
    // Rejected: empty text, one digit short, one digit too many, no hyphens, a non-hex digit and
    // braces.
    for (const char* text :
         {"", "3f2504e0-4f89-11d3-9a0c-0305e82c330", "3f2504e0-4f89-11d3-9a0c-0305e82c33011",
          "3f2504e04f8911d39a0c0305e82c3301", "3f2504e0-4f89-11d3-9a0c-0305e82c330g",
          "{3f2504e0-4f89-11d3-9a0c-0305e82c33}"}) {
        EXPECT_FALSE(Uuid::fromString(text)) << text;
    }
}

TEST(Uuid, RandomIdsAreVersion4AndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        Uuid id = Uuid::random();
        // The high nibble of byte 6 is the version (4), and the top two bits of byte 8 are the
        // variant (binary 10).
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        EXPECT_EQ(id.bytes()[8] >> 6, 2);
        seen.insert(id);
    }
    // All 1000 stayed distinct; std::set also needs Uuid to be ordered.
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace lumaquill
