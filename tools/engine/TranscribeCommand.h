#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SpeechRecognizer.h"
#include "TranscriptSegments.h"

namespace lumaquill::engine {

struct TranscribeRequest {
    std::filesystem::path input;
    std::string lang = "en";  // the recogniser's only model is US English
    bool progress = false;    // progress lines on standard error (see writeProgressLine)
};

struct TranscribeResult {
    double durationSeconds = 0.0;
    double recognitionRTFx = 0.0;  // seconds of audio per second of the whole run
    std::vector<TranscriptSegment> segments;
    std::vector<RecognizedWord> words;  // every word heard, fillers included, in time order
};

// Called with the fraction of the work done, 0 ... 1, never decreasing.
using TranscribeProgress = std::function<void(double fraction)>;

// Transcribes the speech of the input's first audio stream (meant for the cleaned voice): the
// audio is read twice at 16 kHz, once to find where speech is, once to recognise it a few
// utterances at a time, so memory stays small whatever the length. Segments are split at pauses
// (segmentWords). Inputs longer than kLongestInputSeconds are refused. Throws EngineError: input
// for a missing, unreadable or silent-less file (no samples), engine when the recogniser fails.
TranscribeResult runTranscribe(const TranscribeRequest& request, const TranscribeProgress& progress = {});

// "progress 0.42\n": the line the program writes to standard error for each step when asked.
std::string progressLine(double fraction);

}  // namespace lumaquill::engine
