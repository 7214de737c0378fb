/*
 * Drives the studio's engine-backed actions (audio cleaning, transcription and dubbing) against a
 * shell script that the fixture installs as the engine. The tests then check the status line,
 * captions, cuts, dub cards and proof figures, and the argument lines the script logged. Each test
 * writes the script's reply with engineAnswers or dubEngineAnswers before starting an action. The
 * action runs in the background, and waitForEngine polls isProcessingAI until it clears. The tests
 * also check that an action started while another runs is dropped, and that a failure changes
 * nothing but the status.
 */
#include <QSignalSpy>
#include <nlohmann/json.hpp>

#include "studio/StudioCommandFixture.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
using lumaquill::testing::shellQuoted;
namespace fs = std::filesystem;

class StudioEngineActionsTest : public StudioCommandTest {
protected:
    // Uses the fixture's default 120 s limit; false means the studio still reports itself busy.
    bool waitForEngine() {
        return waitUntil([&] { return !studio->isProcessingAI(); });
    }

    // The engine answers with `answer` (a JSON object) on standard output; "transcribe" answers with
    // `transcript` after a progress line.
    void engineAnswers(const std::string& answer, const std::string& transcript = kTranscript) {
        // The script's first argument names the command. For "transcribe" it writes "progress 0.5"
        // to standard error, which the studio shows as "Transcribing… 50%", and then prints the
        // transcript. The quoted heredoc delimiter keeps the shell from expanding `$` or
        // backslashes inside the JSON.
        useEngine("if [ \"$1\" = transcribe ]; then printf 'progress 0.5\\n' >&2\ncat <<'ANSWER'\n" +
                  transcript + "\nANSWER\nexit 0; fi\ncat <<'ANSWER'\n" + answer + "\nANSWER");
    }

    // The engine answers a dub run with `answer`, keeping a copy of the scripts file it was handed.
    void dubEngineAnswers(const std::string& answer) {
        // The positions follow the dub command line checked below: dub(1) --langs(2) ja(3)
        // --out-dir(4) folder(5) --json(6) --script-json(7) file(8). The script copies file 8 out
        // so the test can read what the studio handed over.
        useEngine("if [ \"$7\" = --script-json ]; then cp \"$8\" " + shellQuoted(seenScripts.string()) +
                  "; fi\ncat <<'ANSWER'\n" + answer + "\nANSWER");
    }
    nlohmann::json seenScriptsJson() const {
        // Parsing without exceptions turns a missing or broken copy into a discarded value, which
        // fails the comparison instead of throwing.
        return nlohmann::json::parse(testing::readText(seenScripts), nullptr, false);
    }
    fs::path seenScripts = dir / "seen-scripts.json";

    // The same two segments as `transcribed` below; the studio is expected to turn them into the
    // English caption track.
    static constexpr const char* kTranscript = R"({"ok": true, "duration_s": 3, "segments": [
        {"start": 0.4, "end": 1.2, "text": "Open the panel"}, {"start": 1.8, "end": 2.6, "text": "Then save"}],
        "words": []})";
    const std::vector<CaptionSegment> transcribed = {{0.4, 1.2, "Open the panel"}, {1.8, 2.6, "Then save"}};
};

// With no source video the action is refused before any run. Waiting for the pool makes sure no
// background run could still reach the log.
TEST_F(StudioEngineActionsTest, CleaningNeedsAMovie) {
    useEngine("echo '{}'");
    studio->runLocalAudioClean();
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Import or record a video first"));
    EXPECT_FALSE(studio->isProcessingAI());
    WorkerPool::shared().waitUntilIdle();
    EXPECT_TRUE(engineRuns().empty());
}

// The tone is written first so the file the engine reports exists and the studio can read new
// waveform peaks from it.
TEST_F(StudioEngineActionsTest, CleaningAppliesTheEnginesResult) {
    const fs::path cleaned = dir / "cleaned by engine.wav";
    writeTone(cleaned, 440, 1.0);
    // The single reported cut of 1.0–1.5 s gives fillerSecondsRemoved 0.5 after the rebuild, not
    // the reported removed_s of 4.26.
    engineAnswers(R"({"output": ")" + cleaned.string() + R"(", "snr_gain_db": 38.6, "removed_s": 4.26,
        "parakeet_rtfx": 91.5, "cuts": [{"start": 1.0, "end": 1.5, "reason": "filler", "token": "um"}]})");
    studio->setSourceVideoURL(StudioMedia::shared().clip());
    // Both switches start off so the test can see a successful clean turn them back on.
    studio->setAutoCutFillers(false);
    studio->setDeepFilterEnabled(false);
    const std::vector<float> demoPeaks = studio->waveformPeaks();

    studio->runLocalAudioClean();
    EXPECT_TRUE(studio->isProcessingAI());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Cleaning audio locally…"));
    // The log below holds exactly two runs, clean and transcribe, which proves that neither extra
    // call reached the engine.
    studio->runLocalAudioClean();      // ignored while the first runs
    studio->generateLocalDubs(false);  // so is a dub run
    ASSERT_TRUE(waitForEngine());

    // A gain of 38.6 shows as "+38.6 dB", removed_s 4.26 rounds to "−4.3 s", and the two
    // transcript segments count as 2 captions.
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("+38.6 dB · −4.3 s cut · 2 captions"));
    EXPECT_EQ(studio->captions(), (CaptionTracks{{"en", transcribed}}));
    EXPECT_EQ(studio->cleanedAudioURL(), cleaned);
    ASSERT_EQ(studio->fillerCuts().size(), 1u);
    EXPECT_EQ(studio->fillerCuts()[0].token, "um");
    EXPECT_EQ(studio->waveformPeaks().size(), 96u);
    EXPECT_NE(studio->waveformPeaks(), demoPeaks);
    EXPECT_TRUE(studio->autoCutFillers());
    EXPECT_TRUE(studio->deepFilterEnabled());
    EXPECT_EQ(studio->proof().snrGainDB, 38.6);
    EXPECT_EQ(studio->proof().parakeetRTFx, 91.5);
    EXPECT_DOUBLE_EQ(studio->proof().fillerSecondsRemoved, 0.5);  // the rebuild counted the new cut

    const auto runs = engineRuns();
    ASSERT_EQ(runs.size(), 2u);
    // The cleaned file's name carries a number, so the pattern accepts any digits; the minimum
    // silence passed is 420 ms.
    const std::regex expected("clean-audio " + StudioMedia::shared().clip().string() + " --out " +
                              workingFolder().string() + "/cleaned-[0-9]+\\.wav --min-silence-ms 420 --json");
    EXPECT_TRUE(std::regex_match(runs[0], expected)) << runs[0];
    // The captions come from the cleaned voice the engine reported.
    EXPECT_EQ(runs[1], "transcribe " + cleaned.string() + " --lang en --progress --json");
}

// An empty cut list keeps the cuts that were already there. With no "output" key there is no new
// file to take peaks from.
TEST_F(StudioEngineActionsTest, CleaningWithoutCutsKeepsTheOldCutsButSwitchesBothOn) {
    engineAnswers(R"({"snr_gain_db": 12, "removed_s": 0, "cuts": []})");
    studio->setSourceVideoURL(StudioMedia::shared().clip());
    studio->setAutoCutFillers(false);
    studio->setDeepFilterEnabled(false);
    const auto cuts = studio->fillerCuts();
    const auto peaks = studio->waveformPeaks();
    ASSERT_FALSE(cuts.empty());

    studio->runLocalAudioClean();
    ASSERT_TRUE(waitForEngine());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("+12.0 dB · −0.0 s cut · 2 captions"));
    EXPECT_EQ(studio->fillerCuts(), cuts);
    EXPECT_EQ(studio->waveformPeaks(), peaks);  // the engine's file does not exist: no peaks
    EXPECT_TRUE(studio->autoCutFillers());
    EXPECT_TRUE(studio->deepFilterEnabled());
}

// Both scripts exit non-zero. The first puts its message in the JSON "error" field, the second on
// standard error, and each message must become the status.
TEST_F(StudioEngineActionsTest, FailuresShowTheEnginesMessageAndChangeNothingElse) {
    const struct {
        const char* name;
        std::string body;
        QString status;
    } cases[] = {
        {"answer with an error", "echo '{\"error\": \"Voice model missing\"}'; exit 3",
         "Voice model missing"},
        {"message on standard error", "echo 'GPU lost' >&2; exit 1", "GPU lost"},
    };
    studio->setSourceVideoURL(StudioMedia::shared().clip());
    studio->setDeepFilterEnabled(false);
    // An English script makes the dub run reach the engine instead of being refused for having no
    // script.
    studio->edit(edits::SetCaptionScript{"en", {{0.5, 1.5, "Now click Publish."}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useEngine(c.body);
        const auto cuts = studio->fillerCuts();
        const auto peaks = studio->waveformPeaks();
        const auto languages = studio->dubLanguages();
        const auto proof = studio->proof();

        studio->runLocalAudioClean();
        ASSERT_TRUE(waitForEngine());
        EXPECT_EQ(studio->statusLabel(), c.status);
        // The dub run of all languages fails with the same engine message.
        studio->generateLocalDubs(true);
        ASSERT_TRUE(waitForEngine());
        EXPECT_EQ(studio->statusLabel(), c.status);

        EXPECT_EQ(studio->cleanedAudioURL(), std::nullopt);
        EXPECT_TRUE(studio->dubbedAudioURLs().empty());
        EXPECT_EQ(studio->fillerCuts(), cuts);
        EXPECT_EQ(studio->waveformPeaks(), peaks);
        EXPECT_EQ(studio->dubLanguages(), languages);
        EXPECT_EQ(studio->proof(), proof);
        // A failed clean does not switch noise filtering back on, unlike a successful one.
        EXPECT_FALSE(studio->deepFilterEnabled());
    }
}

// The transcript reports ok false. The status keeps the cleaning figures and appends the error
// after "No captions: "; a negative gain shows its own minus sign with no plus.
TEST_F(StudioEngineActionsTest, TranscriptionFailureKeepsTheCleanUpAndSaysWhy) {
    engineAnswers(R"({"snr_gain_db": -0.4, "removed_s": 1.3, "cuts": []})",
                  R"({"ok": false, "error": "transcribe recognises only en (English), not \"xx\""})");
    studio->setSourceVideoURL(StudioMedia::shared().clip());
    studio->edit(edits::SetCaptionScript{"en", transcribed});
    studio->runLocalAudioClean();
    ASSERT_TRUE(waitForEngine());
    EXPECT_EQ(studio->statusLabel(),
              QStringLiteral(
                  "−0.4 dB · −1.3 s cut · No captions: transcribe recognises only en (English), not \"xx\""));
    EXPECT_TRUE(studio->cleanedAudioURL().has_value());
    EXPECT_EQ(studio->captions(), (CaptionTracks{{"en", transcribed}}));  // the old captions stay
}

// The first run has no cleaned audio, so it transcribes the source clip. After setCleanedAudioURL,
// the second run passes that path even though this test never writes the file.
TEST_F(StudioEngineActionsTest, TranscribingAloneUsesTheCleanedVoiceAndReportsProgress) {
    engineAnswers("{}");
    studio->setSourceVideoURL(StudioMedia::shared().clip());
    studio->transcribeVoice();
    EXPECT_TRUE(studio->isProcessingAI());
    QStringList statuses;
    // Connected after the action starts; the progress line arrives later from the background run,
    // so it is still caught.
    QObject::connect(studio.get(), &StudioViewModel::statusLabelChanged,
                     [&] { statuses << studio->statusLabel(); });
    ASSERT_TRUE(waitForEngine());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Transcribed · 2 captions"));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Transcribing… 50%"))) << statuses.join(" | ").toStdString();
    EXPECT_EQ(studio->captions(), (CaptionTracks{{"en", transcribed}}));

    const fs::path cleaned = dir / "voice.wav";
    studio->setCleanedAudioURL(cleaned);
    studio->transcribeVoice();
    ASSERT_TRUE(waitForEngine());
    const auto runs = engineRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0],
              "transcribe " + StudioMedia::shared().clip().string() + " --lang en --progress --json");
    EXPECT_EQ(runs[1], "transcribe " + cleaned.string() + " --lang en --progress --json");
}

TEST_F(StudioEngineActionsTest, DubOfTheActiveLanguage) {
    const fs::path ja = dir / "ja.wav";
    // The engine also returns "xx", which has no card; its track is still kept among the dubbed
    // URLs.
    dubEngineAnswers(R"({"tracks": [{"lang": "ja", "wav": ")" + ja.string() + R"(", "duration_s": 9.26},
        {"lang": "xx", "wav": "/dubs/xx.wav", "duration_s": 2}]})");
    studio->setActiveLanguageID(QStringLiteral("ja"));
    studio->edit(
        edits::SetCaptionScript{"ja", {{2.0, 3.0, "次に公開"}, {0.5, 1.5, "設定を開く"}, {3.0, 3.5, " "}}});
    auto languages = studio->dubLanguages();
    // Card 1 is the Japanese card, the only one expected to change. Queuing it lets the test see
    // it become ready.
    languages[1].status = DubStatus::queued;
    studio->setDubLanguages(languages);
    studio->rebuildTimeline();
    const auto readyBefore = studio->proof().dubLanguagesReady;

    studio->generateLocalDubs(false);
    EXPECT_TRUE(studio->isProcessingAI());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Synthesizing JA dub…"));
    ASSERT_TRUE(waitForEngine());

    EXPECT_EQ(studio->statusLabel(), QStringLiteral("JA Dub Ready"));
    const std::map<QString, fs::path> tracks{{"ja", ja}, {"xx", "/dubs/xx.wav"}};
    EXPECT_EQ(studio->dubbedAudioURLs(), tracks);  // the unknown language is kept too
    languages[1].status = DubStatus::ready;
    // A duration of 9.26 s shows as "9.3s" on the card.
    languages[1].engine = "9.3s · Qwen3-TTS";
    EXPECT_EQ(studio->dubLanguages(), languages);  // only the Japanese card changed
    EXPECT_EQ(studio->proof().dubLanguagesReady, readyBefore + 1);
    const auto runs = engineRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(
        runs[0].rfind(
            "dub --langs ja --out-dir " + (workingFolder() / "dubs").string() + " --json --script-json ", 0),
        0u)
        << runs[0];
    // Each segment is spoken at its start, on a track as long as the recording.
    const std::string length = QString::number(studio->duration(), 'f', 3).toStdString();
    // The duration is the studio's length with three decimals, for example 0.500 for half a
    // second.
    EXPECT_NE(runs[0].find(" --duration " + length), std::string::npos) << runs[0];
    // The script is the language's caption segments in time order; blank ones are skipped.
    EXPECT_EQ(seenScriptsJson(), (nlohmann::json{{"ja",
                                                  {{{"start", 0.5}, {"end", 1.5}, {"text", "設定を開く"}},
                                                   {{"start", 2.0}, {"end", 3.0}, {"text", "次に公開"}}}}}));
}

// Spanish has no script, so the dub is refused before any run and the status names the language.
TEST_F(StudioEngineActionsTest, ALanguageWithoutAScriptIsNotDubbed) {
    dubEngineAnswers(R"({"tracks": []})");
    studio->setActiveLanguageID(QStringLiteral("es"));
    const auto languages = studio->dubLanguages();
    studio->generateLocalDubs(false);
    EXPECT_FALSE(studio->isProcessingAI());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("No script for Spanish yet"));
    EXPECT_EQ(studio->dubLanguages(), languages);
    WorkerPool::shared().waitUntilIdle();
    EXPECT_TRUE(engineRuns().empty());
}

// Passing true asks for every language, but only English and German have scripts, so 2 dubs start.
// The engine returns only German, giving 1/9 ready, and the languages without a script are listed
// in card order.
TEST_F(StudioEngineActionsTest, DubsOfAllNineLanguages) {
    dubEngineAnswers(R"({"tracks": [{"lang": "de", "wav": "/dubs/de.wav", "duration_s": 8.04}]})");
    studio->edit(edits::SetCaptionScript{"en", {{0.5, 1.5, "Now click Publish."}}});
    studio->edit(edits::SetCaptionScript{"de", {{0.5, 1.5, "Jetzt auf Veröffentlichen klicken."}}});
    studio->generateLocalDubs(true);
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Synthesizing 2 local dubs…"));
    ASSERT_TRUE(waitForEngine());
    EXPECT_EQ(studio->statusLabel(),
              QStringLiteral("1/9 Dubs Ready · No script for Japanese, Chinese, Korean, French, Spanish, "
                             "Portuguese, Italian yet"));
    // Card 4 is the German card; 8.04 s shows as "8.0s".
    EXPECT_EQ(studio->dubLanguages()[4].engine, "8.0s · Qwen3-TTS");
    ASSERT_EQ(engineRuns().size(), 1u);
    // The languages are passed in card order: English first, then German.
    EXPECT_EQ(engineRuns()[0].rfind("dub --langs en,de --out-dir ", 0), 0u);
    EXPECT_EQ(seenScriptsJson(),
              (nlohmann::json{
                  {"en", {{{"start", 0.5}, {"end", 1.5}, {"text", "Now click Publish."}}}},
                  {"de", {{{"start", 0.5}, {"end", 1.5}, {"text", "Jetzt auf Veröffentlichen klicken."}}}}}));
}

}  // namespace
}  // namespace lumaquill
