/*
 * Turns command results into the answer objects: every time goes through millis, most ratios
 * through hundredths, and both turn a non-finite value (NaN or infinity) into 0.
 */
#include "EngineAnswer.h"

#include <cmath>

namespace lumaquill::engine {

namespace {

// Rounds to the nearest 1/scale: 1.23456 at scale 1000 is round(1234.56) = 1235, giving 1.235.
double rounded(double value, double scale) {
    return std::isfinite(value) ? std::round(value * scale) / scale : 0.0;
}
double millis(double seconds) { return rounded(seconds, 1000.0); }
double hundredths(double value) { return rounded(value, 100.0); }

}  // namespace

nlohmann::json cleanAudioAnswer(const CleanAudioResult& result) {
    nlohmann::json cuts = nlohmann::json::array();
    // Only the cut's start and end are rounded; its token and reason are passed through as they
    // are.
    for (const CutRegion& cut : result.cuts) {
        cuts.push_back({{"start", millis(cut.start)},
                        {"end", millis(cut.end)},
                        {"token", cut.token},
                        {"reason", cut.reason}});
    }
    return {
        {"ok", true},
        {"output", result.output.string()},
        {"duration_s", millis(result.durationSeconds)},
        {"snr_gain_db", hundredths(result.snrGainDB)},
        {"removed_s", millis(result.removedSeconds)},
        {"parakeet_rtfx", hundredths(result.recognitionRTFx)},
        {"cuts", std::move(cuts)},
    };
}

nlohmann::json dubAnswer(const std::vector<DubTrack>& tracks) {
    nlohmann::json list = nlohmann::json::array();
    for (const DubTrack& track : tracks) {
        nlohmann::json entry = {{"lang", track.lang},
                                {"wav", track.wav.string()},
                                {"duration_s", millis(track.durationSeconds)},
                                {"rtfx", hundredths(track.rtfx)},
                                {"text", track.text}};
        // Plain-text tracks have no placements, so for them the "lines" key is left out entirely
        // rather than written as an empty array.
        if (!track.placements.empty()) {
            nlohmann::json lines = nlohmann::json::array();
            for (const DubPlacement& placement : track.placements) {
                lines.push_back({{"start", millis(placement.startTime)},
                                 {"seconds", millis(placement.seconds)},
                                 {"tempo", rounded(placement.tempo, 1000.0)}});
            }
            entry["lines"] = std::move(lines);
        }
        list.push_back(std::move(entry));
    }
    return {{"ok", true}, {"tracks", std::move(list)}};
}

nlohmann::json transcribeAnswer(const TranscribeResult& result) {
    // Segments and words are written in the order the result holds them, each with its times
    // rounded to the millisecond.
    nlohmann::json segments = nlohmann::json::array();
    for (const TranscriptSegment& segment : result.segments)
        segments.push_back(
            {{"start", millis(segment.start)}, {"end", millis(segment.end)}, {"text", segment.text}});
    nlohmann::json words = nlohmann::json::array();
    for (const RecognizedWord& word : result.words)
        words.push_back({{"word", word.word}, {"start", millis(word.start)}, {"end", millis(word.end)}});
    return {{"ok", true},
            {"duration_s", millis(result.durationSeconds)},
            {"rtfx", hundredths(result.recognitionRTFx)},
            {"segments", std::move(segments)},
            {"words", std::move(words)}};
}

// The same shape for every failure: "ok" false and the message, with none of the result keys.
nlohmann::json failureAnswer(const std::string& message) { return {{"ok", false}, {"error", message}}; }

}  // namespace lumaquill::engine
