/*
 * Tests LocalEngineBridge::transcribeLocalAsync against a fake engine shell script. The fixture
 * points LUMAQUILL_CLI at a script in a temporary folder. The script records its arguments into
 * argsFile, one per line, and then runs each test's body. transcribe waits on the returned future.
 * The first test checks the command line, the parsed segments and words, and the progress
 * fractions reported through the callback; the second checks that failures surface as
 * LocalEngineError carrying the engine's own message.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "FakeEngine.h"
#include "engine/bridge/LocalEngineBridge.h"

namespace lumaquill {
namespace {

using namespace lumaquill::testing;
namespace fs = std::filesystem;

// An engine script found through LUMAQUILL_CLI that records its arguments and runs `body`.
class Transcribe : public ::testing::Test {
protected:
    // The script is rewritten on every call, so the engine's behaviour can change between
    // transcriptions, as the failure table does for each case.
    void useEngine(const std::string& body) { writeScript(engine, recordArguments(argsFile) + "\n" + body); }

    // `fractions` is optional: when it is null, progress is still reported but nothing is stored.
    TranscriptOutput transcribe(const fs::path& input, std::vector<double>* fractions = nullptr) {
        auto future =
            LocalEngineBridge::transcribeLocalAsync(input, "en", [this, fractions](double fraction) {
                // The lock serialises pushes to `fractions` with any other use of the fixture's
                // mutex.
                std::lock_guard lock(mutex);
                if (fractions != nullptr) fractions->push_back(fraction);
            });
        // Errors reach the caller through awaitResult, which is how the failure test catches
        // LocalEngineError.
        return awaitResult(future);
    }

    // Holds the script and the argument file; engine and argsFile below are paths inside it, so
    // dir must be declared first.
    TemporaryDirectory dir;
    fs::path engine = dir / "engine";
    fs::path argsFile = dir / "args";
    // Members are initialised in declaration order, so engine already holds the script's path when
    // the variable is set.
    ScopedEnvironment variable{"LUMAQUILL_CLI", engine.string()};
    std::mutex mutex;
};

TEST_F(Transcribe, ReadsSegmentsAndWordsAndReportsProgress) {
    // Progress comes in pieces that split a line, with a pause between them.
    useEngine(R"(printf 'progress 0.1\nprogr' >&2; sleep 0.2; printf 'ess 0.55\nprogress 1\n' >&2
cat <<'ANSWER'
{"ok": true, "duration_s": 4.5, "rtfx": 31.2,
 "segments": [{"start": 0.5, "end": 1.75, "text": "Open the panel"},
              {"start": 2, "end": "late", "text": "dropped"},
              {"start": 2.4, "end": 3.1, "text": "Then save"}],
 "words": [{"word": "open", "start": 0.5, "end": 0.8}, {"word": "save", "start": 2.8, "end": 3.1}, 7]}
ANSWER)");
    std::vector<double> fractions;
    // The input name starts with a dash, and the expected arguments show it passed unchanged as
    // its own argument right after "transcribe".
    const TranscriptOutput output = transcribe(dir / "-voice.wav", &fractions);
    EXPECT_EQ(readLines(argsFile), (std::vector<std::string>{"transcribe", (dir / "-voice.wav").string(),
                                                             "--lang", "en", "--progress", "--json"}));
    // The segment whose end is the string "late" is dropped rather than failing the whole answer,
    // and so is the bare 7 among the words.
    EXPECT_EQ(output.segments,
              (std::vector<CaptionSegment>{{0.5, 1.75, "Open the panel"}, {2.4, 3.1, "Then save"}}));
    EXPECT_EQ(output.words, (std::vector<TranscriptWord>{{"open", 0.5, 0.8}, {"save", 2.8, 3.1}}));
    EXPECT_DOUBLE_EQ(output.durationSeconds, 4.5);
    EXPECT_DOUBLE_EQ(output.rtfx, 31.2);
    // Progress split as "progr" and "ess 0.55" across two writes with a pause still gives 0.55, so
    // partial lines are joined before parsing; "progress 1" reads as 1.0.
    EXPECT_EQ(fractions, (std::vector<double>{0.1, 0.55, 1.0}));
}

TEST_F(Transcribe, FailuresKeepTheEnginesMessageWithoutProgressLines) {
    // Each case expects the description to be only the engine's message: progress lines on
    // standard error are left out, and an answer without "segments" gets the prefix shown.
    const struct {
        const char* name;
        std::string body;
        std::string message;
    } cases[] = {
        {"answer with an error",
         "printf 'progress 0.2\\n' >&2\necho '{\"ok\": false, \"error\": \"No audio stream in x\"}'\nexit 1",
         "No audio stream in x"},
        {"crash after progress", "printf 'progress 0.2\\nSegmentation fault\\n' >&2\nexit 139",
         "Segmentation fault"},
        {"no segments", "echo '{\"ok\": true, \"words\": []}'",
         "Engine returned unexpected payload: Missing 'segments' array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useEngine(c.body);
        try {
            transcribe(dir / "voice.wav");
            // Reached only when transcribe returned normally; an exception of another type escapes
            // the loop and fails the test.
            ADD_FAILURE() << "no failure";
        } catch (const LocalEngineError& error) {
            EXPECT_EQ(error.description(), c.message);
        }
    }
}

}  // namespace
}  // namespace lumaquill
