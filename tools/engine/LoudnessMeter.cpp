/*
 * Wraps a one-channel libebur128 state in integrated mode inside a private State, and tracks the
 * sample peak beside it. The library state is destroyed together with State when the meter goes.
 */
#include "LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>

#include "EngineError.h"

namespace lumaquill::engine {

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    ~State() {
        if (meter) ebur128_destroy(&meter);
    }
};

LoudnessMeter::LoudnessMeter(int sampleRate) : state_(std::make_unique<State>()) {
    state_->meter = ebur128_init(1, static_cast<unsigned long>(sampleRate), EBUR128_MODE_I);
    if (!state_->meter) throw EngineError::engine("Cannot start the loudness meter");
}

// Defined here, where State is a complete type, so the unique_ptr can delete it.
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* samples, std::size_t count) {
    // An empty piece changes neither the meter nor the peak.
    if (count == 0) return;
    if (ebur128_add_frames_float(state_->meter, samples, count) != EBUR128_SUCCESS)
        throw EngineError::engine("The loudness meter failed");
    for (std::size_t i = 0; i < count; ++i) {
        const float magnitude = std::fabs(samples[i]);
        if (magnitude > peak_) peak_ = magnitude;
    }
}

std::optional<double> LoudnessMeter::integrated() const {
    double loudness = 0.0;
    // A failed query or a non-finite result, as silence gives, is reported as none rather than as
    // a number.
    if (ebur128_loudness_global(state_->meter, &loudness) != EBUR128_SUCCESS || !std::isfinite(loudness))
        return std::nullopt;
    return loudness;
}

}  // namespace lumaquill::engine
