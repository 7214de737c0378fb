#pragma once

#include <cstddef>
#include <vector>

namespace lumaquill::engine {

// The look-ahead limiter of limitPeaks, fed a piece at a time: the output is the same, sample for
// sample, as limitPeaks gives for all the samples at once (also where no sample exceeds the
// ceiling: then the samples come out unchanged). It holds back about 4 x peakGainRadius samples
// plus one piece; memory does not grow with the length. One thread at a time.
class PeakLimiter {
public:
    PeakLimiter(int sampleRate, float ceiling);

    // Takes the next samples; appends the samples that are final to `out`.
    void push(const float* samples, std::size_t count, std::vector<float>& out);
    // After the last samples: appends the rest.
    void finish(std::vector<float>& out);

private:
    void emit(std::size_t count, bool atEnd, std::vector<float>& out);

    int sampleRate_;
    float ceiling_;
    std::size_t radius_;
    float release_;
    float current_ = 1.0f;
    // Samples from (the first sample not yet given out) - 2 x radius, or from the start.
    std::vector<float> held_;
    std::size_t lookBack_ = 0;  // how many samples of held_ are context already given out
};

}  // namespace lumaquill::engine
