#pragma once

#include <optional>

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

private:
    double targetLUFS_;
    double ceilingDBFS_;
};

// Lowers the gain of `samples` smoothly wherever |sample| would exceed `ceiling` (linear): the gain
// falls over a few milliseconds before each peak and recovers over about a tenth of a second.
// False when no sample exceeded the ceiling (nothing was changed).
bool limitPeaks(std::vector<float>& samples, int sampleRate, float ceiling);

}  // namespace lumaquill::engine
