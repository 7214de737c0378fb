#pragma once

#include <string>

#include "MonoAudio.h"

namespace lumaquill::engine {

// The audio as a complete WAV file: RIFF, one channel of 16-bit PCM at the audio's rate. Samples
// beyond -1 ... 1 are clipped. Throws EngineError::output when the audio is too long for a RIFF
// file (4 GiB).
std::string encodeWav(const MonoAudio& audio);

}  // namespace lumaquill::engine
