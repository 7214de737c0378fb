/*
 * Checks LocalEngineBridge::cleanAudioLocalAsync against a shell script named by LUMAQUILL_CLI
 * that writes its arguments to a file and prints a fixed JSON answer. The tests cover the exact
 * command line, including clamping and absolute paths, and how each JSON shape maps onto
 * CleanAudioOutput, with its defaults when fields are absent or mistyped. They also check that
 * engine failures and file-system errors reach the caller as exceptions through the awaited
 * future. Each test gets its own temporary folder and variable.
 */
#include <gtest/gtest.h>

#include <set>

#include "FakeEngine.h"
#include "engine/bridge/LocalEngineBridge.h"

namespace lumaquill {
namespace {

using namespace lumaquill::testing;
namespace fs = std::filesystem;

// An engine script found through LUMAQUILL_CLI that records its arguments and prints `answer`.
class CleanAudio : public ::testing::Test {
protected:
    void useEngine(const std::string& answer, const std::string& more = "") {
        // The arguments are recorded first. The quoted 'ANSWER' heredoc stops the shell expanding
        // $, quotes or backslashes in the JSON. `more` adds shell lines after the answer, such as
        // a message to stderr.
        writeScript(engine, recordArguments(argsFile) + "\ncat <<'ANSWER'\n" + answer + "\nANSWER\n" + more);
    }

    CleanAudioOutput clean(const fs::path& input, const fs::path& output, int minSilenceMs) {
        // Blocks on the future, so whatever the bridge throws surfaces from this call.
        auto future = LocalEngineBridge::cleanAudioLocalAsync(input, output, minSilenceMs);
        return awaitResult(future);
    }

    TemporaryDirectory dir;
    fs::path engine = dir / "engine";
    fs::path argsFile = dir / "args";
    // Set for the fixture's lifetime; NoEngineFailsBeforeAnythingIsDone overrides it inside its
    // own scope.
    ScopedEnvironment variable{"LUMAQUILL_CLI", engine.string()};
};

TEST_F(CleanAudio, CommandLine) {
    useEngine("{}");
    const fs::path input = dir / "take 1.mov";
    const fs::path output = dir / "work/clean/voice.wav";
    const struct {
        int minSilenceMs;
        const char* passed;
    } cases[] = {{20, "50"}, {50, "50"}, {51, "51"}, {-5, "50"}, {1200, "1200"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minSilenceMs);
        clean(input, output, c.minSilenceMs);
        const std::vector<std::string> expected = {
            "clean-audio", input.string(), "--out", output.string(), "--min-silence-ms", c.passed, "--json"};
        EXPECT_EQ(readLines(argsFile), expected);
    }
    // The output's missing parent folders, work/clean, are made before the engine runs.
    EXPECT_TRUE(fs::is_directory(output.parent_path()));
}

TEST_F(CleanAudio, PathThatReadsLikeAnOptionGoesOutAbsolute) {
    useEngine("{}");
    // A relative path starting with '-' is passed joined to the current directory, so the engine
    // cannot read it as an option; the count stays at 7.
    clean("-take.mov", dir / "out.wav", 300);
    const auto arguments = readLines(argsFile);
    ASSERT_EQ(arguments.size(), 7u);
    EXPECT_EQ(arguments[1], (fs::current_path() / "-take.mov").string());
}

struct ExpectedCut {
    double start, end;
    std::string token;
    CutReason reason;
};

// Absent or mistyped figures fall back to snr 36, removed 0 and rtfx 84.7. A top-level value wins
// over metrics, and removed_s wins over total_removed_s. A cut falls back to start_s or end_s, its
// token defaults to "pause" and its reason to silence, and one with no end, or an end not after
// its start, is dropped. A non-object element or a non-array cuts field drops every cut, even
// valid ones. Cuts keep the answer's order and are not sorted.
TEST_F(CleanAudio, ReadingTheAnswer) {
    const fs::path requested = dir / "voice.wav";
    const struct {
        const char* name;
        std::string answer;
        double snr, removed, rtfx;
        std::optional<fs::path> output;  // nullopt: the requested file
        std::vector<ExpectedCut> cuts;
    } cases[] = {
        {"empty answer takes every default", "{}", 36.0, 0, 84.7, std::nullopt, {}},
        {"figures at the top level",
         R"({"snr_gain_db": 9, "removed_s": 1.5, "parakeet_rtfx": 120.5})",
         9,
         1.5,
         120.5,
         std::nullopt,
         {}},
        {"snr inside metrics", R"({"metrics": {"snr_gain_db": 4.5}})", 4.5, 0, 84.7, std::nullopt, {}},
        {"top-level snr wins over metrics",
         R"({"snr_gain_db": 7.25, "metrics": {"snr_gain_db": 4.5}})",
         7.25,
         0,
         84.7,
         std::nullopt,
         {}},
        {"mistyped figures fall back",
         R"({"snr_gain_db": "12", "removed_s": null, "parakeet_rtfx": true,
           "metrics": [1]})",
         36.0,
         0,
         84.7,
         std::nullopt,
         {}},
        {"total_removed_s when removed_s is absent",
         R"({"total_removed_s": 2.25})",
         36.0,
         2.25,
         84.7,
         std::nullopt,
         {}},
        {"removed_s wins over total_removed_s",
         R"({"removed_s": 1, "total_removed_s": 2.25})",
         36.0,
         1,
         84.7,
         std::nullopt,
         {}},
        {"output named by the engine",
         R"({"output": "/elsewhere/clean.wav"})",
         36.0,
         0,
         84.7,
         fs::path("/elsewhere/clean.wav"),
         {}},
        {"relative output is read from the working directory",
         R"({"output": "clean.wav"})",
         36.0,
         0,
         84.7,
         fs::current_path() / "clean.wav",
         {}},
        {"empty output names no file", R"({"output": ""})", 36.0, 0, 84.7, std::nullopt, {}},
        {"output that is not a string", R"({"output": 5})", 36.0, 0, 84.7, std::nullopt, {}},
        {"cut from start_s and end_s only",
         R"({"cuts": [{"start_s": 1.0, "end_s": 1.4}]})",
         36.0,
         0,
         84.7,
         std::nullopt,
         {{1.0, 1.4, "pause", CutReason::silence}}},
        {"cut without an end is empty and skipped",
         R"({"cuts": [{"start": 3, "reason": "filler"}]})",
         36.0,
         0,
         84.7,
         std::nullopt,
         {}},
        {"kind spelled with capitals",
         R"({"cuts": [{"token": "\"Um,\"", "kind": "Filler word", "start": 2.0,
           "end": 2.3}]})",
         36.0,
         0,
         84.7,
         std::nullopt,
         {{2.0, 2.3, "\"Um,\"", CutReason::filler}}},
        {"reason serves as token and kind",
         R"({"cuts": [{"start": 0.5, "end": 0.9, "reason": "filler"}]})",
         36.0,
         0,
         84.7,
         std::nullopt,
         {{0.5, 0.9, "filler", CutReason::filler}}},
        {"reason wins over kind",
         R"({"cuts": [{"start": 0, "end": 1, "reason": "long pause", "kind": "filler"}]})",
         36.0,
         0,
         84.7,
         std::nullopt,
         {{0, 1, "long pause", CutReason::silence}}},
        {"reversed and empty cuts are skipped",
         R"({"cuts": [{"start": 5, "end": 4}, {"start": 1, "end": 1}, {"start": 6, "end": 6.5}]})",
         36.0,
         0,
         84.7,
         std::nullopt,
         {{6, 6.5, "pause", CutReason::silence}}},
        {"mistyped start falls to start_s",
         R"({"cuts": [{"start": "1", "start_s": 2, "end": 3}]})",
         36.0,
         0,
         84.7,
         std::nullopt,
         {{2, 3, "pause", CutReason::silence}}},
        {"answer order is kept",
         R"({"cuts": [{"start": 5, "end": 6}, {"start": 1, "end": 2, "kind": "FILLER"}]})",
         36.0,
         0,
         84.7,
         std::nullopt,
         {{5, 6, "pause", CutReason::silence}, {1, 2, "pause", CutReason::filler}}},
        {"cuts with a non-object element",
         R"({"cuts": [{"start": 1, "end": 2}, 5]})",
         36.0,
         0,
         84.7,
         std::nullopt,
         {}},
        {"cuts that are not an array",
         R"({"cuts": {"start": 1, "end": 2}})",
         36.0,
         0,
         84.7,
         std::nullopt,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the script, so every run reads only that case's answer.
        useEngine(c.answer);
        const CleanAudioOutput output = clean(dir / "take.mov", requested, 300);
        EXPECT_EQ(output.outputWav, c.output.value_or(requested));
        EXPECT_DOUBLE_EQ(output.snrGainDB, c.snr);
        EXPECT_DOUBLE_EQ(output.removedSeconds, c.removed);
        EXPECT_DOUBLE_EQ(output.parakeetRTFx, c.rtfx);
        ASSERT_EQ(output.cuts.size(), c.cuts.size());
        // Every cut is enabled, with a non-empty id, and no two cuts in one answer share an id.
        std::set<Uuid> ids;
        for (std::size_t i = 0; i < c.cuts.size(); ++i) {
            const FillerCutRegion& cut = output.cuts[i];
            EXPECT_DOUBLE_EQ(cut.startTime, c.cuts[i].start);
            EXPECT_DOUBLE_EQ(cut.endTime, c.cuts[i].end);
            EXPECT_EQ(cut.token, c.cuts[i].token);
            EXPECT_EQ(cut.reason, c.cuts[i].reason);
            EXPECT_TRUE(cut.enabled);
            EXPECT_NE(cut.id, Uuid());
            ids.insert(cut.id);
        }
        EXPECT_EQ(ids.size(), c.cuts.size());
    }
}

TEST_F(CleanAudio, Failures) {
    // The engine's own failure reaches the caller unchanged.
    useEngine("{\"ok\": false}", "echo 'decoder missing for input' >&2");
    try {
        clean(dir / "take.mov", dir / "voice.wav", 300);
        ADD_FAILURE() << "expected a failure";
    } catch (const LocalEngineError& error) {
        EXPECT_EQ(error, LocalEngineError::processFailed("decoder missing for input"));
    }

    // The output folder cannot be made: the file system's error, and the engine never runs.
    useEngine("{}");
    // The args file is removed first, so its absence afterwards shows the engine never ran.
    fs::remove(argsFile);
    // A plain file in the path makes the output folders impossible to create.
    writeFile(dir / "blocker", "");
    EXPECT_THROW(clean(dir / "take.mov", dir / "blocker/sub/voice.wav", 300), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(argsFile));
}

TEST_F(CleanAudio, NoEngineFailsBeforeAnythingIsDone) {
    // With the variable empty and HOME pointed at a missing folder, no engine can be found.
    ScopedEnvironment empty("LUMAQUILL_CLI", "");
    ScopedEnvironment home("HOME", (dir / "home").string());
    try {
        clean(dir / "take.mov", dir / "out/voice.wav", 300);
        ADD_FAILURE() << "expected a failure";
    } catch (const LocalEngineError& error) {
        EXPECT_EQ(error.kind(), LocalEngineError::Case::cliNotFound);
        EXPECT_EQ(error.description(), "Local AI CLI (cli/lumaquill) not found on disk");
    }
    // The lookup fails before the output folder is made, so nothing is left on disk.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace lumaquill
