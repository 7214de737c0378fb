/*
 * Table tests for the two steps that turn recognised words into transcript segments. segmentWords
 * groups words into capitalised segments split at long gaps and at a longest length, and drops
 * fillers from both the text and the times. alignToSpeech then widens each segment's edges to the
 * speech spans around it and adds a hold that stops at the next segment and at the end of the
 * audio.
 */
#include <gtest/gtest.h>

#include "TranscriptSegments.h"

namespace lumaquill::engine {
namespace {

TEST(TranscriptSegments, GroupsWordsBetweenPauses) {
    using Words = std::vector<RecognizedWord>;
    using Segments = std::vector<TranscriptSegment>;
    const struct {
        const char* name;
        Words words;
        Segments expected;
    } cases[] = {
        {"nothing heard", {}, {}},
        {"short gaps keep one segment, a pause starts the next",
         {{"open", 0.5, 0.8},
          {"the", 0.85, 0.95},
          {"panel", 1.0, 1.4},
          {"then", 2.0, 2.2},
          {"save", 2.3, 2.6}},
         {{0.5, 1.4, "Open the panel"}, {2.0, 2.6, "Then save"}}},
        {"a gap just under the pause joins",
         {{"one", 0.0, 0.4}, {"two", 0.69, 1.0}},
         {{0.0, 1.0, "One two"}}},
        {"fillers are left out of text and times",
         {{"um", 0.0, 0.3}, {"so", 0.4, 0.6}, {"uh", 0.6, 1.5}, {"i", 1.6, 1.7}, {"think", 1.7, 2.0}},
         {{0.4, 0.6, "So"}, {1.6, 2.0, "I think"}}},
        {"a long run of speech is cut before the word that would pass the longest",
         {{"a", 0.0, 3.0}, {"b", 3.1, 6.9}, {"c", 7.0, 7.5}},
         {{0.0, 6.9, "A b"}, {7.0, 7.5, "C"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Here 0.3 s is the pause and 7.0 s the longest segment. Panel to then is a 0.6 s gap and
        // splits, while 0.05 to 0.1 s gaps do not, and 0.29 s joins. In the fillers case, so ends
        // at 0.6 and i starts at 1.6 once uh is gone. Adding c to a and b would reach 7.5 s, so c
        // starts a new segment.
        EXPECT_EQ(segmentWords(c.words, 0.3, 7.0), c.expected);
    }
}

TEST(TranscriptSegments, EdgesMoveOutToTheSpeechAroundThem) {
    using Segments = std::vector<TranscriptSegment>;
    // Speech spans detected in the audio; the gaps 1.6 to 2.0 and 2.9 to 3.5 hold no speech.
    const std::vector<TimeSpan> speech = {{0.4, 1.6}, {2.0, 2.9}, {3.5, 4.0}};
    const struct {
        const char* name;
        Segments segments;
        Segments expected;
    } cases[] = {
        {"words inside the speech take its edges, plus the hold",
         {{0.6, 1.3, "a"}, {2.2, 2.5, "b"}},
         {{0.4, 1.8, "a"}, {2.0, 3.1, "b"}}},
        {"the hold stops at the next segment and at the end",
         {{0.5, 1.5, "a"}, {1.7, 1.9, "b"}, {3.6, 3.9, "c"}},
         {{0.4, 1.7, "a"}, {1.7, 2.1, "b"}, {3.5, 4.1, "c"}}},
        {"a word outside speech keeps its own time", {{3.0, 3.2, "a"}}, {{3.0, 3.4, "a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Segments segments = c.segments;
        // The audio ends at 4.1 s, and the hold is 0.2 s. a inside 0.4 to 1.6 becomes 0.4 to 1.8,
        // but beside b its hold stops at 1.7. c would reach 4.2 and is cut to 4.1. b (1.7 to 1.9)
        // and the word at 3.0 lie outside speech, so they keep their starts and gain only the
        // hold.
        alignToSpeech(segments, speech, 4.1, 0.2);
        ASSERT_EQ(segments.size(), c.expected.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            // The edges are sums of doubles, so they are compared with a 1e-9 tolerance instead of
            // exact equality.
            EXPECT_NEAR(segments[i].start, c.expected[i].start, 1e-9) << i;
            EXPECT_NEAR(segments[i].end, c.expected[i].end, 1e-9) << i;
        }
    }
}

}  // namespace
}  // namespace lumaquill::engine
