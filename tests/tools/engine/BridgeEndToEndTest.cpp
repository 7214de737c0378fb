/*
 * Runs the studio's LocalEngineBridge against the engine program built in this tree. Each test
 * gets a fresh fixture that sets LUMAQUILL_CLI to that program's path and provides a temporary
 * working directory. One test checks the bridge's own program search from the studio program's
 * directory. The others start cleaning and dubbing through the bridge's asynchronous calls, wait
 * on the returned future, and compare the typed results with the files left on disk and with the
 * engine's error text.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/bridge/FakeEngine.h"
#include "engine/bridge/LocalEngineBridge.h"

namespace lumaquill {
namespace {

using namespace lumaquill::testing;
namespace fs = std::filesystem;

// The studio's own bridge against the engine program built in this tree.
class BridgeAgainstEngineProgram : public ::testing::Test {
protected:
    ScopedEnvironment engine{"LUMAQUILL_CLI", engineProgram().string()};
    TemporaryDirectory dir;
};

// The studio program finds the built engine by its own search, with no LUMAQUILL_CLI and no home.
TEST_F(BridgeAgainstEngineProgram, LocateCLIFindsTheBuiltProgram) {
    CLISearchPlaces places;
    // Only the executable directory is filled in; the other search places keep their default
    // values.
    places.executableDirectory = fs::path(LUMAQUILL_STUDIO_PROGRAM_DIR);
    const std::optional<fs::path> found = LocalEngineBridge::locateCLI(places);
    ASSERT_TRUE(found.has_value());
    // Both paths are made canonical so that symlinks or relative parts on either side do not make
    // the same file compare unequal.
    EXPECT_EQ(fs::canonical(*found), fs::canonical(engineProgram()));
}

TEST_F(BridgeAgainstEngineProgram, CleanAudioLocal) {
    const std::vector<engine::TimeSpan> pauses =
        writeSpokenSentences(dir / "clean.wav", {"Choose a workspace.", "Then publish it."}, {1.0});
    // The noisy copy is written as M4A, so the bridge is exercised on a compressed container
    // rather than the WAV it was made from.
    ASSERT_TRUE(mixNoise(dir / "clean.wav", dir / "take.m4a", 0.02));

    // The output goes into work/, a folder the fresh temporary directory does not have yet, and
    // the test expects the file to appear there.
    auto future = LocalEngineBridge::cleanAudioLocalAsync(dir / "take.m4a", dir / "work/clean.wav", 420);
    const CleanAudioOutput output = awaitResult(future);
    EXPECT_EQ(output.outputWav, dir / "work/clean.wav");
    EXPECT_TRUE(fs::is_regular_file(output.outputWav));
    EXPECT_GT(output.snrGainDB, 0.0);
    EXPECT_GT(output.parakeetRTFx, 0.0);
    // The inserted pause comes back as a silence region the studio can skip.
    const auto pause = std::find_if(output.cuts.begin(), output.cuts.end(), [&](const FillerCutRegion& cut) {
        // The 0.15 s tolerance on each edge leaves room for padding kept beside speech and for
        // small shifts in detection.
        return cut.reason == CutReason::silence && std::abs(cut.startTime - pauses[0].start) < 0.15 &&
               std::abs(cut.endTime - pauses[0].end) < 0.15;
    });
    EXPECT_NE(pause, output.cuts.end());
    double removed = 0.0;
    for (const FillerCutRegion& cut : output.cuts) removed += cut.endTime - cut.startTime;
    // removedSeconds must equal the summed length of the returned cuts to within 5 ms.
    EXPECT_NEAR(output.removedSeconds, removed, 0.005);
}

TEST_F(BridgeAgainstEngineProgram, CleanAudioLocalPassesTheEnginesMessageOn) {
    auto future = LocalEngineBridge::cleanAudioLocalAsync(dir / "gone.mov", dir / "clean.wav", 420);
    try {
        // Reaching the next line means the future resolved without an error.
        awaitResult(future);
        FAIL() << "expected a failure";
    } catch (const LocalEngineError& error) {
        // The bridge must pass on the engine's message unchanged, path included.
        EXPECT_EQ(std::string(error.what()), "Input file not found: " + (dir / "gone.mov").string());
    }
}

TEST_F(BridgeAgainstEngineProgram, SynthesizeDubsLocal) {
    const std::map<std::string, std::string> scripts = {{"es", "Ahora haz clic en publicar el proyecto."}};
    // French has no entry in the scripts map; for that track the test checks only that it exists,
    // in order, with its file.
    auto future = LocalEngineBridge::synthesizeDubsLocalAsync({"es", "fr"}, dir / "dubs", scripts);
    const std::vector<DubTrackOutput> tracks = awaitResult(future);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].lang, "es");
    EXPECT_EQ(tracks[0].text, scripts.at("es"));
    EXPECT_EQ(tracks[1].lang, "fr");
    for (const DubTrackOutput& track : tracks) {
        SCOPED_TRACE(track.lang);
        EXPECT_TRUE(fs::is_regular_file(track.wavURL));
        // The reported duration must match the file's probed length to within 10 ms.
        EXPECT_NEAR(probeAudio(track.wavURL).durationSeconds, track.durationSeconds, 0.01);
        EXPECT_GT(track.durationSeconds, 0.5);
    }
    // Only the tracks are left: the bridge's scripts file is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "dubs"), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace lumaquill
