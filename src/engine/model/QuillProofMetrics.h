#pragma once

#include <cstdint>

namespace lumaquill {

// The figures the studio shows as proof of what the local processing did. No JSON form.
struct QuillProofMetrics {
    std::int64_t fps = 0;
    std::int64_t axTargetsCount = 0;
    double fillerSecondsRemoved = 0;
    double denoisedLUFS = 0;
    double snrGainDB = 0;
    double parakeetRTFx = 0;
    std::int64_t dubLanguagesReady = 0;
    std::int64_t offlineBytesUploaded = 0;  // all processing is local: never set otherwise

    friend bool operator==(const QuillProofMetrics&, const QuillProofMetrics&) = default;
};

}  // namespace lumaquill
