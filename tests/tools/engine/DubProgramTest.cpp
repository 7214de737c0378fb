/*
 * Runs the built engine's dub command as a separate process and checks its tracks. Each requested
 * language gets one 48 kHz WAV, named dub-<code>.wav in the output folder and listed in --langs
 * order. Its text is either the script given for that language or the language's default line.
 * Further tests make malformed or missing scripts files fail with status 1 and no track. Bad
 * command lines for either command must fail with status 2 before any file or folder is created.
 */
#include <gtest/gtest.h>

#include <set>

#include "DubLanguages.h"
#include "EngineTestSupport.h"
#include "engine/bridge/FakeEngine.h"

namespace lumaquill {
namespace {

using namespace lumaquill::testing;
namespace fs = std::filesystem;

// Only names are kept, in a set, so comparisons ignore the order in which the directory is listed.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(DubProgram, SpeaksEachScriptIntoItsOwnTrack) {
    TemporaryDirectory dir;
    const nlohmann::json scripts = {
        {"es", "Ahora abre el panel de ajustes y elige un espacio de trabajo para tu equipo."},
        {"fr", "Cliquez sur publier."},
        {"de", "Jetzt die Einstellungen öffnen, einen Arbeitsbereich wählen und dann veröffentlichen."},
    };
    writeFile(dir / "scripts.json", scripts.dump(2));
    const EngineRun run = runEngine({"dub", "--langs", "es,fr,de", "--out-dir", (dir / "dubs").string(),
                                     "--json", "--script-json", (dir / "scripts.json").string()});
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    ASSERT_TRUE(run.answer["tracks"].is_array()) << run.standardOutput;
    ASSERT_EQ(run.answer["tracks"].size(), 3u);

    std::map<std::string, double> durations;
    const char* order[] = {"es", "fr", "de"};
    // Tracks come back in --langs order, so index i lines up with order[i].
    for (std::size_t i = 0; i < 3; ++i) {
        const nlohmann::json& track = run.answer["tracks"][i];
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(track["lang"], order[i]);
        EXPECT_EQ(track["text"], scripts[order[i]]);
        EXPECT_GT(track["rtfx"].get<double>(), 0.0);
        const fs::path wav = track["wav"].get<std::string>();
        // Each track is dub-<code>.wav directly under the --out-dir folder.
        EXPECT_EQ(wav, dir / "dubs" / (std::string("dub-") + order[i] + ".wav"));
        // The reported length is the file's, and the file holds the speech, not a fixed clip.
        const ProbedAudio probed = probeAudio(wav);
        EXPECT_EQ(probed.sampleRate, 48000);
        EXPECT_NEAR(probed.durationSeconds, track["duration_s"].get<double>(), 0.01);
        durations[order[i]] = probed.durationSeconds;
    }
    EXPECT_GT(durations["fr"], 0.5);
    // The French script is far shorter than the Spanish and German ones, so both of those must
    // come out over twice as long; a fixed-length clip would fail here.
    EXPECT_GT(durations["es"], 2.0 * durations["fr"]);
    EXPECT_GT(durations["de"], 2.0 * durations["fr"]);
    // No other file, such as a copy of the scripts, may be left in the folder.
    EXPECT_EQ(filesIn(dir / "dubs"), (std::set<std::string>{"dub-de.wav", "dub-es.wav", "dub-fr.wav"}));
}

TEST(DubProgram, EveryLanguageHasAVoiceAndADefaultLine) {
    TemporaryDirectory dir;
    std::string all;
    // Joins every voice code in dubVoices order with commas and no leading comma.
    for (const auto& voice : engine::dubVoices()) all += (all.empty() ? "" : ",") + voice.code;
    // No --script-json is passed, so every track must speak its language's default line.
    const EngineRun run = runEngine({"dub", "--langs", all, "--out-dir", dir.path().string(), "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput;
    // The count of nine is fixed here and must follow the number of entries dubVoices returns.
    ASSERT_EQ(run.answer["tracks"].size(), 9u) << run.standardOutput;
    for (std::size_t i = 0; i < 9; ++i) {
        const nlohmann::json& track = run.answer["tracks"][i];
        SCOPED_TRACE(engine::dubVoices()[i].code);
        EXPECT_EQ(track["lang"], engine::dubVoices()[i].code);
        EXPECT_EQ(track["text"], engine::dubVoices()[i].defaultLine);
        EXPECT_GT(track["duration_s"].get<double>(), 0.5);
        // Larger than a 44-byte WAV header plus 48000 bytes, so each file holds real audio rather
        // than a stub.
        EXPECT_GT(fs::file_size(track["wav"].get<std::string>()), 44u + 48000u);
    }
}

TEST(DubProgram, MalformedScriptsFileFailsWithoutLeavingTracks) {
    TemporaryDirectory dir;
    const struct {
        const char* name;
        std::string content;
        const char* message;
    } cases[] = {
        {"not JSON", "{\"es\": \"hola\"", "Malformed scripts file "},
        {"not an object", "[\"hola\"]", "Malformed scripts file "},
        {"a script that is not text", "{\"es\": \"hola\", \"fr\": 3}", "Malformed scripts file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "scripts.json", c.content);
        const EngineRun run = runEngine({"dub", "--langs", "en,es", "--out-dir", (dir / "dubs").string(),
                                         "--json", "--script-json", (dir / "scripts.json").string()});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.answer.value("ok", true), false);
        // The error must start with the expected text followed directly by the scripts file's
        // path.
        EXPECT_EQ(run.answer.value("error", "").rfind(c.message + (dir / "scripts.json").string(), 0), 0u)
            << run.answer.value("error", "");
        // A bad scripts file stops the run before the first track, en, is written.
        EXPECT_FALSE(fs::exists(dir / "dubs" / "dub-en.wav"));
    }
    // A scripts file that does not exist gets its own exact message rather than the malformed one.
    const EngineRun missing = runEngine({"dub", "--langs", "en", "--out-dir", dir.path().string(), "--json",
                                         "--script-json", (dir / "absent.json").string()});
    EXPECT_EQ(missing.answer.value("error", ""), "Scripts file not found: " + (dir / "absent.json").string());
}

// Command lines the program refuses (exit status 2), before doing any work.
TEST(EngineCommandLineRefusals, ClearMessageAndNoOutput) {
    TemporaryDirectory dir;
    const std::string out = (dir / "out.wav").string();
    const std::string folder = (dir / "dubs").string();
    // Cases cover a missing command, unknown commands and options, and --min-silence-ms values
    // that are negative, too large or not whole. They also cover missing required arguments, an
    // option left without its value, and language codes that are unknown, empty between two
    // commas, or upper-case.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "No command given"},
        {{"translate", "--json"}, "Unknown command \"translate\""},
        {{"clean-audio", "in.wav", "--out", out, "--denoise", "--json"},
         "Unknown option \"--denoise\" for clean-audio"},
        {{"clean-audio", "in.wav", "--out", out, "--min-silence-ms", "-300", "--json"},
         "--min-silence-ms must be"},
        {{"clean-audio", "in.wav", "--out", out, "--min-silence-ms", "99999999999", "--json"},
         "--min-silence-ms must be"},
        {{"clean-audio", "in.wav", "--out", out, "--min-silence-ms", "4.5", "--json"},
         "--min-silence-ms must be"},
        {{"clean-audio", "--out", out, "--json"}, "clean-audio needs an input file"},
        {{"clean-audio", "in.wav", "--json"}, "clean-audio needs --out WAV"},
        {{"clean-audio", "in.wav", "--out"}, "--out needs a value"},
        {{"dub", "--langs", "es,xx", "--out-dir", folder, "--json"}, "Unknown language code \"xx\""},
        {{"dub", "--langs", "es,,fr", "--out-dir", folder, "--json"}, "Unknown language code \"\""},
        {{"dub", "--langs", "ES", "--out-dir", folder, "--json"}, "Unknown language code \"ES\""},
        {{"dub", "--langs", "es", "--json"}, "dub needs --out-dir DIR"},
        {{"dub", "--out-dir", folder, "--json"}, "dub needs --langs"},
        {{"dub", "--langs", "es", "--out-dir", folder, "--voice", "x", "--json"},
         "Unknown option \"--voice\" for dub"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.arguments) line += a + " ";
        SCOPED_TRACE(line);
        const EngineRun run = runEngine(c.arguments);
        // Status 2 marks a refused command line, apart from status 1 for a run that fails on its
        // inputs.
        EXPECT_EQ(run.exitStatus, 2);
        ASSERT_TRUE(run.answer.is_object()) << run.standardOutput;
        EXPECT_EQ(run.answer.value("ok", true), false);
        // A substring check, since the message may carry more text around the expected part.
        EXPECT_NE(run.answer.value("error", "").find(c.message), std::string::npos)
            << run.answer.value("error", "");
    }
    // No case may have created the output file, the dubs folder or anything else.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace lumaquill
