#include "PeakLimiter.h"

#include <algorithm>

#include "LoudnessNormalizer.h"

namespace lumaquill::engine {

namespace {

// How many samples are given out at once.
constexpr std::size_t kPiece = std::size_t{1} << 16;

}  // namespace

PeakLimiter::PeakLimiter(int sampleRate, float ceiling)
    : sampleRate_(sampleRate),
      ceiling_(ceiling),
      radius_(peakGainRadius(sampleRate)),
      release_(peakRelease(sampleRate)) {}

void PeakLimiter::push(const float* samples, std::size_t count, std::vector<float>& out) {
    held_.insert(held_.end(), samples, samples + count);
    // A sample's gain depends on the samples up to 2 x radius after it.
    while (held_.size() >= lookBack_ + kPiece + 2 * radius_) emit(kPiece, false, out);
}

void PeakLimiter::finish(std::vector<float>& out) {
    if (held_.size() > lookBack_) emit(held_.size() - lookBack_, true, out);
}

// Gives out `count` samples after the look-back. The gains are worked out over the held samples:
// every window a given-out sample's gain uses lies inside them (or is clipped where the whole
// signal's windows are clipped too: at its start, and at its end when atEnd).
void PeakLimiter::emit(std::size_t count, bool atEnd, std::vector<float>& out) {
    const std::size_t region = atEnd ? held_.size() : lookBack_ + count + 2 * radius_;
    const std::vector<float> gain = peakGains(held_.data(), region, sampleRate_, ceiling_);
    for (std::size_t i = lookBack_; i < lookBack_ + count; ++i) {
        current_ = std::min(gain[i], current_ + (1.0f - current_) * release_);
        out.push_back(std::clamp(held_[i] * current_, -ceiling_, ceiling_));
    }
    // Keep 2 x radius samples before the next one to give out.
    const std::size_t next = lookBack_ + count;
    const std::size_t keepFrom = next > 2 * radius_ ? next - 2 * radius_ : 0;
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    lookBack_ = next - keepFrom;
}

}  // namespace lumaquill::engine
