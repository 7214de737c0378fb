#pragma once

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

private:
    int suppressionDB_;
};

}  // namespace lumaquill::engine
