#pragma once

#include <filesystem>
#include <vector>

#include "CutFinder.h"

namespace lumaquill::engine {

struct CleanAudioRequest {
    std::filesystem::path input;
    std::filesystem::path output;
    int minSilenceMs = 420;
};

// Seconds spent in each stage of a clean-audio run: wall-clock time, and in `cpu` the processor
// time of the whole process (all threads) over the same stage.
struct CleanAudioStageTimes {
    double decode = 0.0;       // reading and decoding the input, mixing down to 48 kHz mono
    double denoise = 0.0;      // noise suppression
    double analysis = 0.0;     // speech activity and the signal-to-noise figures
    double loudness = 0.0;     // loudness measurement, gain and peak limiting
    double recognition = 0.0;  // resampling to 16 kHz and speech recognition
    double write = 0.0;        // encoding and writing the WAV file
    double total() const { return decode + denoise + analysis + loudness + recognition + write; }
};
struct CleanAudioTimings : CleanAudioStageTimes {
    CleanAudioStageTimes cpu;
};

struct CleanAudioResult {
    std::filesystem::path output;  // absolute
    double durationSeconds = 0.0;
    double snrGainDB = 0.0;        // speech level over noise floor after cleaning, minus before
    double removedSeconds = 0.0;   // total length of the cuts
    double recognitionRTFx = 0.0;  // seconds of audio per second of recognition
    std::vector<CutRegion> cuts;
    CleanAudioTimings timings;
};

// The longest input clean-audio takes: 6 hours (the 48 kHz 16-bit output stays well within a WAV
// file's 4 GiB).
inline constexpr double kLongestInputSeconds = 6 * 3600.0;

// Cleans the voice of the input's first audio stream and proposes cuts:
//   decode -> mono 48 kHz -> noise suppression -> speech activity -> loudness to -16 LUFS
//   integrated (peaks under -1 dBFS) -> 48 kHz 16-bit mono WAV at `output`, written atomically;
//   pauses of at least minSilenceMs and the filler words the recogniser hears -> cuts.
// The output's folder is created when missing. The audio is never held whole: the input is read
// a piece at a time, once to measure (levels, loudness), again after a round of limiting that
// changes the loudness, and once more to write the result and recognise its speech, so memory
// stays small (tens of MB) whatever the length. An input longer than kLongestInputSeconds is
// refused ("The audio of <input> is longer than 360 minutes, the most this program takes").
// Throws EngineError; on failure nothing is left at `output` (an existing file there stays as it
// was).
CleanAudioResult runCleanAudio(const CleanAudioRequest& request);

}  // namespace lumaquill::engine
