#pragma once

#include <cstddef>
#include <memory>
#include <optional>

namespace lumaquill::engine {

// Integrated loudness (EBU R128, gated; libebur128) of one channel fed a piece at a time, and its
// sample peak. One thread at a time.
class LoudnessMeter {
public:
    // Throws EngineError::engine when the meter cannot be created.
    explicit LoudnessMeter(int sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Throws EngineError::engine when the meter fails.
    void add(const float* samples, std::size_t count);
    // In LUFS; none when everything lies below the absolute gate (digital silence).
    std::optional<double> integrated() const;
    // The largest magnitude seen (linear).
    float peak() const { return peak_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    float peak_ = 0.0f;
};

}  // namespace lumaquill::engine
