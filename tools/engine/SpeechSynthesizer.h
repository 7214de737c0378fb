#pragma once

#include <optional>
#include <string>

#include "MonoAudio.h"

namespace lumaquill::engine {

// Offline text-to-speech with espeak-ng (its voices and dictionaries from the espeak-ng-data
// package). espeak-ng keeps one global state per process, so at most one synthesizer may exist
// at a time and it must be used from one thread.
class SpeechSynthesizer {
public:
    // Throws EngineError::engine when espeak-ng or its data cannot be loaded.
    SpeechSynthesizer();
    ~SpeechSynthesizer();
    SpeechSynthesizer(const SpeechSynthesizer&) = delete;
    SpeechSynthesizer& operator=(const SpeechSynthesizer&) = delete;

    // Speaks UTF-8 `text` (plain text, no markup) with the named espeak-ng voice, at espeak-ng's
    // own rate (22050 Hz). None when the voice is not installed. Throws EngineError::engine when
    // synthesis fails.
    std::optional<MonoAudio> speak(const std::string& voice, const std::string& text);

private:
    int sampleRate_ = 22050;
};

}  // namespace lumaquill::engine
