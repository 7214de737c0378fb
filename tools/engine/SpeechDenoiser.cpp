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

MonoAudio SpeechDenoiser::denoise(const MonoAudio& audio) const {
    const int frameSize = frameSizeFor(audio.sampleRate);
    PreprocessPtr state(speex_preprocess_state_init(frameSize, audio.sampleRate));
    if (!state) throw EngineError::engine("Cannot start the noise suppressor");
    int enabled = 1;
    int disabled = 0;
    int suppression = suppressionDB_;
    speex_preprocess_ctl(state.get(), SPEEX_PREPROCESS_SET_DENOISE, &enabled);
    speex_preprocess_ctl(state.get(), SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppression);
    speex_preprocess_ctl(state.get(), SPEEX_PREPROCESS_SET_AGC, &disabled);
    speex_preprocess_ctl(state.get(), SPEEX_PREPROCESS_SET_DEREVERB, &disabled);

    // The preprocessor hands each frame out one frame late: feed one frame of silence past the
    // end and drop the first frame of output.
    const std::size_t length = audio.samples.size();
    const std::size_t frame = static_cast<std::size_t>(frameSize);
    const std::size_t frames = (length + frame - 1) / frame + 1;
    std::vector<spx_int16_t> buffer(frame);
    auto loadFrame = [&](std::size_t f) {
        for (std::size_t i = 0; i < frame; ++i) {
            const std::size_t index = f * frame + i;
            const float sample = index < length ? audio.samples[index] : 0.0f;
            const float clipped = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
            buffer[i] = static_cast<spx_int16_t>(std::lrint(clipped * 32767.0f));
        }
    };

    // The noise estimate and the gain smoothing take a few hundred milliseconds to settle: the
    // opening second is run through once and its output thrown away, so the start of the
    // recording is not left noisy (and mistaken for speech).
    const std::size_t warmUpFrames = std::min(frames - 1, static_cast<std::size_t>(learnSeconds * 100));
    for (std::size_t f = 0; f < warmUpFrames; ++f) {
        loadFrame(f);
        speex_preprocess_run(state.get(), buffer.data());
    }

    MonoAudio out;
    out.sampleRate = audio.sampleRate;
    out.samples.reserve(frames * frame);
    for (std::size_t f = 0; f < frames; ++f) {
        loadFrame(f);
        speex_preprocess_run(state.get(), buffer.data());
        if (f == 0) continue;
        for (std::size_t i = 0; i < frame; ++i) out.samples.push_back(buffer[i] / 32768.0f);
    }
    out.samples.resize(length);
    return out;
}

}  // namespace lumaquill::engine
