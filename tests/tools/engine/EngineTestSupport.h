#pragma once

// Helpers for tests that run the engine program and make their own speech fixtures: speech from
// espeak-ng, pauses of known length put in between sentences, noise mixed in by FFmpeg.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SpeechActivity.h"
#include "engine/bridge/ChildProcess.h"

namespace lumaquill::testing {

// The engine program as built in this tree (<build>/src/app/cli/lumaquill).
std::filesystem::path engineProgram();

struct EngineRun {
    int exitStatus = 0;
    nlohmann::json answer;  // the parsed standard output (discarded when it is not JSON)
    std::string standardOutput;
    std::string standardError;
};
EngineRun runEngine(const std::vector<std::string>& arguments);

// Runs the ffmpeg program with the arguments (after "-hide_banner -loglevel error -nostdin -y").
// Fails the test (ADD_FAILURE) and returns false when it does not exit with status 0.
bool runFFmpeg(const std::vector<std::string>& arguments);

// Integrated loudness in LUFS as FFmpeg's ebur128 filter measures it; NaN when unreadable.
double measuredLoudness(const std::filesystem::path& file);
// Duration and sample rate of the first audio stream as ffprobe reports them.
struct ProbedAudio {
    double durationSeconds = 0.0;
    int sampleRate = 0;
    int channels = 0;
};
ProbedAudio probeAudio(const std::filesystem::path& file);

// Sentences spoken by espeak-ng (en-us) with digital silence of the given lengths put between
// them, written as a 48 kHz WAV at `cleanPath`. Returns where the pauses lie in the result: the
// whole stretch of silence around each inserted gap (espeak's own lead-in and tail included).
std::vector<lumaquill::engine::TimeSpan> writeSpokenSentences(const std::filesystem::path& cleanPath,
                                                              const std::vector<std::string>& sentences,
                                                              const std::vector<double>& pauseSeconds);

// The clean file with pink noise mixed in (FFmpeg anoisesrc + amix) at `noiseAmplitude`, encoded
// by the container `noisyPath`'s extension asks for (.wav, .m4a, .mp4 with a small video stream).
bool mixNoise(const std::filesystem::path& cleanPath, const std::filesystem::path& noisyPath,
              double noiseAmplitude);

}  // namespace lumaquill::testing
