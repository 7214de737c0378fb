#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "MonoAudio.h"

namespace lumaquill::engine {

// Suppresses stationary background noise (hiss, hum, fans) under speech with speexdsp's
// spectral preprocessor, which tracks the noise spectrum by itself, so no noise profile or
// level needs to be given. The result has the same rate and length as the input and is aligned
// with it sample for sample (the preprocessor's one-frame delay is taken out).
class SpeechDenoiser {
public:
    // `suppressionDB` is the most the noise is attenuated (a negative number of dB).
    explicit SpeechDenoiser(int suppressionDB = -25) : suppressionDB_(suppressionDB) {}

    // Throws EngineError::engine when the preprocessor cannot be created.
    MonoAudio denoise(const MonoAudio& audio) const;

    // The same denoising fed a piece at a time: the output, sample for sample, equals denoise()
    // of all the pieces at once. It holds back the first second (to learn the noise from it, as
    // denoise() does) and one 10 ms frame; memory does not grow with the length.
    class Stream {
    public:
        // Throws EngineError::engine when the preprocessor cannot be created.
        Stream(int sampleRate, int suppressionDB);
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        // Takes the next samples; appends the denoised samples that are ready to `out`.
        void push(const float* samples, std::size_t count, std::vector<float>& out);
        // After the last samples: appends the rest (the total equals the input's length).
        void finish(std::vector<float>& out);

    private:
        struct State;
        void runFrame(const float* frame, std::vector<float>& out);
        void warmUp();

        std::unique_ptr<State> state_;
        std::size_t frame_;
        std::size_t warmUpSamples_;
        bool warmedUp_ = false;
        bool firstOutput_ = true;
        std::vector<float> pending_;  // input not yet run (the opening second, then a partial frame)
        std::uint64_t taken_ = 0;     // input samples taken
        std::uint64_t given_ = 0;     // output samples given out
    };

private:
    int suppressionDB_;
};

}  // namespace lumaquill::engine
