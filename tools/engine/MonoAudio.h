#pragma once

#include <cstddef>
#include <vector>

namespace lumaquill::engine {

// One channel of audio as 32-bit float samples in -1 ... 1 at `sampleRate` samples per second.
struct MonoAudio {
    std::vector<float> samples;
    int sampleRate = 48000;

    double durationSeconds() const {
        return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
    }
};

}  // namespace lumaquill::engine
