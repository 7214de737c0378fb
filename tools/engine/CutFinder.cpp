/*
 * Turns long pauses and recognised filler words into cut regions. It collects candidates of both
 * kinds, sorts them by start, rounds them to the millisecond and clips each one to begin where the
 * previous cut ends. Silence tokens are written from the length that remains after clipping.
 */
#include "CutFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumaquill::engine {

namespace {

// Candidates or remains shorter than 20 ms are dropped.
constexpr double shortestCutSeconds = 0.02;

}  // namespace

const char* fillerDisplayWord(const std::string& word) {
    if (word == "um" || word == "umm") return "Um";
    if (word == "uh") return "Uh";
    if (word == "er") return "Er";
    if (word == "ah") return "Ah";
    if (word == "hmm" || word == "hm" || word == "mm") return "Hmm";
    return nullptr;
}

std::string silenceToken(double seconds) {
    char text[64];
    // The length is shown with two decimals: 0.6 gives "[silence 0.60s]".
    std::snprintf(text, sizeof text, "[silence %.2fs]", seconds);
    return text;
}

std::vector<CutRegion> findCuts(const std::vector<TimeSpan>& pauses, double duration,
                                const std::vector<RecognizedWord>& words, double minSilenceSeconds,
                                double edgePaddingSeconds) {
    std::vector<CutRegion> candidates;
    for (const TimeSpan& pause : pauses) {
        // The 1e-9 tolerance keeps a pause that equals the minimum except for floating-point
        // error.
        if (pause.length() + 1e-9 < minSilenceSeconds) continue;
        // Padding keeps some pause next to speech. For example, a pause from 1.0 to 2.0 with 0.06
        // padding gives a cut from 1.06 to 1.94. A pause touching the start or end of the audio is
        // cut right to the edge.
        const double start = pause.start <= 0.0 ? 0.0 : pause.start + edgePaddingSeconds;
        const double end = pause.end >= duration ? duration : pause.end - edgePaddingSeconds;
        if (end - start < shortestCutSeconds) continue;
        candidates.push_back({start, end, "", "silence"});
    }
    for (const RecognizedWord& word : words) {
        const char* display = fillerDisplayWord(word.word);
        if (display == nullptr) continue;
        // Filler times are clamped to the audio's span.
        const double start = std::max(0.0, word.start);
        const double end = std::min(duration, word.end);
        if (end - start < shortestCutSeconds) continue;
        candidates.push_back({start, end, std::string("\"") + display + ",\"", "filler"});
    }
    // stable_sort keeps a silence ahead of a filler when both start at the same time.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CutRegion& a, const CutRegion& b) { return a.start < b.start; });

    std::vector<CutRegion> cuts;
    for (CutRegion& cut : candidates) {
        // Times to the millisecond; the token tells the length that is actually cut.
        cut.start = std::round(cut.start * 1000.0) / 1000.0;
        cut.end = std::round(cut.end * 1000.0) / 1000.0;
        // After rounding, a cut that overlaps the previous one starts at its end. For example, a
        // previous cut ending at 1.94 turns a filler from 1.9 to 2.1 into 1.94 to 2.1.
        if (!cuts.empty()) cut.start = std::max(cut.start, cuts.back().end);
        if (cut.end - cut.start < shortestCutSeconds - 1e-9) continue;
        // Filler tokens keep their fixed text; silence tokens are rebuilt from the clipped length.
        if (cut.reason == "silence") cut.token = silenceToken(cut.end - cut.start);
        cuts.push_back(std::move(cut));
    }
    return cuts;
}

}  // namespace lumaquill::engine
