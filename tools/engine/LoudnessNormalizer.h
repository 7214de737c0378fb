#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "MonoAudio.h"

namespace lumaquill::engine {

// Integrated loudness (EBU R128 / ITU-R BS.1770, gated) of one channel played on one speaker, in
// LUFS; none when everything lies below the absolute gate (digital silence). Uses libebur128.
// Throws EngineError::engine when the meter cannot be created.
std::optional<double> integratedLoudness(const MonoAudio& audio);

// Brings audio to a target integrated loudness with one gain, and keeps the peaks under a ceiling
// with a look-ahead limiter that only ever lowers the gain around a peak. When the limiter takes
// loudness away, the gain is raised again and the peaks limited again, until the result lies
// within a tenth of a LU of the target (a few rounds at most). Silence is returned unchanged.
class LoudnessNormalizer {
public:
    explicit LoudnessNormalizer(double targetLUFS = -16.0, double ceilingDBFS = -1.0)
        : targetLUFS_(targetLUFS), ceilingDBFS_(ceilingDBFS) {}

    MonoAudio normalize(const MonoAudio& audio) const;

    // What one run of a signal through a chain of rounds (each a gain, then limitPeaks) measures.
    struct Reading {
        std::optional<double> loudness;  // integrated, LUFS
        float peak = 0.0f;               // largest magnitude (linear)
    };
    // The rounds normalize() would apply, in dB, for a signal that is too long to hold: from the
    // signal's own reading, with `measure` running the signal through the given rounds and reading
    // the result; it is called only after a round in which the limiter acts. Empty for silence.
    std::vector<double> planGains(
        const Reading& signal,
        const std::function<Reading(const std::vector<double>& gainsDB)>& measure) const;
    // The peak ceiling (linear).
    float ceiling() const;

private:
    double targetLUFS_;
    double ceilingDBFS_;
};

// Lowers the gain of `samples` smoothly wherever |sample| would exceed `ceiling` (linear): the gain
// falls over a few milliseconds before each peak and recovers over about a tenth of a second.
// False when no sample exceeded the ceiling (nothing was changed).
bool limitPeaks(std::vector<float>& samples, int sampleRate, float ceiling);

// The parts of limitPeaks, for a limiter that runs a piece at a time (PeakLimiter): the gain the
// samples need before the slow recovery (a minimum, then a mean, over ±peakGainRadius samples,
// windows clipped at the ends of the given samples), the radius, and the recovery step per sample.
std::vector<float> peakGains(const float* samples, std::size_t count, int sampleRate, float ceiling);
std::size_t peakGainRadius(int sampleRate);
float peakRelease(int sampleRate);

}  // namespace lumaquill::engine
