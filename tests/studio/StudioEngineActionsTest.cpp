#include <QSignalSpy>

#include "studio/StudioCommandFixture.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
using lumaquill::testing::shellQuoted;
namespace fs = std::filesystem;

class StudioEngineActionsTest : public StudioCommandTest {
protected:
    bool waitForEngine() {
        return waitUntil([&] { return !studio->isProcessingAI(); });
    }

    // The engine answers with `answer` (a JSON object) on standard output.
    void engineAnswers(const std::string& answer) { useEngine("cat <<'ANSWER'\n" + answer + "\nANSWER"); }
};

TEST_F(StudioEngineActionsTest, CleaningNeedsAMovie) {
    useEngine("echo '{}'");
    studio->runLocalAudioClean();
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Import or record a video first"));
    EXPECT_FALSE(studio->isProcessingAI());
    WorkerPool::shared().waitUntilIdle();
    EXPECT_TRUE(engineRuns().empty());
}

TEST_F(StudioEngineActionsTest, CleaningAppliesTheEnginesResult) {
    const fs::path cleaned = dir / "cleaned by engine.wav";
    writeTone(cleaned, 440, 1.0);
    engineAnswers(R"({"output": ")" + cleaned.string() + R"(", "snr_gain_db": 38.6, "removed_s": 4.26,
        "parakeet_rtfx": 91.5, "cuts": [{"start": 1.0, "end": 1.5, "reason": "filler", "token": "um"}]})");
    studio->setSourceVideoURL(StudioMedia::shared().clip());
    studio->setAutoCutFillers(false);
    studio->setDeepFilterEnabled(false);
    const std::vector<float> demoPeaks = studio->waveformPeaks();

    studio->runLocalAudioClean();
    EXPECT_TRUE(studio->isProcessingAI());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Cleaning audio locally…"));
    studio->runLocalAudioClean();      // ignored while the first runs
    studio->generateLocalDubs(false);  // so is a dub run
    ASSERT_TRUE(waitForEngine());

    EXPECT_EQ(studio->statusLabel(), QStringLiteral("+39dB · -4.3s cut"));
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
    ASSERT_EQ(runs.size(), 1u);
    const std::regex expected("clean-audio " + StudioMedia::shared().clip().string() + " --out " +
                              workingFolder().string() + "/cleaned-[0-9]+\\.wav --min-silence-ms 420 --json");
    EXPECT_TRUE(std::regex_match(runs[0], expected)) << runs[0];
}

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
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("+12dB · -0.0s cut"));
    EXPECT_EQ(studio->fillerCuts(), cuts);
    EXPECT_EQ(studio->waveformPeaks(), peaks);  // the engine's file does not exist: no peaks
    EXPECT_TRUE(studio->autoCutFillers());
    EXPECT_TRUE(studio->deepFilterEnabled());
}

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
        studio->generateLocalDubs(true);
        ASSERT_TRUE(waitForEngine());
        EXPECT_EQ(studio->statusLabel(), c.status);

        EXPECT_EQ(studio->cleanedAudioURL(), std::nullopt);
        EXPECT_TRUE(studio->dubbedAudioURLs().empty());
        EXPECT_EQ(studio->fillerCuts(), cuts);
        EXPECT_EQ(studio->waveformPeaks(), peaks);
        EXPECT_EQ(studio->dubLanguages(), languages);
        EXPECT_EQ(studio->proof(), proof);
        EXPECT_FALSE(studio->deepFilterEnabled());
    }
}

TEST_F(StudioEngineActionsTest, DubOfTheActiveLanguage) {
    const fs::path ja = dir / "ja.wav";
    engineAnswers(R"({"tracks": [{"lang": "ja", "wav": ")" + ja.string() + R"(", "duration_s": 9.26},
        {"lang": "xx", "wav": "/dubs/xx.wav", "duration_s": 2}]})");
    studio->setActiveLanguageID(QStringLiteral("ja"));
    auto languages = studio->dubLanguages();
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
    languages[1].engine = "9.3s · Qwen3-TTS";
    EXPECT_EQ(studio->dubLanguages(), languages);  // only the Japanese card changed
    EXPECT_EQ(studio->proof().dubLanguagesReady, readyBefore + 1);
    EXPECT_EQ(engineRuns(), std::vector<std::string>{"dub --langs ja --out-dir " +
                                                     (workingFolder() / "dubs").string() + " --json"});
}

TEST_F(StudioEngineActionsTest, DubsOfAllNineLanguages) {
    engineAnswers(R"({"tracks": [{"lang": "de", "wav": "/dubs/de.wav", "duration_s": 8.04}]})");
    studio->generateLocalDubs(true);
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Synthesizing 9 local dubs…"));
    ASSERT_TRUE(waitForEngine());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("9/9 Dubs Ready"));
    EXPECT_EQ(studio->dubLanguages()[4].engine, "8.0s · Qwen3-TTS");
    ASSERT_EQ(engineRuns().size(), 1u);
    EXPECT_EQ(engineRuns()[0].rfind("dub --langs en,ja,zh,ko,de,fr,es,pt,it --out-dir ", 0), 0u);
}

}  // namespace
}  // namespace lumaquill
