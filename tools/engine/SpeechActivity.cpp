/*
 * Converts frame powers to dB levels and sets two thresholds from the 10th and 95th percentile
 * levels. One hysteresis pass then marks speech frames. Spans and pauses are read off those flags.
 * Speech-to-noise compares the mean powers of flagged and unflagged frames of any audio framed the
 * same way.
 */
#include "SpeechActivity.h"

#include <algorithm>
#include <cmath>

#include "FramePowers.h"

namespace lumaquill::engine {

namespace {

// The level given to frames at or below 1e-12 power, so log10 never sees 0.
constexpr double silenceDB = -120.0;
// Speech quieter than this (dBFS) is taken for no speech at all.
constexpr double quietestSpeechDB = -65.0;
// Frames in a row above the upper threshold that start speech: 30 ms.
constexpr int onsetFrames = 3;

std::vector<double> meanPowers(const MonoAudio& audio) {
    FramePowers powers(audio.sampleRate);
    powers.push(audio.samples.data(), audio.samples.size());
    return powers.finish();
}

double toDB(double power) { return power > 1e-12 ? 10.0 * std::log10(power) : silenceDB; }

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return silenceDB;
    // The rank rounds down: with 11 values and fraction 0.95 the index is floor(9.5) = 9. values
    // is a copy because nth_element reorders it.
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

}  // namespace

SpeechActivity::SpeechActivity(const MonoAudio& audio)
    : SpeechActivity(meanPowers(audio), audio.durationSeconds(), audio.sampleRate) {}

SpeechActivity::SpeechActivity(const std::vector<double>& powers, double durationSeconds, int sampleRate)
    : duration_(durationSeconds), sampleRate_(sampleRate) {
    for (double power : powers) levels_.push_back(toDB(power));
    speech_.assign(levels_.size(), false);
    if (levels_.empty()) return;

    const double floor = percentile(levels_, 0.10);
    const double peak = percentile(levels_, 0.95);
    // A recording whose loud frames stay under -65 dBFS keeps every frame marked not speech.
    if (peak < quietestSpeechDB) return;
    const double range = peak - floor;
    if (range < 6.0) {
        // No quiet stretch to tell apart: it is all speech.
        speech_.assign(levels_.size(), true);
        return;
    }
    // With floor -60 and peak -20 (range 40), upper = -60 + 18 = -42 dB and lower = -60 + 10 = -50
    // dB.
    const double upper = floor + std::max(6.0, 0.45 * range);
    const double lower = floor + std::max(3.0, 0.25 * range);

    bool inSpeech = false;
    int above = 0;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        if (inSpeech) {
            // In speech, only a frame under lower ends it; that frame is not speech, and the onset
            // count starts again from the next frame.
            if (levels_[i] < lower) {
                inSpeech = false;
                above = 0;
            } else {
                speech_[i] = true;
            }
            continue;
        }
        above = levels_[i] > upper ? above + 1 : 0;
        if (above >= onsetFrames) {
            inSpeech = true;
            // The onset: the frames that rose over the lower threshold on the way up.
            std::size_t first = i + 1 - static_cast<std::size_t>(above);
            while (first > 0 && !speech_[first - 1] && levels_[first - 1] >= lower) --first;
            for (std::size_t j = first; j <= i; ++j) speech_[j] = true;
        }
    }
}

std::vector<TimeSpan> SpeechActivity::speechSpans() const {
    std::vector<TimeSpan> spans;
    std::size_t i = 0;
    while (i < speech_.size()) {
        if (!speech_[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < speech_.size() && speech_[end]) ++end;
        // Frame i starts at i × 10 ms; the end is capped at the duration because the last frame
        // may be shorter.
        spans.push_back({static_cast<double>(i) * frameSeconds,
                         std::min(duration_, static_cast<double>(end) * frameSeconds)});
        i = end;
    }
    return spans;
}

std::vector<TimeSpan> SpeechActivity::pauses() const {
    std::vector<TimeSpan> gaps;
    double position = 0.0;
    for (const TimeSpan& span : speechSpans()) {
        // A recording with no speech yields one pause covering all of it; a zero-length one yields
        // none.
        if (span.start > position) gaps.push_back({position, span.start});
        position = span.end;
    }
    if (duration_ > position) gaps.push_back({position, duration_});
    return gaps;
}

double SpeechActivity::speechToNoiseDB(const MonoAudio& audio) const {
    return speechToNoiseDB(meanPowers(audio));
}

double SpeechActivity::speechToNoiseDB(const std::vector<double>& powers) const {
    double speechSum = 0.0;
    double noiseSum = 0.0;
    std::size_t speechCount = 0;
    std::size_t noiseCount = 0;
    // Only frames present in both vectors count, so powers of another length are compared over
    // their overlap.
    for (std::size_t i = 0; i < std::min(powers.size(), speech_.size()); ++i) {
        if (speech_[i]) {
            speechSum += powers[i];
            ++speechCount;
        } else {
            noiseSum += powers[i];
            ++noiseCount;
        }
    }
    if (speechCount == 0) return 0.0;
    double noisePower = 0.0;
    if (noiseCount > 0) {
        noisePower = noiseSum / static_cast<double>(noiseCount);
    } else {
        // When every frame is speech, noise is the mean of the quietest tenth of the powers, at
        // least one frame; 250 frames use the 25 quietest.
        std::vector<double> sorted = powers;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t tenth = std::max<std::size_t>(1, sorted.size() / 10);
        for (std::size_t i = 0; i < tenth; ++i) noisePower += sorted[i];
        noisePower /= static_cast<double>(tenth);
    }
    return toDB(speechSum / static_cast<double>(speechCount)) - toDB(noisePower);
}

}  // namespace lumaquill::engine
