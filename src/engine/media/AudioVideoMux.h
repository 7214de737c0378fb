#pragma once

#include <filesystem>
#include <utility>
#include <vector>

#include "engine/media/ExportFormat.h"
#include "engine/media/MediaError.h"
#include "engine/media/SoundStretch.h"

namespace lumaquill {

// Writes outputURL as an MP4 file (movie index first), or in the container of `format` (a WebM
// with Opus sound in place of AAC: what is said of AAC below is then said of Opus, at 48 kbit/s a
// channel) holding the first video stream of videoURL
// copied without re-encoding and the first audio stream of audioURL: copied when it is AAC,
// otherwise decoded and encoded to AAC at the source's sample rate (48000 Hz when the source's is
// below 8000 Hz) with one channel for mono sources and two (downmixed) for all others. Audio
// after the video's duration is dropped; audio that ends before it is padded with silence to the
// video's duration (when the video's file tells its duration), so the sound lasts as long as the
// picture. When audioURL has no audio stream the output is a
// byte-for-byte copy of videoURL.
//
// The output is written under a temporary name beside outputURL and moved over it only when
// complete; on failure an existing file at outputURL is left as it was and nothing else remains.
//
// With `keptSound` (stretches of the sound in seconds from its start, not overlapping, taken in
// time order) only those stretches are written, one after the other from the output's start, so
// that a video rendered with parts of the recording left out keeps its sound in step; the sound is
// then always decoded and encoded, never copied. Empty: the sound as it is. A stretch with a tempo
// other than 1 is sped up at the same pitch (TempoFilter) and a muted one is silence; either lasts
// exactly its outputSeconds() (to the sample), so later stretches stay in step.
//
// Throws MediaError::muxFailed, MediaError (FFmpeg's text, e.g. a file that cannot be opened) or
// std::filesystem::filesystem_error. Blocking: call it on a worker thread.
void muxVideoAndAudio(const std::filesystem::path& videoURL, const std::filesystem::path& audioURL,
                      const std::filesystem::path& outputURL, ExportFormat format = ExportFormat::mp4,
                      const std::vector<SoundStretch>& keptSound = {});

}  // namespace lumaquill
