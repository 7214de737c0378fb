/*
 * Checks findCuts against a table of cases, each compared whole with ==. findCuts turns detected
 * pauses and recognized words into ordered cut regions over ten seconds of audio. PrintTo lets
 * GoogleTest show regions readably when a case fails.
 */
#include <gtest/gtest.h>

#include "CutFinder.h"

namespace lumaquill::engine {
namespace {

struct Case {
    const char* name;
    std::vector<TimeSpan> pauses;
    std::vector<RecognizedWord> words;
    // Shortest pause, in seconds, that may become a cut.
    double minSilence;
    std::vector<CutRegion> expected;
};

}  // namespace

// Found by GoogleTest next to the type when it prints a mismatch.
void PrintTo(const CutRegion& cut, std::ostream* out) {
    *out << "{" << cut.start << ", " << cut.end << ", " << cut.token << ", " << cut.reason << "}";
}

namespace {

TEST(FindCuts, PausesAndFillersInOrderWithoutOverlap) {
    // Fillers are clipped to this end, so ah from 9.9 to 10.4 is cut only up to 10.0.
    constexpr double duration = 10.0;
    // Silence cuts lose 0.06 s on each side that touches speech, but none at the audio's ends:
    // {3.0, 3.8} becomes 3.06 to 3.74 and {0.0, 0.62} becomes 0.0 to 0.56. The minimum is tested
    // on the pause before trimming, so a 0.41 s pause is dropped while a 0.42 s one stays and
    // shrinks to 0.30 s. Fillers are matched by spelling: umm counts as Um and hm as Hmm, while so
    // and publish give no cut.
    const Case cases[] = {
        {"padding kept next to speech, none at the ends of the audio",
         {{0.0, 0.62}, {3.0, 3.8}, {9.5, 10.0}},
         {},
         0.42,
         {{0.0, 0.56, "[silence 0.56s]", "silence"},
          {3.06, 3.74, "[silence 0.68s]", "silence"},
          {9.56, 10.0, "[silence 0.44s]", "silence"}}},
        {"pauses shorter than the minimum stay",
         {{2.0, 2.41}, {5.0, 5.42}},
         {},
         0.42,
         {{5.06, 5.36, "[silence 0.30s]", "silence"}}},
        {"fillers in the studio's spelling, other words ignored",
         {},
         {{"so", 1.0, 1.2},
          {"um", 1.3, 1.7},
          {"umm", 2.0, 2.4},
          {"uh", 3.0, 3.2},
          {"er", 4.0, 4.3},
          {"ah", 5.0, 5.2},
          {"hmm", 6.0, 6.5},
          {"hm", 7.0, 7.3},
          {"publish", 8.0, 8.5}},
         0.42,
         {{1.3, 1.7, "\"Um,\"", "filler"},
          {2.0, 2.4, "\"Um,\"", "filler"},
          {3.0, 3.2, "\"Uh,\"", "filler"},
          {4.0, 4.3, "\"Er,\"", "filler"},
          {5.0, 5.2, "\"Ah,\"", "filler"},
          {6.0, 6.5, "\"Hmm,\"", "filler"},
          {7.0, 7.3, "\"Hmm,\"", "filler"}}},
        {"a filler running into a pause starts where the pause's cut ends",
         {{2.0, 3.0}},
         {{"uh", 2.9, 3.3}},
         0.42,
         {{2.06, 2.94, "[silence 0.88s]", "silence"}, {2.94, 3.3, "\"Uh,\"", "filler"}}},
        {"a pause cut inside a filler is dropped",
         {{4.0, 4.6}},
         {{"um", 3.9, 4.7}},
         0.42,
         {{3.9, 4.7, "\"Um,\"", "filler"}}},
        {"a filler past the end is clipped to the audio",
         {},
         {{"ah", 9.9, 10.4}},
         0.42,
         {{9.9, 10.0, "\"Ah,\"", "filler"}}},
    };
    // Where cuts meet: the pause from 2.0 to 3.0 trims to 2.06 to 2.94, so the filler from 2.9
    // starts at 2.94. The pause from 4.0 to 4.6 trims to 4.06 to 4.54, which lies inside the
    // filler from 3.9 to 4.7, so it is dropped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findCuts(c.pauses, duration, c.words, c.minSilence), c.expected);
    }
}

}  // namespace
}  // namespace lumaquill::engine
