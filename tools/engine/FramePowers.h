#pragma once

#include <cstddef>
#include <vector>

namespace lumaquill::engine {

// The mean power of each 10 ms frame (SpeechActivity::frameSeconds) of one channel fed a piece at
// a time; the last frame may be shorter. Samples that are not numbers count as 0. Memory: one
// number per frame. One thread at a time.
class FramePowers {
public:
    explicit FramePowers(int sampleRate);

    void push(const float* samples, std::size_t count);
    // The powers so far, the last partial frame included.
    std::vector<double> finish() const;

private:
    std::size_t frameSize_;
    std::vector<double> powers_;
    double sum_ = 0.0;
    std::size_t count_ = 0;
};

}  // namespace lumaquill::engine
