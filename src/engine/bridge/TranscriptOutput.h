#pragma once

#include <string>
#include <vector>

#include "engine/model/CaptionSegment.h"

namespace lumaquill {

// One word the engine heard, with its time in seconds from the start of the transcribed audio.
struct TranscriptWord {
    std::string word;
    double startTime = 0;
    double endTime = 0;

    friend bool operator==(const TranscriptWord&, const TranscriptWord&) = default;
};

// What the engine's "transcribe" command produced: segments split at pauses and every word, in
// time order, times in seconds of the transcribed audio.
struct TranscriptOutput {
    double durationSeconds = 0;
    double rtfx = 0;
    std::vector<CaptionSegment> segments;
    std::vector<TranscriptWord> words;

    friend bool operator==(const TranscriptOutput&, const TranscriptOutput&) = default;
};

}  // namespace lumaquill
