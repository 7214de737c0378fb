#pragma once

#include <cstddef>
#include <vector>

#include "SpeechActivity.h"
#include "SpeechRecognizer.h"

namespace lumaquill::engine {

// Recognises known utterances of a long 16 kHz track while its samples arrive a piece at a time:
// each batch of utterances is decoded as soon as the samples cover it, and samples no later
// utterance needs are dropped, so memory stays at about one batch of audio (a few minutes at most)
// whatever the length. One thread at a time; the recogniser spreads each batch over its own
// threads.
class StreamingRecognition {
public:
    // `utterances` in time order, as SpeechRecognizer::utterances() makes them. The recogniser must
    // outlive this object.
    StreamingRecognition(const SpeechRecognizer& recognizer, std::vector<TimeSpan> utterances,
                         std::size_t utterancesPerBatch = 8);

    // Takes the next `count` samples (following those pushed before) and recognises the utterances
    // they complete. Throws EngineError::engine as the recogniser does.
    void push(const float* samples, std::size_t count);
    // Recognises what is left (an utterance past the last sample is cut there).
    void finish();

    // The words heard so far, in time order.
    const std::vector<RecognizedWord>& words() const { return words_; }
    // How many of the utterances have been recognised.
    std::size_t recognizedCount() const { return next_; }
    std::size_t utteranceCount() const { return utterances_.size(); }

private:
    void recognizeReady(bool atEnd);

    const SpeechRecognizer& recognizer_;
    std::vector<TimeSpan> utterances_;
    std::size_t perBatch_;
    std::vector<float> samples_;  // the track's samples from index firstSample_ on
    std::size_t firstSample_ = 0;
    std::size_t next_ = 0;
    std::vector<RecognizedWord> words_;
};

}  // namespace lumaquill::engine
