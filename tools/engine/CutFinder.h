#pragma once

#include <string>
#include <vector>

#include "SpeechActivity.h"
#include "SpeechRecognizer.h"

namespace lumaquill::engine {

// One region the studio may cut, with the token it shows for it.
struct CutRegion {
    double start = 0.0;
    double end = 0.0;
    std::string token;   // "[silence 0.62s]" for a pause, "\"Um,\"" for a filler word
    std::string reason;  // "silence" or "filler"
    bool operator==(const CutRegion&) const = default;
};

// The filler words looked for, as the recogniser spells them, each with the word the studio shows.
// um, umm -> Um; uh -> Uh; er -> Er; ah -> Ah; hmm, hm, mm -> Hmm.
const char* fillerDisplayWord(const std::string& recognizedWord);

// Pauses of at least `minSilenceSeconds` become silence cuts, keeping `edgePaddingSeconds` of the
// pause next to speech on either side (none at the very start and end of the audio); filler words
// become filler cuts over their own time. The result is in time order and never overlaps: where a
// region would run into the one before, it starts where that one ends, and what is left of it
// shorter than 20 ms is dropped.
std::vector<CutRegion> findCuts(const std::vector<TimeSpan>& pauses, double duration,
                                const std::vector<RecognizedWord>& words, double minSilenceSeconds,
                                double edgePaddingSeconds = 0.06);

// "[silence 0.62s]" for a pause of that length.
std::string silenceToken(double seconds);

}  // namespace lumaquill::engine
