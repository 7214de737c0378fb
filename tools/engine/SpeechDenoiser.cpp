#include "SpeechDenoiser.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "EngineError.h"

namespace lumaquill::engine {

namespace {

struct PreprocessDeleter {
    void operator()(SpeexPreprocessState* state) const { speex_preprocess_state_destroy(state); }
};
using PreprocessPtr = std::unique_ptr<SpeexPreprocessState, PreprocessDeleter>;

// 10 ms frames: short enough to follow speech, long enough for a fine noise spectrum.
int frameSizeFor(int sampleRate) { return std::max(80, sampleRate / 100); }

constexpr double learnSeconds = 1.0;

}  // namespace

struct SpeechDenoiser::Stream::State {
    PreprocessPtr preprocess;
    std::vector<spx_int16_t> buffer;
};

SpeechDenoiser::Stream::Stream(int sampleRate, int suppressionDB)
    : state_(std::make_unique<State>()),
      frame_(static_cast<std::size_t>(frameSizeFor(sampleRate))),
      warmUpSamples_(static_cast<std::size_t>(learnSeconds * 100) * frame_) {
    state_->preprocess.reset(speex_preprocess_state_init(frameSizeFor(sampleRate), sampleRate));
    if (!state_->preprocess) throw EngineError::engine("Cannot start the noise suppressor");
    int enabled = 1;
    int disabled = 0;
    int suppression = suppressionDB;
    SpeexPreprocessState* preprocess = state_->preprocess.get();
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_DENOISE, &enabled);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppression);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_AGC, &disabled);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_DEREVERB, &disabled);
    state_->buffer.resize(frame_);
}

SpeechDenoiser::Stream::~Stream() = default;

// Runs one frame (frame_ samples) and appends the output of the frame before it: the preprocessor
// hands each frame out one frame late, so the first output is dropped and one frame of silence
// is run past the end.
void SpeechDenoiser::Stream::runFrame(const float* frame, std::vector<float>& out) {
    std::vector<spx_int16_t>& buffer = state_->buffer;
    for (std::size_t i = 0; i < frame_; ++i) {
        const float sample = frame ? frame[i] : 0.0f;
        const float clipped = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
        buffer[i] = static_cast<spx_int16_t>(std::lrint(clipped * 32767.0f));
    }
    speex_preprocess_run(state_->preprocess.get(), buffer.data());
    if (firstOutput_) {
        firstOutput_ = false;
        return;
    }
    // Only as many samples as were taken in.
    const std::uint64_t room = taken_ - given_;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(frame_, room));
    for (std::size_t i = 0; i < count; ++i) out.push_back(buffer[i] / 32768.0f);
    given_ += count;
}

// The noise estimate and the gain smoothing take a few hundred milliseconds to settle: the
// opening second (or all of a shorter input, its last frame padded with silence) is run through
// once and its output thrown away, so the start of the recording is not left noisy.
void SpeechDenoiser::Stream::warmUp() {
    warmedUp_ = true;
    std::vector<float> padded(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                       pending_.size(), warmUpSamples_)));
    padded.resize((padded.size() + frame_ - 1) / frame_ * frame_, 0.0f);
    const bool saved = firstOutput_;
    std::vector<float> discarded;
    const std::uint64_t given = given_;
    given_ = taken_;  // nothing of the warm-up is given out
    for (std::size_t at = 0; at < padded.size(); at += frame_) runFrame(padded.data() + at, discarded);
    firstOutput_ = saved;
    given_ = given;
}

void SpeechDenoiser::Stream::push(const float* samples, std::size_t count, std::vector<float>& out) {
    pending_.insert(pending_.end(), samples, samples + count);
    taken_ += count;
    if (!warmedUp_) {
        if (pending_.size() < warmUpSamples_) return;
        warmUp();
    }
    std::size_t at = 0;
    for (; at + frame_ <= pending_.size(); at += frame_) runFrame(pending_.data() + at, out);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

void SpeechDenoiser::Stream::finish(std::vector<float>& out) {
    if (!warmedUp_) {
        if (taken_ == 0) return;
        warmUp();
    }
    std::size_t at = 0;
    for (; at + frame_ <= pending_.size(); at += frame_) runFrame(pending_.data() + at, out);
    if (at < pending_.size()) {
        std::vector<float> last(pending_.begin() + static_cast<std::ptrdiff_t>(at), pending_.end());
        last.resize(frame_, 0.0f);
        runFrame(last.data(), out);
    }
    pending_.clear();
    runFrame(nullptr, out);  // the frame of silence past the end
}

MonoAudio SpeechDenoiser::denoise(const MonoAudio& audio) const {
    Stream stream(audio.sampleRate, suppressionDB_);
    MonoAudio out;
    out.sampleRate = audio.sampleRate;
    out.samples.reserve(audio.samples.size());
    stream.push(audio.samples.data(), audio.samples.size(), out.samples);
    stream.finish(out.samples);
    return out;
}

}  // namespace lumaquill::engine
