#include "LoudnessNormalizer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "EngineError.h"
#include "LoudnessMeter.h"

namespace lumaquill::engine {

namespace {

// The most gain ever applied: beyond this the "speech" is noise a few bits above silence.
constexpr double maximumGainDB = 50.0;
constexpr double toleranceLU = 0.1;
constexpr int maximumRounds = 4;

// Sliding minimum over a centred window of 2 * radius + 1 values (monotonic queue).
std::vector<float> slidingMinimum(const std::vector<float>& values, std::size_t radius) {
    const std::size_t n = values.size();
    std::vector<float> out(n);
    std::deque<std::size_t> window;
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t last = std::min(n - 1, i + radius);
        for (; next <= last; ++next) {
            while (!window.empty() && values[window.back()] >= values[next]) window.pop_back();
            window.push_back(next);
        }
        while (window.front() + radius < i) window.pop_front();
        out[i] = values[window.front()];
    }
    return out;
}

}  // namespace

std::optional<double> integratedLoudness(const MonoAudio& audio) {
    LoudnessMeter meter(audio.sampleRate);
    meter.add(audio.samples.data(), audio.samples.size());
    return meter.integrated();
}

std::vector<float> peakGains(const float* samples, std::size_t n, int sampleRate, float ceiling) {
    // The gain each sample needs on its own.
    std::vector<float> needed(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float magnitude = std::fabs(samples[i]);
        needed[i] = magnitude > ceiling ? ceiling / magnitude : 1.0f;
    }
    std::vector<float> gain(n);
    if (n == 0) return gain;
    // A minimum over ±r followed by a mean over ±r never exceeds the needed gain at any sample
    // (every value averaged at i comes from a window that contains i), and ramps smoothly.
    const std::size_t radius = peakGainRadius(sampleRate);
    const std::vector<float> floor = slidingMinimum(needed, radius);
    double sum = 0.0;
    std::size_t count = 0;
    // Running mean over the centred window [i - r, i + r], clipped at the ends.
    for (std::size_t i = 0; i <= std::min(n - 1, radius); ++i) {
        sum += floor[i];
        ++count;
    }
    for (std::size_t i = 0; i < n; ++i) {
        gain[i] = static_cast<float>(sum / static_cast<double>(count));
        if (i + radius + 1 < n) {
            sum += floor[i + radius + 1];
            ++count;
        }
        if (i >= radius) {
            sum -= floor[i - radius];
            --count;
        }
    }
    return gain;
}

std::size_t peakGainRadius(int sampleRate) { return static_cast<std::size_t>(std::max(1, sampleRate / 400)); }

float peakRelease(int sampleRate) { return 1.0f - std::exp(-1.0f / (0.1f * static_cast<float>(sampleRate))); }

bool limitPeaks(std::vector<float>& samples, int sampleRate, float ceiling) {
    if (samples.empty()) return false;
    const bool anyOver =
        std::any_of(samples.begin(), samples.end(), [&](float s) { return std::fabs(s) > ceiling; });
    if (!anyOver) return false;
    const std::vector<float> gain = peakGains(samples.data(), samples.size(), sampleRate, ceiling);
    // Slow recovery after each peak: the gain may rise only by a small step per sample.
    const float release = peakRelease(sampleRate);
    float current = 1.0f;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        current = std::min(gain[i], current + (1.0f - current) * release);
        samples[i] = std::clamp(samples[i] * current, -ceiling, ceiling);
    }
    return true;
}

MonoAudio LoudnessNormalizer::normalize(const MonoAudio& audio) const {
    MonoAudio out = audio;
    std::optional<double> loudness = integratedLoudness(out);
    if (!loudness) return out;

    const float ceiling = static_cast<float>(std::pow(10.0, ceilingDBFS_ / 20.0));
    double totalGainDB = 0.0;
    for (int round = 0; round < maximumRounds && loudness; ++round) {
        const double correctionDB = targetLUFS_ - *loudness;
        if (std::fabs(correctionDB) <= toleranceLU) break;
        const double gainDB = std::min(correctionDB, maximumGainDB - totalGainDB);
        if (gainDB <= 0.0 && correctionDB > 0.0) break;
        totalGainDB += gainDB;
        const float gain = static_cast<float>(std::pow(10.0, gainDB / 20.0));
        for (float& sample : out.samples) sample *= gain;
        // A plain gain moves the integrated loudness by exactly that many dB (the gates move
        // with it); only limiting calls for measuring again.
        if (limitPeaks(out.samples, out.sampleRate, ceiling)) {
            loudness = integratedLoudness(out);
        } else {
            *loudness += gainDB;
        }
    }
    return out;
}

float LoudnessNormalizer::ceiling() const { return static_cast<float>(std::pow(10.0, ceilingDBFS_ / 20.0)); }

std::vector<double> LoudnessNormalizer::planGains(
    const Reading& signal, const std::function<Reading(const std::vector<double>&)>& measure) const {
    std::vector<double> gains;
    std::optional<double> loudness = signal.loudness;
    if (!loudness) return gains;
    float peak = signal.peak;
    double totalGainDB = 0.0;
    for (int round = 0; round < maximumRounds && loudness; ++round) {
        const double correctionDB = targetLUFS_ - *loudness;
        if (std::fabs(correctionDB) <= toleranceLU) break;
        const double gainDB = std::min(correctionDB, maximumGainDB - totalGainDB);
        if (gainDB <= 0.0 && correctionDB > 0.0) break;
        totalGainDB += gainDB;
        gains.push_back(gainDB);
        const float gain = static_cast<float>(std::pow(10.0, gainDB / 20.0));
        // As in normalize(): only a round in which the limiter acts calls for measuring again.
        if (peak * gain > ceiling()) {
            const Reading measured = measure(gains);
            loudness = measured.loudness;
            peak = measured.peak;
        } else {
            *loudness += gainDB;
            peak *= gain;
        }
    }
    return gains;
}

}  // namespace lumaquill::engine
