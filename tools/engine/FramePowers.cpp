/*
 * Turns one channel into one mean power per frame of sampleRate × frameSeconds samples. The
 * running sum and count carry across push calls, so a piece may end mid-frame, and finish() reads
 * them without resetting.
 */
#include "FramePowers.h"

#include <algorithm>
#include <cmath>

#include "SpeechActivity.h"

namespace lumaquill::engine {

// At 48000 Hz a frame is 480 samples; a rate under 50 Hz would round to 0, hence the floor of 1.
FramePowers::FramePowers(int sampleRate)
    : frameSize_(std::max<std::size_t>(
          1, static_cast<std::size_t>(std::lround(sampleRate * SpeechActivity::frameSeconds)))) {}

void FramePowers::push(const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double s = std::isfinite(samples[i]) ? samples[i] : 0.0;
        sum_ += s * s;
        if (++count_ == frameSize_) {
            powers_.push_back(sum_ / static_cast<double>(count_));
            sum_ = 0.0;
            count_ = 0;
        }
    }
}

std::vector<double> FramePowers::finish() const {
    std::vector<double> powers = powers_;
    if (count_ > 0) powers.push_back(sum_ / static_cast<double>(count_));
    return powers;
}

}  // namespace lumaquill::engine
