#pragma once

#include <string>
#include <vector>

#include "SpeechRecognizer.h"

namespace lumaquill::engine {

// One caption-sized stretch of a transcript: times in seconds from the start of the audio, the
// words as one line of text.
struct TranscriptSegment {
    double start = 0.0;
    double end = 0.0;
    std::string text;
    bool operator==(const TranscriptSegment&) const = default;
};

// The words grouped into segments: a new segment starts after a gap of at least `pauseSeconds`
// between one word's end and the next one's start, and before a word that would make the segment
// longer than `longestSeconds` (a single longer word keeps a segment of its own). Filler words
// (um, uh, ... as fillerDisplayWord knows them) are left out of the text and the times. The text
// is the words separated by spaces, its first letter and the pronoun "i" in capitals. Words must be
// in time order.
std::vector<TranscriptSegment> segmentWords(const std::vector<RecognizedWord>& words,
                                            double pauseSeconds = 0.3, double longestSeconds = 7.0);

// The segments with their edges moved out to the speech around them: a segment whose first word
// begins inside a stretch of `speech` starts where that stretch starts, and one whose last word
// ends inside a stretch ends where it ends (the recogniser often misses a quiet first or last
// word); then each end is held `holdSeconds` longer, so a caption stays up while the voice trails
// off. A segment never reaches into the one before or after, nor past `duration`. Both lists in
// time order.
void alignToSpeech(std::vector<TranscriptSegment>& segments, const std::vector<TimeSpan>& speech,
                   double duration, double holdSeconds = 0.2);

}  // namespace lumaquill::engine
