/*
 * Exercises runCLIJSONAsync, which starts the engine program with a list of arguments and turns
 * its output into a JSON answer or a processFailed LocalEngineError, along with the error type's
 * descriptions and the cliAnswer text helpers. The run helper waits for one run and folds it into
 * an Outcome, so each table case only states the expected answer or message. The cases cover how
 * the answer is found in standard output, which message a failure carries and how launching fails.
 * They also check that large output, background children, concurrent runs and dropped futures
 * neither stall nor mix up runs.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "FakeEngine.h"
#include "engine/bridge/CLIAnswer.h"
#include "engine/bridge/LocalEngineBridge.h"

namespace lumaquill {
namespace {

using namespace lumaquill::testing;

// Only invalidOutput adds a prefix to its text, and what() returns the same text as description().
TEST(LocalEngineError, Descriptions) {
    const struct {
        LocalEngineError error;
        LocalEngineError::Case kind;
        const char* description;
    } cases[] = {
        {LocalEngineError::processFailed("Model missing"), LocalEngineError::Case::processFailed,
         "Model missing"},
        {LocalEngineError::invalidOutput("Missing 'tracks' array"), LocalEngineError::Case::invalidOutput,
         "Engine returned unexpected payload: Missing 'tracks' array"},
        {LocalEngineError::cliNotFound(), LocalEngineError::Case::cliNotFound,
         "Local AI CLI (cli/lumaquill) not found on disk"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_STREQ(c.error.what(), c.description);
    }
}

// The outcome of one run: the answer, or the processFailed message.
struct Outcome {
    std::optional<Json> answer;
    std::string message;
};

// Any failure must be processFailed; another LocalEngineError kind is recorded as a test failure
// here, and other exception types escape to the test.
Outcome run(const std::filesystem::path& cli, const std::vector<std::string>& arguments = {}) {
    auto future = LocalEngineBridge::runCLIJSONAsync(cli, arguments);
    try {
        return {awaitResult(future), {}};
    } catch (const LocalEngineError& error) {
        EXPECT_EQ(error.kind(), LocalEngineError::Case::processFailed);
        return {std::nullopt, error.description()};
    }
}

// From the cases, standard output must hold a JSON object between its first '{' and last '}'. The
// run fails when ok is exactly false or the status is non-zero. The failure message is the first
// non-empty of: the error string as is, trimmed standard error, trimmed standard output when no
// object was parsed, then "CLI exited with status N".
TEST(RunCLIJSON, AnswerEnvelope) {
    const struct {
        const char* name;
        std::string body;
        std::optional<Json> answer;  // success with this object, or
        std::string message;         // failure with this message
    } cases[] = {
        {"progress lines around the answer",
         "echo 'loading model 40%'\necho '{\"ok\": true, \"cuts\": [1, 2]}'\necho 'done.'",
         Json{{"ok", true}, {"cuts", {1, 2}}}, ""},
        {"no ok member counts as success", "echo '{\"tracks\": []}'", Json{{"tracks", Json::array()}}, ""},
        {"ok that is a string counts as success", "echo '{\"ok\": \"yes\"}'", Json{{"ok", "yes"}}, ""},
        {"standard error is ignored on success", "echo '{\"a\": 1}'; echo 'warning: slow' >&2",
         Json{{"a", 1}}, ""},
        {"no brace: trimmed standard output", "printf '  just some text \\n\\n'", std::nullopt,
         "just some text"},
        {"ok false: the error string unchanged",
         "printf '%s\\n' '{\"ok\": false, \"error\": \"  Model missing\\n\"}'", std::nullopt,
         "  Model missing\n"},
        {"ok false, error not a string: trimmed standard error",
         "echo '{\"ok\": false, \"error\": 5}'; printf '\\n  out of memory \\t\\n' >&2", std::nullopt,
         "out of memory"},
        {"ok false, empty error: exit status", "echo '{\"ok\": false, \"error\": \"\"}'", std::nullopt,
         "CLI exited with status 0"},
        {"non-zero status without error: exit status", "echo '{\"ok\": true}'; exit 3", std::nullopt,
         "CLI exited with status 3"},
        {"non-zero status with error string", "echo '{\"error\": \"no voice\"}'; echo 'trace' >&2; exit 1",
         std::nullopt, "no voice"},
        {"nothing at all", "exit 0", std::nullopt, "CLI exited with status 0"},
        {"nothing at all, non-zero", "exit 7", std::nullopt, "CLI exited with status 7"},
        {"closing brace before the only opening brace", "echo '} oops {'", std::nullopt, "} oops {"},
        {"reversed braces prefer standard error", "echo '} oops {'; echo 'real reason' >&2", std::nullopt,
         "real reason"},
        {"span between braces is not JSON", "echo 'step {1} of {2}'", std::nullopt, "step {1} of {2}"},
        {"top-level array of objects", "echo '[{\"a\": 1}, {\"b\": 2}]'", std::nullopt,
         "[{\"a\": 1}, {\"b\": 2}]"},
        {"top-level array without objects", "echo '[1, 2]'; echo ' bad answer ' >&2", std::nullopt,
         "bad answer"},
        {"answer on standard error does not count", "echo '{\"ok\": true}' >&2", std::nullopt,
         "{\"ok\": true}"},
        {"undecodable standard output is empty text",
         "printf '\\377 progress\\n{\"ok\": true}\\n'; echo 'stderr text' >&2", std::nullopt, "stderr text"},
        {"undecodable standard error is empty text",
         "printf 'fail \\300\\200' >&2; echo 'stdout text'; exit 2", std::nullopt, "stdout text"},
        {"unicode white space is trimmed",
         "printf '\\302\\240 Fehler beim Laden \\343\\200\\200\\n' >&2; exit 1", std::nullopt,
         "Fehler beim Laden"},
        {"a killed engine is a failure", "echo '{\"ok\": true}'; kill -9 $$", std::nullopt,
         "CLI exited with status 137"},
    };
    TemporaryDirectory dir;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own numbered script, so no file is rewritten once it has been run.
        const auto cli = writeScript(dir / ("engine" + std::to_string(index++)), c.body);
        const Outcome outcome = run(cli);
        if (c.answer) {
            ASSERT_TRUE(outcome.answer.has_value()) << outcome.message;
            EXPECT_EQ(*outcome.answer, *c.answer);
        } else {
            EXPECT_FALSE(outcome.answer.has_value()) << outcome.answer->dump();
            EXPECT_EQ(outcome.message, c.message);
        }
    }
}

// The arguments include an empty one, shell syntax, mixed quotes, a glob, a separator and
// non-ASCII text. Each must reach the script as its own unchanged argument, with none of them
// interpreted by a shell.
TEST(RunCLIJSON, ArgumentsReachTheEngineVerbatim) {
    TemporaryDirectory dir;
    const auto argsFile = dir / "args";
    const auto cli = writeScript(dir / "engine", recordArguments(argsFile) + "\necho '{}'");
    const std::vector<std::string> arguments = {
        "clean-audio", "/tmp/my movie.mov", "", "$(touch injected)", "a'b\"c", "*", ";", "日本語", "--json"};
    const Outcome outcome = run(cli, arguments);
    ASSERT_TRUE(outcome.answer) << outcome.message;
    EXPECT_EQ(readLines(argsFile), arguments);
    // touch would have created this file in the working directory if the text had been run as a
    // command.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "injected"));
}

// Launch failures are processFailed with the system error text after "Failed to launch CLI: "; a
// directory gives Permission denied, just as a file without execute permission does.
TEST(RunCLIJSON, LaunchFailures) {
    TemporaryDirectory dir;
    writeFile(dir / "not-executable", "#!/bin/sh\necho '{}'\n", 0644);
    std::filesystem::create_directories(dir / "a-directory");
    const struct {
        std::filesystem::path cli;
        std::string message;
    } cases[] = {
        {dir / "not-executable", "Failed to launch CLI: Permission denied"},
        {dir / "missing", "Failed to launch CLI: No such file or directory"},
        {dir / "a-directory", "Failed to launch CLI: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cli);
        const Outcome outcome = run(c.cli);
        EXPECT_FALSE(outcome.answer);
        EXPECT_EQ(outcome.message, c.message);
    }
}

TEST(RunCLIJSON, NoSearchOfPathForABareName) {
    TemporaryDirectory dir;
    writeScript(dir / "lumaquill-fake-engine", "echo '{}'");
    ScopedEnvironment path("PATH", dir.path().string());
    // A bare name is not looked up in PATH, even though PATH names the folder that holds an
    // executable script of that name.
    const Outcome outcome = run("lumaquill-fake-engine");
    EXPECT_FALSE(outcome.answer);
    EXPECT_EQ(outcome.message, "Failed to launch CLI: No such file or directory");
}

TEST(RunCLIJSON, MegabytesOnBothStreamsDoNotStall) {
    // Several pipe buffers' worth on standard error first, then on standard output: reading only
    // one stream, or reading only after the exit, would leave the engine blocked for ever.
    TemporaryDirectory dir;
    const auto cli = writeScript(dir / "engine",
                                 "head -c 6000000 /dev/zero | tr '\\0' e >&2\n"
                                 "head -c 6000000 /dev/zero | tr '\\0' o\n"
                                 "echo\necho '{\"ok\": true, \"size\": \"big\"}'\n"
                                 "head -c 3000000 /dev/zero | tr '\\0' e >&2");
    const Outcome outcome = run(cli);
    ASSERT_TRUE(outcome.answer) << outcome.message.substr(0, 200);
    EXPECT_EQ((*outcome.answer)["size"], "big");

    const auto failing = writeScript(dir / "failing", "head -c 5000000 /dev/zero | tr '\\0' e >&2\nexit 4");
    const Outcome failure = run(failing);
    ASSERT_FALSE(failure.answer);
    // The status is 4 and there is no error string, so the message is the whole of standard error,
    // all five million bytes with none lost.
    EXPECT_EQ(failure.message, std::string(5000000, 'e'));
}

TEST(RunCLIJSON, ALeftoverBackgroundProcessDoesNotHoldTheRunOpen) {
    // The background sleep inherits both pipes; the run ends with the engine itself.
    TemporaryDirectory dir;
    // $! is the background sleep's process id, printed so the test can kill it afterwards.
    const auto cli = writeScript(dir / "engine", "sleep 300 &\necho \"{\\\"pid\\\": $!}\"");
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = run(cli);
    ASSERT_TRUE(outcome.answer) << outcome.message;
    // Ending well before the sleep's 300 seconds shows the run ends with the engine's exit, not
    // when the inherited pipes close.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    ::kill(static_cast<pid_t>((*outcome.answer)["pid"].get<int>()), SIGKILL);
}

// Six scripts each sleep briefly so the runs overlap; every future must still yield its own
// script's number.
TEST(RunCLIJSON, ConcurrentRunsKeepTheirOwnAnswers) {
    TemporaryDirectory dir;
    std::vector<std::filesystem::path> clis;
    for (int i = 0; i < 6; ++i) {
        clis.push_back(writeScript(dir / ("engine" + std::to_string(i)),
                                   "sleep 0.2\necho '{\"run\": " + std::to_string(i) + "}'"));
    }
    std::vector<std::future<Json>> runs;
    for (const auto& cli : clis) runs.push_back(LocalEngineBridge::runCLIJSONAsync(cli, {}));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(awaitResult(runs[static_cast<std::size_t>(i)])["run"], i);
}

TEST(RunCLIJSON, DroppingTheFutureDoesNotBlock) {
    TemporaryDirectory dir;
    const auto marker = dir / "started";
    const auto cli =
        writeScript(dir / "engine", "touch " + shellQuoted(marker.string()) + "\nsleep 2\necho '{}'");
    const auto started = std::chrono::steady_clock::now();
    { auto dropped = LocalEngineBridge::runCLIJSONAsync(cli, {}); }
    // The script sleeps 2 seconds, so a future whose destruction waited for the run would go past
    // the 1.5-second limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    // Let the abandoned run get its engine started before the test changes anything around it.
    while (!std::filesystem::exists(marker) &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// trimmed strips white space at both ends, including multi-byte Unicode white space, but keeps
// inner spaces and characters that are not white space.
TEST(CLIAnswerText, Trimming) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"\xC2\x85x\xE2\x80\xA8", "x"},  // NEXT LINE, LINE SEPARATOR
        {"\xE2\x80\x8B"
         "x",
         "\xE2\x80\x8B"
         "x"},  // ZERO WIDTH SPACE is not white space
        {" a  b ", "a  b"},
        {"\xE6\x97\xA5 ", "\xE6\x97\xA5"},
    };
    for (const auto& c : cases) EXPECT_EQ(cliAnswer::trimmed(c.text), c.expected) << c.text;
}

// decodeUTF8 returns the bytes unchanged when they are valid UTF-8 and an empty string for any
// invalid input; this is what turns undecodable engine output into empty text in the envelope
// cases.
TEST(CLIAnswerText, UTF8Decoding) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xE6\x97\xA5\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE6\x97", false},          // cut short
        {"\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(cliAnswer::decodeUTF8(c.bytes), c.valid ? c.bytes : "") << c.bytes;
}

}  // namespace
}  // namespace lumaquill
