/*
 * Transcribes an audio file by reading it twice at 16 kHz. The first pass gathers frame powers and
 * the sample count, enforcing kLongestInputSeconds, and SpeechActivity turns the powers into
 * speech spans. The second pass streams the samples into a StreamingRecognition built from those
 * spans' utterances. The words are then grouped by segmentWords and aligned to the speech.
 * Progress runs from 0 to kLevelsShare over the first pass and on to 1 as utterances are
 * recognised.
 */
#include "TranscribeCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "AudioFileReader.h"
#include "CleanAudioCommand.h"
#include "EngineError.h"
#include "FramePowers.h"
#include "SpeechActivity.h"
#include "StreamingRecognition.h"

namespace lumaquill::engine {

namespace {

// The share of the work the first (level) reading takes; recognition takes the rest.
constexpr double kLevelsShare = 0.1;
constexpr std::size_t kUtterancesPerBatch = 8;

}  // namespace

// Clamps to 0-1 and keeps three decimals, so 0.4567 becomes "progress 0.457\n".
std::string progressLine(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "progress %.3f\n", std::clamp(fraction, 0.0, 1.0));
    return text;
}

TranscribeResult runTranscribe(const TranscribeRequest& request, const TranscribeProgress& progress) {
    const auto started = std::chrono::steady_clock::now();
    // Starts below zero so the first report(0.0) goes through. After that a fraction is passed on
    // only when it is at least 0.005 above the last one passed, so reports never go back.
    double reported = -1.0;
    const auto report = [&](double fraction) {
        if (!progress || fraction < reported + 0.005) return;
        reported = fraction;
        progress(fraction);
    };
    constexpr int rate = SpeechRecognizer::sampleRate;
    TranscribeResult result;

    // First reading: the frame levels, for where speech is.
    FramePowers powers(rate);
    std::uint64_t samples = 0;
    {
        AudioFileReader reader(request.input, rate);
        const double declared = reader.declaredSeconds();
        // The declared length is checked before any decoding. The length actually read is checked
        // on every piece, for files that declare none or too little.
        if (declared > kLongestInputSeconds) throw tooLong(request.input, kLongestInputSeconds);
        std::vector<float> piece;
        report(0.0);
        for (bool more = true; more;) {
            piece.clear();
            more = reader.readInto(piece);
            if (reader.secondsRead() > kLongestInputSeconds)
                throw tooLong(request.input, kLongestInputSeconds);
            powers.push(piece.data(), piece.size());
            samples += piece.size();
            // Without a declared length, the first pass reports no progress.
            if (declared > 0) report(kLevelsShare * std::min(1.0, reader.secondsRead() / declared));
        }
    }
    if (samples == 0)
        throw EngineError::input("The audio stream of " + request.input.string() + " holds no samples");
    result.durationSeconds = static_cast<double>(samples) / rate;
    report(kLevelsShare);

    const SpeechActivity activity(powers.finish(), result.durationSeconds, rate);
    const std::vector<TimeSpan> speech = activity.speechSpans();
    const SpeechRecognizer recognizer;
    StreamingRecognition recognition(recognizer, SpeechRecognizer::utterances(speech, result.durationSeconds),
                                     kUtterancesPerBatch);

    // Second reading: recognition as the samples arrive.
    {
        AudioFileReader reader(request.input, rate);
        std::vector<float> piece;
        for (bool more = true; more;) {
            piece.clear();
            more = reader.readInto(piece);
            recognition.push(piece.data(), piece.size());
            // Skipped when there are no utterances, which avoids dividing by zero.
            if (recognition.utteranceCount() > 0)
                report(kLevelsShare + (1.0 - kLevelsShare) *
                                          static_cast<double>(recognition.recognizedCount()) /
                                          static_cast<double>(recognition.utteranceCount()));
        }
        recognition.finish();
    }
    report(1.0);

    result.words = recognition.words();
    result.segments = segmentWords(result.words);
    alignToSpeech(result.segments, speech, result.durationSeconds);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Gives audio seconds per wall-clock second, with the time floored at 1 ms: 600 s of audio in
    // 30 s gives 20.
    result.recognitionRTFx = result.durationSeconds / std::max(seconds, 1e-3);
    return result;
}

}  // namespace lumaquill::engine
