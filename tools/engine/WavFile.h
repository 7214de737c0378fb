#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "MonoAudio.h"

namespace lumaquill::engine {

// The audio as a complete WAV file: RIFF, one channel of 16-bit PCM at the audio's rate. Samples
// beyond -1 ... 1 are clipped. Throws EngineError::output when the audio is too long for a RIFF
// file (4 GiB).
std::string encodeWav(const MonoAudio& audio);

// The 44-byte header of such a file holding `sampleCount` samples at `sampleRate`, for a file
// written a piece at a time. Throws EngineError::output when the count is too large for RIFF.
std::string encodeWavHeader(int sampleRate, std::uint64_t sampleCount);
// Samples as 16-bit little-endian PCM, clipped to -1 ... 1 (not a number: 0).
std::string encodePcm16(const float* samples, std::size_t count);

}  // namespace lumaquill::engine
