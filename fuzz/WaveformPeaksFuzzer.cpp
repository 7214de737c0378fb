// Waveform peaks on arbitrary bytes as a file: the empty list, or max(buckets, 8) values in
// 0.1 ... 1.

#include <cstdint>

#include "FuzzSupport.h"
#include "engine/media/WaveformPeaks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumaquill;
    const auto file = fuzz::writeScratchFile("sound", data, size);
    const std::vector<float> peaks = extractWaveformPeaks(file, 64);
    if (!peaks.empty() && peaks.size() != 64) fuzz::fail("a waveform with the wrong number of buckets");
    for (const float peak : peaks) {
        if (!(peak >= 0.1f && peak <= 1.0f)) fuzz::fail("a peak outside 0.1 ... 1");
    }
    return 0;
}
