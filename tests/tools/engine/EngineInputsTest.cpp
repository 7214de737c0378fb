// The engine program against hostile inputs, as a child process: the exit status, the one JSON
// answer, and what is left in the output folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "EngineTestSupport.h"
#include "common/WavBytes.h"
#include "engine/bridge/FakeEngine.h"

namespace lumaquill::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

std::uint32_t u32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

TEST(EngineInputs, RefusesWhatItCannotHoldAndWritesLongWorkAPieceAtATime) {
    const TemporaryDirectory temporary;
    const fs::path dir = temporary.path();

    // 40 KB of 8-bit samples declared at 1 Hz: eleven hours once brought to 48 kHz.
    const fs::path slow = dir / "one-hertz.wav";
    std::ofstream(slow, std::ios::binary) << test::wavBytes(1, 1, 1, 8, std::string(40000, '\x90'));
    // A script over the limit, and a long one within it (many sentences).
    std::string huge;
    while (huge.size() <= 33 * 1024) huge += "This sentence is spoken again. ";
    std::string longScript;
    while (longScript.size() < 3000) longScript += "Open the menu and choose export. ";
    std::ofstream(dir / "huge.json") << nlohmann::json{{"en", huge}}.dump();
    std::ofstream(dir / "long.json") << nlohmann::json{{"en", longScript}}.dump();

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int exitStatus;
        std::string error;  // empty: success
        fs::path folder;
        std::set<std::string> left;
    } cases[] = {
        {"a WAV that claims one sample a second",
         {"clean-audio", slow.string(), "--out", (dir / "clean" / "out.wav").string(), "--json"},
         1,
         "The audio of " + slow.string() + " is longer than 360 minutes, the most this program takes",
         dir / "clean",
         {}},
        {"a script over 32 KiB",
         {"dub", "--langs", "en", "--out-dir", (dir / "huge").string(), "--script-json",
          (dir / "huge.json").string(), "--json"},
         1,
         "Scripts file " + (dir / "huge.json").string() +
             ": the script for \"en\" is longer than 32 KiB, the most one dub speaks",
         dir / "huge",
         {}},
        {"a long script within the limit",
         {"dub", "--langs", "en", "--out-dir", (dir / "long").string(), "--script-json",
          (dir / "long.json").string(), "--json"},
         0,
         "",
         dir / "long",
         {"dub-en.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineRun run = runEngine(c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.standardOutput.find('\n'), run.standardOutput.size() - 1);  // one line
        if (c.error.empty()) {
            EXPECT_EQ(run.answer.value("ok", false), true) << run.standardOutput;
        } else {
            EXPECT_EQ(run.answer, (nlohmann::json{{"ok", false}, {"error", c.error}})) << run.standardOutput;
        }
        EXPECT_EQ(names(c.folder), c.left);
    }

    // The long dub, written a sentence at a time, is one well-formed WAV as long as the answer says.
    const fs::path track = dir / "long" / "dub-en.wav";
    std::ifstream in(track, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(u32At(bytes, 40), bytes.size() - 44);
    const ProbedAudio probed = probeAudio(track);
    EXPECT_EQ(probed.sampleRate, 48000);
    EXPECT_NEAR(probed.durationSeconds, static_cast<double>(bytes.size() - 44) / 2 / 48000, 0.01);
    EXPECT_GT(probed.durationSeconds, 60.0);
}

}  // namespace
}  // namespace lumaquill::testing
