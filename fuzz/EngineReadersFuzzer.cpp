// The clean-audio and dub answer readers on any answer object the envelope lets through. The
// clean-audio reader never rejects an answer; the dub reader either lists tracks or fails with
// "Missing 'tracks' array". Cut regions always end after they start.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/bridge/CLIAnswer.h"
#include "engine/bridge/LocalEngineBridge.h"
#include "engine/bridge/LocalEngineError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumaquill;
    const std::optional<Json> answer =
        cliAnswer::extractObject(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!answer) return 0;

    const CleanAudioOutput clean = LocalEngineBridge::readCleanAudioAnswer(*answer, "/requested/clean.wav");
    if (clean.outputWav.empty()) fuzz::fail("an empty output path");
    for (const FillerCutRegion& cut : clean.cuts) {
        if (!(cut.endTime > cut.startTime)) fuzz::fail("a cut that does not end after it starts");
    }
    try {
        for (const DubTrackOutput& track : LocalEngineBridge::readDubAnswer(*answer)) {
            if (track.wavURL.empty()) fuzz::fail("a track without a file");
        }
    } catch (const LocalEngineError& error) {
        if (error.kind() != LocalEngineError::Case::invalidOutput) fuzz::fail("unexpected error case");
    }
    return 0;
}
