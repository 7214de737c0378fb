/*
 * Feeds recognizeUtterances() from a sliding buffer. push() appends samples, then recognizeReady()
 * decodes, batch by batch, every utterance whose end the buffer has reached. It then drops the
 * samples before the next utterance's start. finish() does the same for all remaining utterances,
 * ready or not.
 */
#include "StreamingRecognition.h"

#include <algorithm>
#include <cmath>

namespace lumaquill::engine {

namespace {

// Rounds to the nearest sample, as decodeUtterance() does.
std::size_t sampleAt(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * SpeechRecognizer::sampleRate));
}

}  // namespace

StreamingRecognition::StreamingRecognition(const SpeechRecognizer& recognizer,
                                           std::vector<TimeSpan> utterances, std::size_t utterancesPerBatch)
    : recognizer_(recognizer),
      utterances_(std::move(utterances)),
      perBatch_(std::max<std::size_t>(1, utterancesPerBatch)) {}

void StreamingRecognition::push(const float* samples, std::size_t count) {
    samples_.insert(samples_.end(), samples, samples + count);
    recognizeReady(false);
}

void StreamingRecognition::finish() { recognizeReady(true); }

void StreamingRecognition::recognizeReady(bool atEnd) {
    std::vector<TimeSpan> batch;
    const auto flushBatch = [&] {
        const std::vector<RecognizedWord> heard =
            recognizer_.recognizeUtterances(samples_, firstSample_, batch);
        words_.insert(words_.end(), heard.begin(), heard.end());
        batch.clear();
    };
    while (next_ < utterances_.size() &&
           (atEnd || sampleAt(utterances_[next_].end) <= firstSample_ + samples_.size())) {
        batch.push_back(utterances_[next_++]);
        if (batch.size() == perBatch_) flushBatch();
    }
    if (!batch.empty()) flushBatch();
    // Example: with firstSample_ 0, 10 s held and the next utterance starting at 8 s, 128000
    // samples are dropped and firstSample_ becomes 128000. With no utterance left, everything held
    // is dropped.
    const std::size_t needed =
        next_ < utterances_.size() ? sampleAt(utterances_[next_].start) : firstSample_ + samples_.size();
    if (needed > firstSample_) {
        const std::size_t drop = std::min(needed - firstSample_, samples_.size());
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(drop));
        firstSample_ += drop;
    }
}

}  // namespace lumaquill::engine
