/*
 * Starts the built engine's clean-audio command as a separate process through runEngine and checks
 * its JSON answer, exit status and files. The main test builds a noisy movie from synthesized
 * sentences with pauses of known length. It then checks the cut list's order, tokens and total,
 * that each inserted pause maps to exactly one silence cut, and the cleaned file's rate, length
 * and loudness. A table of bad inputs must each end with exit status 1, a message with the
 * expected prefix and no output file. Pure digital silence must come back as one whole-length cut.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestSupport.h"
#include "WavFile.h"
#include "engine/bridge/FakeEngine.h"

namespace lumaquill {
namespace {

using namespace lumaquill::testing;
using lumaquill::engine::TimeSpan;
namespace fs = std::filesystem;

// A noisy movie with two pauses of known length between spoken sentences, cleaned once (the run
// takes seconds, so one test checks everything about it).
TEST(CleanAudioProgram, CleansANoisyMovieTrackAndFindsItsPauses) {
    TemporaryDirectory dir;
    const std::vector<TimeSpan> pauses =
        writeSpokenSentences(dir / "clean.wav",
                             {"Open the settings panel and choose a workspace.",
                              "Then press the publish button in the corner.", "Your changes are saved."},
                             {0.9, 1.4});
    // Noise at 0.03 is mixed in and the take is saved as MP4, so the engine must decode audio out
    // of a movie container.
    ASSERT_TRUE(mixNoise(dir / "clean.wav", dir / "take.mp4", 0.03));
    const fs::path output = dir / "out/voice.wav";
    // A 500 ms minimum sits below both inserted pauses, 0.9 s and 1.4 s, so each of them should
    // become a silence cut.
    const EngineRun run = runEngine({"clean-audio", (dir / "take.mp4").string(), "--out", output.string(),
                                     "--min-silence-ms", "500", "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    const nlohmann::json& answer = run.answer;
    ASSERT_TRUE(answer.is_object()) << run.standardOutput;
    // value() with a default of false turns a missing ok key into a failed expectation instead of
    // a thrown exception.
    EXPECT_EQ(answer.value("ok", false), true);
    EXPECT_EQ(answer.value("output", ""), output.string());
    EXPECT_GT(answer["parakeet_rtfx"].get<double>(), 0.0);
    ASSERT_TRUE(answer["cuts"].is_array());

    {
        SCOPED_TRACE("regions in time order, never overlapping, with tokens; removed_s is their total");
        double removed = 0.0;
        double previousEnd = 0.0;
        for (const nlohmann::json& cut : answer["cuts"]) {
            const double start = cut["start"].get<double>();
            const double end = cut["end"].get<double>();
            EXPECT_LT(start, end);
            // Checking each start against the previous end demands time order and no overlap,
            // while still letting one cut begin exactly where the last one ends.
            EXPECT_GE(start, previousEnd);
            previousEnd = end;
            removed += end - start;
            const std::string reason = cut["reason"].get<std::string>();
            const std::string token = cut["token"].get<std::string>();
            if (reason == "silence") {
                char expected[64];
                // Silence tokens give the cut's own length with two decimals, so a cut from 2.10
                // to 2.94 must read [silence 0.84s].
                std::snprintf(expected, sizeof expected, "[silence %.2fs]", end - start);
                EXPECT_EQ(token, expected);
            } else {
                EXPECT_EQ(reason, "filler");
                EXPECT_EQ(token.front(), '"');
                // Filler tokens are a quoted word with a comma inside the closing quote, such as
                // "Um,".
                EXPECT_EQ(token.substr(token.size() - 2), ",\"");
            }
        }
        EXPECT_NEAR(answer["removed_s"].get<double>(), removed, 0.005);
    }

    for (const TimeSpan& pause : pauses) {
        SCOPED_TRACE("each inserted pause is one silence cut: " + std::to_string(pause.start) + " .. " +
                     std::to_string(pause.end));
        int found = 0;
        for (const nlohmann::json& cut : answer["cuts"]) {
            const double start = cut["start"].get<double>();
            const double end = cut["end"].get<double>();
            // A cut counts for this pause only if it is a silence cut that overlaps the pause by
            // more than a single touching instant.
            if (end <= pause.start || start >= pause.end || cut["reason"] != "silence") continue;
            ++found;
            EXPECT_NEAR(start, pause.start, 0.15);
            EXPECT_NEAR(end, pause.end, 0.15);
        }
        // Exactly one: a pause that is split in two, or missed, fails here.
        EXPECT_EQ(found, 1);
    }

    {
        SCOPED_TRACE("the cleaned voice: less noise, 48 kHz, -16 LUFS, written in one step");
        EXPECT_GT(answer["snr_gain_db"].get<double>(), 1.0);
        const ProbedAudio probed = probeAudio(output);
        EXPECT_EQ(probed.sampleRate, 48000);
        // The cleaned file keeps the source's length to within 0.1 s even though the pause cuts
        // add up to more than that, so cuts are reported in the answer and not taken out of the
        // audio.
        EXPECT_NEAR(probed.durationSeconds, probeAudio(dir / "clean.wav").durationSeconds, 0.1);
        EXPECT_NEAR(measuredLoudness(output), -16.0, 1.0);
        // A single entry in the output folder means nothing but the voice file was left there.
        EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), fs::directory_iterator()), 1);
    }
}

// Inputs the program must refuse with a clear message, leaving nothing at the output path.
TEST(CleanAudioProgramFailures, ReportsWhatIsWrongAndWritesNothing) {
    TemporaryDirectory dir;
    // A one-second video with no audio track, for the no-audio-stream case.
    ASSERT_TRUE(runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v", "libx264",
                           "-preset", "ultrafast", (dir / "silent-movie.mp4").string()}));
    // Zero bytes, which the engine must refuse with the cannot-read message.
    writeFile(dir / "empty.wav", "");
    // Half a second of valid silent audio; it is the input for the unwritable-output case, so only
    // the output path is wrong there.
    ASSERT_TRUE(runFFmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", "0.5", "-c:a", "pcm_s16le",
                           (dir / "speech.wav").string()}));
    // A regular file named blocker stands where the output folder blocker/ would have to be
    // created.
    writeFile(dir / "blocker", "a file where the output folder should be");
    // A well-formed WAV that holds no samples at all.
    writeFile(dir / "no-samples.wav", lumaquill::engine::encodeWav(lumaquill::engine::MonoAudio{}));

    const struct {
        const char* name;
        fs::path input;
        fs::path output;
        const char* message;
    } cases[] = {
        {"missing file", dir / "nowhere.mov", dir / "a.wav", "Input file not found: "},
        {"no audio stream", dir / "silent-movie.mp4", dir / "b.wav", "No audio stream in "},
        {"zero-length file", dir / "empty.wav", dir / "c.wav", "Cannot read input "},
        {"audio without samples", dir / "no-samples.wav", dir / "e.wav", "The audio stream of "},
        {"unwritable output", dir / "speech.wav", dir / "blocker/d.wav", "Cannot create the folder "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineRun run =
            runEngine({"clean-audio", c.input.string(), "--out", c.output.string(), "--json"});
        EXPECT_EQ(run.exitStatus, 1);
        ASSERT_TRUE(run.answer.is_object()) << run.standardOutput;
        EXPECT_EQ(run.answer.value("ok", true), false);
        // rfind at position 0 tests only for a prefix, since each message goes on to name the
        // path.
        EXPECT_EQ(run.answer.value("error", "").rfind(c.message, 0), 0u) << run.answer.value("error", "");
        EXPECT_FALSE(fs::exists(c.output));
    }
    // Nothing half-written is left beside the outputs either.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        // No name in the folder may begin with a dot; none of the test's own inputs or outputs
        // does.
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

TEST(CleanAudioProgramFailures, DigitalSilenceIsCleanedWithoutCutsOfSpeech) {
    TemporaryDirectory dir;
    // 1.5 s of all-zero stereo samples at 44.1 kHz.
    ASSERT_TRUE(runFFmpeg({"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "1.5", "-c:a",
                           "pcm_s16le", (dir / "quiet.wav").string()}));
    const EngineRun run = runEngine({"clean-audio", (dir / "quiet.wav").string(), "--out",
                                     (dir / "out.wav").string(), "--min-silence-ms", "420", "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput;
    // All of it is one pause.
    ASSERT_EQ(run.answer["cuts"].size(), 1u);
    // The cut spans the whole 1.5 s with no padding trimmed, since both of its edges are ends of
    // the audio rather than speech.
    EXPECT_EQ(run.answer["cuts"][0]["token"], "[silence 1.50s]");
    // The written file still lasts 1.5 s even though all of it is marked as a cut.
    EXPECT_NEAR(probeAudio(dir / "out.wav").durationSeconds, 1.5, 0.01);
}

}  // namespace
}  // namespace lumaquill
