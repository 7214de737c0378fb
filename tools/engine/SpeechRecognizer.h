#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MonoAudio.h"
#include "SpeechActivity.h"

namespace lumaquill::engine {

// One word the recogniser heard, lower case as in its dictionary (alternate pronunciation marks
// such as "(2)" removed), with its time in seconds from the start of the audio.
struct RecognizedWord {
    std::string word;
    double start = 0.0;
    double end = 0.0;
};

// Offline US-English speech recognition with pocketsphinx (acoustic model, language model and
// dictionary from the pocketsphinx-en-us package). Only the stretches around speech are decoded,
// each as its own utterance, spread over worker threads that each own a decoder.
class SpeechRecognizer {
public:
    // The folder that holds en-us/ (the acoustic model), en-us.lm.bin and cmudict-en-us.dict.
    static std::filesystem::path defaultModelFolder();

    // Throws EngineError::engine when the model files are missing.
    explicit SpeechRecognizer(std::filesystem::path modelFolder = defaultModelFolder(), int threadCount = 0);

    // `audio` must be 16 kHz. Words in time order. Throws EngineError::engine when a decoder cannot
    // be created.
    std::vector<RecognizedWord> recognize(const MonoAudio& audio, const std::vector<TimeSpan>& speech) const;

    // The words of the given utterances (times from the start of the whole audio, as utterances()
    // gives them) in a stretch of 16 kHz audio: `samples` are the whole audio's samples from index
    // `firstSample` on, and must cover the utterances (an utterance past their end is cut there).
    // For long audio recognised a stretch at a time. Not to be called from two threads at once.
    std::vector<RecognizedWord> recognizeUtterances(const std::vector<float>& samples,
                                                    std::size_t firstSample,
                                                    const std::vector<TimeSpan>& pieces) const;

    static constexpr int sampleRate = 16000;

    // The stretches decoded for the given speech: each widened by a quarter second, joined when
    // closer than half a second, and cut into pieces of at most 20 s.
    static std::vector<TimeSpan> utterances(const std::vector<TimeSpan>& speech, double duration);

private:
    struct DecoderPool;

    std::filesystem::path modelFolder_;
    int threadCount_;
    // Decoders made on first use and kept for the next stretches (loading the model is slow).
    std::shared_ptr<DecoderPool> decoders_;
};

}  // namespace lumaquill::engine
