#pragma once

#include <cstdint>
#include <optional>

namespace lumaquill {

// The figures the studio shows as proof of what the local processing did. No JSON form here (the
// project manifest keeps them). The engine's two measurements are empty until the engine has
// measured them: a figure nobody measured is never shown as a number.
struct QuillProofMetrics {
    std::int64_t fps = 0;
    std::int64_t axTargetsCount = 0;
    double fillerSecondsRemoved = 0;
    double denoisedLUFS = 0;
    std::optional<double> snrGainDB;     // dB, measured by the engine's clean-up
    std::optional<double> parakeetRTFx;  // recogniser speed as a multiple of real time, measured
    std::int64_t dubLanguagesReady = 0;
    std::int64_t offlineBytesUploaded = 0;  // all processing is local: never set otherwise

    friend bool operator==(const QuillProofMetrics&, const QuillProofMetrics&) = default;
};

}  // namespace lumaquill
