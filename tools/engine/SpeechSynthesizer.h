#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "MonoAudio.h"

namespace lumaquill::engine {

// Offline text-to-speech with espeak-ng (its voices and dictionaries from the espeak-ng-data
// package). espeak-ng keeps one global state per process: it is started on first use and kept
// for the life of the process (espeak-ng 1.51 can hang in espeak_ng_Terminate while its queue
// thread winds down, and does not start reliably again after it), and each synthesizer holds it
// exclusively, so synthesizers on several threads take turns.
class SpeechSynthesizer {
public:
    // Waits for any other synthesizer to go away. Throws EngineError::engine when espeak-ng or
    // its data cannot be loaded.
    SpeechSynthesizer();
    ~SpeechSynthesizer() = default;
    SpeechSynthesizer(const SpeechSynthesizer&) = delete;
    SpeechSynthesizer& operator=(const SpeechSynthesizer&) = delete;

    // Speaks UTF-8 `text` (plain text, no markup) with the named espeak-ng voice, at espeak-ng's
    // own rate (22050 Hz). None when the voice is not installed. Throws EngineError::engine when
    // synthesis fails.
    std::optional<MonoAudio> speak(const std::string& voice, const std::string& text);

private:
    std::unique_lock<std::mutex> hold_;
    int sampleRate_ = 22050;
};

}  // namespace lumaquill::engine
