#pragma once

#include <filesystem>

#include "MonoAudio.h"

namespace lumaquill::engine {

// Decodes the first audio stream of any file FFmpeg can open (a movie or an audio file) into one
// channel at `sampleRate` (channels are mixed down). Only local files are read: playlists and
// reference files cannot make FFmpeg reach other protocols.
// Throws EngineError::input when the file is missing, cannot be opened, has no audio stream, or
// holds no decodable samples; a damaged stretch in the middle is passed over.
MonoAudio readAudioFile(const std::filesystem::path& path, int sampleRate);

// The audio at another sample rate (FFmpeg's resampler). Throws EngineError::engine.
MonoAudio resampleAudio(const MonoAudio& audio, int sampleRate);

}  // namespace lumaquill::engine
