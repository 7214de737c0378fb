/*
 * Runs the dubbing calls of LocalEngineBridge against a shell script that stands in for the
 * engine, found through the LUMAQUILL_CLI variable the fixture sets. Each test writes the script's
 * answer with useEngine, calls the bridge, then reads back the argument lines the script recorded
 * and the copy it made of the scripts file. The cases pin down the command line, the temporary
 * scripts file that lives only as long as the run, how the JSON answer becomes DubTrackOutput
 * values, and which inputs are refused before any process starts.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <regex>

#include "FakeEngine.h"
#include "engine/bridge/LocalEngineBridge.h"

namespace lumaquill {
namespace {

using namespace lumaquill::testing;
namespace fs = std::filesystem;

using Scripts = std::optional<std::map<std::string, std::string>>;

// An engine script found through LUMAQUILL_CLI. It records its arguments, copies the scripts file
// it is handed (argument 8) and notes whether that file existed while it ran, then prints `answer`.
class Dub : public ::testing::Test {
protected:
    // Rewrites the whole script, so each call replaces the previous answer. The copy to
    // seenScripts happens only when the seventh argument is --script-json, which lets tests see
    // what the scripts file held while the engine was still running. The quoted heredoc keeps the
    // answer free of shell expansion, and `more` runs after the answer is printed, for an exit
    // status or a self-kill.
    void useEngine(const std::string& answer, const std::string& more = "") {
        writeScript(engine, recordArguments(argsFile) +
                                "\nif [ \"$7\" = --script-json ] && [ -f \"$8\" ]; then cp \"$8\" " +
                                shellQuoted(seenScripts.string()) + "; fi\ncat <<'ANSWER'\n" + answer +
                                "\nANSWER\n" + more);
    }

    // Goes through the asynchronous entry point and waits with awaitResult, so a hung engine fails
    // the test after two minutes instead of stalling it; an exception thrown by the call or stored
    // in the future reaches the caller.
    std::vector<DubTrackOutput> dub(const std::vector<std::string>& langs, const fs::path& outDir,
                                    const Scripts& scripts = std::nullopt) {
        auto future = LocalEngineBridge::synthesizeDubsLocalAsync(langs, outDir, scripts);
        return awaitResult(future);
    }

    // Lists the entries directly inside the folder. directory_iterator throws when the folder is
    // missing, so an empty result also shows that the bridge created the folder and then removed
    // its scripts file.
    std::vector<fs::path> leftovers(const fs::path& folder) const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
        return files;
    }

    TemporaryDirectory dir;
    fs::path engine = dir / "engine";
    fs::path argsFile = dir / "args";
    fs::path seenScripts = dir / "seen-scripts.json";
    // Declared after engine, so it is built from an initialised path; the previous value of the
    // variable comes back when the fixture is destroyed.
    ScopedEnvironment variable{"LUMAQUILL_CLI", engine.string()};
};

TEST_F(Dub, CommandLineAndScriptsFile) {
    // The space in "run 1" checks that the folder reaches the engine as a single argument.
    const fs::path outDir = dir / "dubs/run 1";
    const struct {
        const char* name;
        std::vector<std::string> langs;
        Scripts scripts;
    } cases[] = {
        {"no scripts", {"es", "fr", "de"}, std::nullopt},
        {"empty scripts write no file", {"ja"}, std::map<std::string, std::string>{}},
        {"one script", {"ja"}, std::map<std::string, std::string>{{"ja", "次に公開をクリックします"}}},
        {"several scripts",
         {"de", "fr"},
         std::map<std::string, std::string>{{"de", "jetzt auf \"Veröffentlichen\" klicken"},
                                            {"fr", "cliquez\nici"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so a case without scripts cannot pass on a copy left behind by the
        // case before it.
        useEngine(R"({"tracks": []})");
        fs::remove(seenScripts);
        dub(c.langs, outDir, c.scripts);

        std::string joined;
        // Languages are joined with commas and no spaces, so {"es", "fr", "de"} gives "es,fr,de".
        for (const auto& code : c.langs) joined += (joined.empty() ? "" : ",") + code;
        std::vector<std::string> expected = {"dub",       "--langs",       joined,
                                             "--out-dir", outDir.string(), "--json"};
        const auto arguments = readLines(argsFile);
        // An empty map counts as no map: neither --script-json nor a file is expected.
        const bool withScripts = c.scripts && !c.scripts->empty();
        if (withScripts) {
            // The six base arguments, then --script-json and the file's path.
            ASSERT_EQ(arguments.size(), 8u);
            EXPECT_EQ(arguments[6], "--script-json");
            const fs::path scriptsPath = arguments[7];
            EXPECT_EQ(scriptsPath.parent_path(), outDir);
            // The name is scripts- plus eight uppercase hex digits and cannot be predicted, which
            // is why the recorded tail is copied into expected rather than built here.
            EXPECT_TRUE(
                std::regex_match(scriptsPath.filename().string(), std::regex("scripts-[0-9A-F]{8}\\.json")))
                << scriptsPath;
            expected.insert(expected.end(), arguments.begin() + 6, arguments.end());

            // It existed while the engine ran, held the scripts as pretty-printed JSON, and is gone.
            ASSERT_TRUE(fs::exists(seenScripts));
            const std::string text = readText(seenScripts);
            // A newline in the text means the JSON was pretty-printed rather than dumped on one
            // line.
            EXPECT_NE(text.find('\n'), std::string::npos);
            const Json written = Json::parse(text);
            EXPECT_EQ(written.size(), c.scripts->size());
            // Each script must come back unchanged, including the embedded quotes in the German
            // text and the newline in the French one.
            for (const auto& [lang, script] : *c.scripts) EXPECT_EQ(written.at(lang), script);
            // Checked after the run has finished: the bridge deletes the file once the engine is
            // done.
            EXPECT_FALSE(fs::exists(scriptsPath));
        } else {
            EXPECT_FALSE(fs::exists(seenScripts));
        }
        EXPECT_EQ(arguments, expected);
        EXPECT_TRUE(leftovers(outDir).empty());
    }
}

TEST_F(Dub, TimedScriptsGoAsLinesWithTheTracksLength) {
    const fs::path outDir = dir / "timed";
    // durationSeconds comes from the answer's duration_s; the 12.5 passed to the call goes to the
    // engine separately as --duration.
    useEngine(R"({"tracks": [{"lang": "es", "wav": "dub-es.wav", "duration_s": 12.5}]})");
    const CaptionTracks scripts = {{"es", {{0.5, 1.25, "Abre el panel"}, {2.0, 3.0, "Pulsa \"Publicar\""}}}};
    const auto tracks = LocalEngineBridge::synthesizeTimedDubsLocal({"es"}, outDir, scripts, 12.5);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].durationSeconds, 12.5);

    const auto arguments = readLines(argsFile);
    // Ten arguments: the six base ones, --script-json and its path, then --duration and the
    // length.
    ASSERT_EQ(arguments.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.begin() + 7),
              (std::vector<std::string>{"dub", "--langs", "es", "--out-dir", outDir.string(), "--json",
                                        "--script-json"}));
    EXPECT_EQ(arguments[8], "--duration");
    // The length is written with three decimals, so 12.5 becomes "12.500".
    EXPECT_EQ(arguments[9], "12.500");
    // Timed scripts are written as arrays of objects with start, end and text rather than as plain
    // strings.
    EXPECT_EQ(Json::parse(readText(seenScripts)),
              Json::parse(R"({"es": [{"start": 0.5, "end": 1.25, "text": "Abre el panel"},
                                     {"start": 2.0, "end": 3.0, "text": "Pulsa \"Publicar\""}]})"));
    EXPECT_FALSE(fs::exists(arguments[7]));

    // A track needs a length; nothing runs without one.
    fs::remove(argsFile);
    // Zero, negative and infinite lengths each throw invalid_argument from the synchronous call,
    // so argsFile, removed just before, must still be absent afterwards.
    for (const double length : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(LocalEngineBridge::synthesizeTimedDubsLocal({"es"}, outDir, scripts, length),
                     std::invalid_argument);
    }
    EXPECT_FALSE(fs::exists(argsFile));
}

TEST_F(Dub, ScriptsFileIsRemovedWhateverTheOutcome) {
    const fs::path outDir = dir / "dubs";
    const std::map<std::string, std::string> scripts = {{"es", "ahora haz clic en publicar"}};
    const struct {
        const char* name;
        std::string answer;
        std::string more;
        std::string message;
    } cases[] = {
        {"engine fails", R"({"ok": false, "error": "voice model missing"})", "exit 1", "voice model missing"},
        {"engine is killed", "", "kill -9 $$", "CLI exited with status 137"},
        {"answer without tracks", R"({"ok": true})", "",
         "Engine returned unexpected payload: Missing 'tracks' array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // exit 1 gives a failing status with an error string; kill -9 $$ makes the shell kill
        // itself, which is reported as status 137 (128 plus signal 9); the third answer exits
        // cleanly but has no tracks.
        useEngine(c.answer, c.more);
        fs::remove(seenScripts);
        try {
            dub({"es"}, outDir, scripts);
            ADD_FAILURE() << "expected a failure";
        } catch (const LocalEngineError& error) {
            // The engine's error string wins when present; otherwise the status is reported, and a
            // clean run without tracks is refused as invalidOutput.
            EXPECT_EQ(error.description(), c.message);
        }
        // The file existed while the engine ran, yet nothing is left in outDir whichever way the
        // run ended.
        EXPECT_TRUE(fs::exists(seenScripts));
        EXPECT_TRUE(leftovers(outDir).empty());
    }
}

TEST_F(Dub, ReadingTheAnswer) {
    const fs::path outDir = dir / "dubs";
    const struct {
        const char* name;
        std::string answer;
        std::vector<DubTrackOutput> tracks;  // empty with `missing` set: the answer is refused
        bool missing = false;
    } cases[] = {
        {"full track",
         R"({"tracks": [{"lang": "es", "wav": "/out/es.wav", "duration_s": 12.5, "rtfx": 3, "text": "hola"}]})",
         {{"es", "/out/es.wav", 12.5, 3.0, "hola"}}},
        {"lang and wav only take the defaults",
         R"({"tracks": [{"lang": "fr", "wav": "/out/fr.wav"}]})",
         {{"fr", "/out/fr.wav", 0.0, 1.0, ""}}},
        {"mistyped optional members take the defaults",
         R"({"tracks": [{"lang": "de", "wav": "/o/de.wav", "duration_s": "9", "rtfx": null, "text": 4}]})",
         {{"de", "/o/de.wav", 0.0, 1.0, ""}}},
        {"tracks without lang or wav are skipped",
         R"({"tracks": [{"lang": "es"}, {"wav": "/o/x.wav"}, {"lang": 5, "wav": "/o/y.wav"},
                        {"lang": "it", "wav": "/o/it.wav"}, {"lang": "pt", "wav": ""}]})",
         {{"it", "/o/it.wav", 0.0, 1.0, ""}}},
        {"unrequested languages are returned, in answer order",
         R"({"tracks": [{"lang": "ko", "wav": "/o/ko.wav"}, {"lang": "es", "wav": "/o/es.wav"}]})",
         {{"ko", "/o/ko.wav", 0.0, 1.0, ""}, {"es", "/o/es.wav", 0.0, 1.0, ""}}},
        {"relative wav is read from the working directory",
         R"({"tracks": [{"lang": "es", "wav": "es.wav"}]})",
         {{"es", fs::current_path() / "es.wav", 0.0, 1.0, ""}}},
        {"empty tracks", R"({"tracks": []})", {}},
        {"no tracks", R"({"ok": true})", {}, true},
        {"tracks holding a string", R"({"tracks": "es.wav"})", {}, true},
        {"tracks with a non-object element",
         R"({"tracks": [{"lang": "es", "wav": "/o/es.wav"}, 3]})",
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useEngine(c.answer);
        // Every refused answer gives the same invalidOutput error, whether tracks is absent, is
        // not an array, or holds a non-object element.
        if (c.missing) {
            try {
                dub({"es"}, outDir);
                ADD_FAILURE() << "expected a failure";
            } catch (const LocalEngineError& error) {
                EXPECT_EQ(error, LocalEngineError::invalidOutput("Missing 'tracks' array"));
                EXPECT_EQ(error.description(), "Engine returned unexpected payload: Missing 'tracks' array");
            }
        } else {
            // The requested languages do not filter anything: tracks come back in answer order.
            // Missing or mistyped duration_s and rtfx default to 0.0 and 1.0, and text to empty. A
            // relative wav is resolved against the working directory. Tracks without a string lang
            // or a non-empty wav are dropped.
            EXPECT_EQ(dub({"es", "fr"}, outDir), c.tracks);
        }
    }
}

TEST_F(Dub, RefusedBeforeTheEngineRuns) {
    useEngine(R"({"tracks": []})");
    // Codes that would change the command line: an extra language, an empty one, an option.
    for (const std::string code : {"es,fr", "", "--help", "e s"}) {
        SCOPED_TRACE(code);
        // The bad code follows a valid one, so each code is checked on its own rather than only
        // the first.
        EXPECT_THROW(dub({"de", code}, dir / "dubs"), std::invalid_argument);
    }
    // A script text that is not UTF-8 cannot be serialised: nothing is left behind.
    EXPECT_THROW(dub({"es"}, dir / "dubs", std::map<std::string, std::string>{{"es", "caf\xE9"}}),
                 nlohmann::json::type_error);
    // The folder must exist for this listing, and it must hold no scripts file from the failed
    // serialisation.
    EXPECT_TRUE(leftovers(dir / "dubs").empty());

    // The output folder cannot be made.
    writeFile(dir / "blocker", "");
    // A plain file named blocker stands where the folder should go, so creating it throws;
    // argsFile still being absent shows that none of the calls so far ran the engine.
    EXPECT_THROW(dub({"es"}, dir / "blocker/dubs"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(argsFile));

    // No engine.
    ScopedEnvironment empty("LUMAQUILL_CLI", "");
    // With the variable empty and HOME pointing at a folder that does not exist, locating the
    // engine fails with cliNotFound.
    ScopedEnvironment home("HOME", (dir / "home").string());
    try {
        dub({"es"}, dir / "never");
        ADD_FAILURE() << "expected a failure";
    } catch (const LocalEngineError& error) {
        EXPECT_EQ(error.kind(), LocalEngineError::Case::cliNotFound);
    }
    // The engine lookup fails before the output folder is made.
    EXPECT_FALSE(fs::exists(dir / "never"));
}

}  // namespace
}  // namespace lumaquill
