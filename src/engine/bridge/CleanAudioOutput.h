#pragma once

#include <filesystem>
#include <vector>

#include "engine/model/FillerCutRegion.h"

namespace lumaquill {

// What the engine's "clean-audio" command produced: the cleaned WAV file, the figures for the
// proof panel and the proposed cut regions in the engine's order.
struct CleanAudioOutput {
    std::filesystem::path outputWav;
    double snrGainDB = 0;
    double removedSeconds = 0;
    double parakeetRTFx = 0;
    std::vector<FillerCutRegion> cuts;

    friend bool operator==(const CleanAudioOutput&, const CleanAudioOutput&) = default;
};

}  // namespace lumaquill
