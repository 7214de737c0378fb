/*
 * Renders the studio's timeline through its real compositor and probes the files it writes. The
 * checks cover frame counts, sizes, codecs and which tone is the sound, and confirm that no
 * working files are left in the studio's folder or the output folder. A test queues the file or
 * folder the save panel will answer, starts an export and waits until isExporting clears. The
 * tests cover single MP4s, Export As formats, nine-language bundles with engine dubs, caption
 * files, the guide bundle, cancelling, closing mid-render, a failing mux and the removal of stale
 * partial files. Every test is skipped when the studio has no compositor.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QUndoStack>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/media/VideoFrameGenerator.h"
#include "engine/render/SpringCompositor.h"
#include "studio/ProjectManifest.h"
#include "studio/StudioCommandFixture.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
namespace fs = std::filesystem;

class StudioExportTest : public StudioCommandTest {
protected:
    // The skip comes after the base SetUp because it needs the studio. The out folder is made up
    // front so entries(out) lists an existing folder.
    void SetUp() override {
        StudioCommandTest::SetUp();
        if (!studio->compositor()) GTEST_SKIP() << "no compositor on this machine";
        fs::create_directories(out);
    }

    // The demo's 1146 frames take a couple of minutes under the sanitizers on a loaded machine;
    // the limit only guards against a hang.
    bool waitForExport() {
        // 600 s is the hang guard the comment above describes.
        return waitUntil([&] { return !studio->isExporting(); }, 600000);
    }

    // A project of `seconds` without cuts (the demo's picture and clicks), so a render takes
    // little time.
    void shortProject(double seconds) {
        // With no cuts the exported length equals the duration, for example 1.0 s giving 60
        // frames. The rebuild makes the timeline take the new values.
        studio->setFillerCuts({});
        studio->setDuration(seconds);
        studio->rebuildTimeline();
    }

    // Counts the video packets as frames; -1 when the probe finds no video stream.
    int frameCount(const fs::path& file) {
        const auto video = probeFile(file).first(AVMEDIA_TYPE_VIDEO);
        return video ? static_cast<int>(video->packetTimes.size()) : -1;
    }
    bool hasSound(const fs::path& file) { return probeFile(file).first(AVMEDIA_TYPE_AUDIO).has_value(); }

    // Working files of video exports left in the studio's scratch folder.
    std::vector<std::string> leftoverRenders() {
        // Matches the render-file prefix or a ".part" piece anywhere in the name.
        std::vector<std::string> left;
        for (const auto& name : entries(workingFolder())) {
            if (name.rfind("pelliwick-", 0) == 0 || name.find(".part") != std::string::npos)
                left.push_back(name);
        }
        return left;
    }

    fs::path out = dir / "out";
    // Holds the raw audio decoded by toneFrequency, kept away from `out` so the exact listings of
    // `out` stay true.
    ScratchFolder scratch;
};

TEST_F(StudioExportTest, TheDemoRendersStraightToTheChosenFile) {
    studio->setAspectPreset(AspectPreset::wide16x9);
    // 19.1 s at 60 frames per second gives the 1146 frames checked below.
    studio->setAutoCutFillers(false);  // every one of the demo's 19.1 s
    const fs::path chosen = out / "demo.mp4";
    panels->answers.push_back(chosen);
    QSignalSpy progress(studio.get(), &StudioViewModel::exportProgressChanged);

    studio->exportCurrentMP4(false);
    EXPECT_EQ(panels->asked, std::vector<QString>{"save Pelliwick-en-1920x1080.mp4"});
    EXPECT_TRUE(studio->isExporting());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Exporting…"));
    studio->exportCurrentMP4(false);  // ignored while exporting: no second panel
    studio->exportAllNineLanguages();
    // The second MP4 call and the nine-language call asked nothing, so the log still holds the
    // first question only.
    EXPECT_EQ(panels->asked.size(), 1u);
    ASSERT_TRUE(waitForExport());

    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Exported 1920×1080 (1146f)"));
    const auto video = probeFile(chosen).first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 1920);
    EXPECT_EQ(video->height, 1080);
    EXPECT_EQ(video->packetTimes.size(), 1146u);
    EXPECT_FALSE(hasSound(chosen));
    EXPECT_TRUE(leftoverRenders().empty());  // no silent render, no mux
    EXPECT_EQ(entries(out), std::vector<std::string>{"demo.mp4"});
    EXPECT_EQ(*revealed, std::vector<fs::path>{chosen});

    // Progress rose steadily to the end.
    EXPECT_GT(progress.count(), 20);
    // A finished export leaves progress at exactly 1.0.
    EXPECT_EQ(studio->exportProgress(), 1.0);
}

// Tones of 880 Hz for the dub and 220 Hz for the cleaned voice are far apart, so a 20 Hz tolerance
// tells which one is the sound.
TEST_F(StudioExportTest, TheActiveLanguagesDubIsTheSound) {
    shortProject(1.0);
    const fs::path dub = dir / "ja.wav", cleaned = dir / "cleaned.wav";
    writeTone(dub, 880, 1.5);
    writeTone(cleaned, 220, 1.5);
    studio->setActiveLanguageID(QStringLiteral("ja"));
    studio->setCleanedAudioURL(cleaned);
    // English is also given a track, so the active language, Japanese, must be what picks the dub.
    studio->setDubbedAudioURLs({{QStringLiteral("ja"), dub}, {QStringLiteral("en"), cleaned}});
    studio->setAspectPreset(AspectPreset::wide16x9);

    const fs::path chosen = out / "dubbed.mp4";
    panels->answers.push_back(chosen);
    studio->exportCurrentMP4(std::nullopt);
    ASSERT_TRUE(waitForExport());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Exported 1920×1080 (60f)"));
    EXPECT_NEAR(toneFrequency(chosen, scratch.path()), 880, 20);

    // Without the dub the cleaned audio is the sound.
    studio->setDubbedAudioURLs({});
    // The same file is chosen again and overwritten, so `out` still holds only one file.
    panels->answers.push_back(chosen);
    studio->exportCurrentMP4(std::nullopt);
    ASSERT_TRUE(waitForExport());
    EXPECT_NEAR(toneFrequency(chosen, scratch.path()), 220, 20);
    EXPECT_TRUE(leftoverRenders().empty());
    EXPECT_EQ(entries(out), std::vector<std::string>{"dubbed.mp4"});
}

// The length the studio shows is the length of the file it writes, for a movie shorter than the
// cuts it carries.
TEST_F(StudioExportTest, TheShownExportLengthIsTheExportedLength) {
    // Imports the real clip so the export has the movie's own sound and length.
    QSignalSpy imported(studio.get(), &StudioViewModel::importFinished);
    studio->importVideo(StudioMedia::shared().clip());  // 2 s with sound
    ASSERT_TRUE(waitUntil([&] { return imported.count() > 0; }, 60000));
    studio->setAspectPreset(AspectPreset::wide16x9);
    // The first cut lies inside the 2 s clip; the second lies past its end. Only 0.5 s comes off,
    // so about 1.5 s is shown and 90 frames are expected.
    studio->setFillerCuts({FillerCutRegion{Uuid::random(), 0.5, 1.0, "", CutReason::filler, true},
                           FillerCutRegion{Uuid::random(), 8.66, 10.43, "Ah", CutReason::filler, true}});
    const double shown = studio->effectiveDuration();
    // The tolerance is one frame at 60 frames per second.
    EXPECT_NEAR(shown, studio->duration() - 0.5, 1.0 / 60);

    const fs::path chosen = out / "take.mp4";
    panels->answers.push_back(chosen);
    studio->exportCurrentMP4(false);
    ASSERT_TRUE(waitForExport());
    ASSERT_TRUE(fs::exists(chosen)) << studio->statusLabel().toStdString();
    // The frame count is the shown length times 60, rounded: about 1.5 s gives 90.
    EXPECT_EQ(frameCount(chosen), static_cast<int>(std::lround(shown * 60)));
    EXPECT_NEAR(VideoFrameGenerator::containerDuration(chosen), shown, 0.05);
    EXPECT_TRUE(hasSound(chosen));  // the movie's own sound
}

// Passing true forces 4K even though the setting is off. The size comes from the default preset,
// 3840×2400, as the panel's suggested name shows.
TEST_F(StudioExportTest, FourKForcedFollowsThePresetNotTheSetting) {
    shortProject(0.1);
    studio->setExport4K(false);
    const fs::path chosen = out / "4k.mp4";
    panels->answers.push_back(chosen);
    studio->exportCurrentMP4(true);
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Exporting 4K…"));
    EXPECT_EQ(panels->asked, std::vector<QString>{"save Pelliwick-en-3840x2400.mp4"});
    ASSERT_TRUE(waitForExport());
    const auto video = probeFile(chosen).first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 3840);
    EXPECT_EQ(video->height, 2400);
}

// "Export As…" writes the chosen format, rate and size with the same progress, status and file
// handling as the MP4; the project keeps the choice, and the one-key MP4 export stays as it was.
TEST_F(StudioExportTest, ExportAsWritesTheChosenFormatAndTheProjectKeepsIt) {
    shortProject(1.0);
    studio->setAspectPreset(AspectPreset::wide16x9);
    const fs::path cleaned = dir / "cleaned.wav";
    writeTone(cleaned, 440, 1.5);
    studio->setCleanedAudioURL(cleaned);
    // WebM at 30 frames per second over 1 s gives 30 frames, and a width of 640 gives 360 at 16:9.
    // The GIF default gives 960×540 at 15 frames per second, so 15 frames and no sound stream.
    const struct {
        ExportChoice choice;
        const char* asked;
        const char* file;
        AVCodecID codec;
        PixelSize size;
        int frames;
        AVCodecID sound;  // none: no sound stream
        const char* status;
    } cases[] = {
        {ExportChoice{ExportFormat::webm, 30, ExportQuality::small, ExportSizeChoice::width, 640},
         "save Pelliwick-en-640x360.webm",
         "demo.webm",
         AV_CODEC_ID_VP9,
         {640, 360},
         30,
         AV_CODEC_ID_OPUS,
         "Exported 640×360 (30f)"},
        {defaultExportChoice(ExportFormat::gif),
         "save Pelliwick-en-960x540.gif",
         "demo.gif",
         AV_CODEC_ID_GIF,
         {960, 540},
         15,
         AV_CODEC_ID_NONE,
         "Exported 960×540 (15f)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The log is cleared so each case checks only its own question.
        panels->asked.clear();
        const fs::path chosen = out / c.file;
        panels->answers.push_back(chosen);
        studio->exportAs(c.choice);
        EXPECT_EQ(panels->asked, std::vector<QString>{QString::fromUtf8(c.asked)});
        EXPECT_EQ(studio->statusLabel(), QStringLiteral("Exporting…"));
        ASSERT_TRUE(waitForExport());
        EXPECT_EQ(studio->statusLabel(), QString::fromUtf8(c.status));
        const FileProbe probe = probeFile(chosen);
        const auto video = probe.first(AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(video);
        EXPECT_EQ(video->codec, c.codec);
        EXPECT_EQ((PixelSize{video->width, video->height}), c.size);
        EXPECT_EQ(video->packetTimes.size(), static_cast<std::size_t>(c.frames));
        ASSERT_GE(video->packetTimes.size(), 2u);
        // The gap between the first two packets must be one frame at the chosen rate, within 6 ms,
        // for example 1/30 s for the WebM case.
        EXPECT_NEAR(video->packetTimes[1] - video->packetTimes[0], 1.0 / exportFrameRate(c.choice), 0.006);
        const auto sound = probe.first(AVMEDIA_TYPE_AUDIO);
        EXPECT_EQ(sound ? sound->codec : AV_CODEC_ID_NONE, c.sound);
        EXPECT_EQ(revealed->back(), chosen);
        // Both the view model and the manifest it would save keep the last choice.
        EXPECT_EQ(studio->exportChoice(), c.choice);
        EXPECT_EQ(studio->currentManifest().exportChoice, c.choice);
    }
    EXPECT_EQ(entries(out), (std::vector<std::string>{"demo.gif", "demo.webm"}));
    EXPECT_TRUE(leftoverRenders().empty());

    // The one-key export is still the MP4 at the preset's size and the studio's rate.
    panels->asked.clear();
    const fs::path movie = out / "demo.mp4";
    panels->answers.push_back(movie);
    studio->exportCurrentMP4(false);
    EXPECT_EQ(panels->asked, std::vector<QString>{"save Pelliwick-en-1920x1080.mp4"});
    ASSERT_TRUE(waitForExport());
    const auto video = probeFile(movie).first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, AV_CODEC_ID_H264);
    // 60 frames for 1 s shows the one-key MP4 kept the studio's 60 frames per second rather than a
    // choice's rate.
    EXPECT_EQ(video->packetTimes.size(), 60u);
    // The one-key export does not overwrite the saved choice; it stays the GIF.
    EXPECT_EQ(studio->exportChoice(), cases[1].choice);
}

// Nothing is queued, so each of the three panels gets nullopt and nothing is started, written or
// revealed.
TEST_F(StudioExportTest, ACancelledPanelDoesNothing) {
    const QString status = studio->statusLabel();
    studio->exportCurrentMP4(false);
    studio->exportAllNineLanguages();
    studio->exportSOPMarkdown();
    EXPECT_EQ(panels->asked.size(), 3u);
    EXPECT_FALSE(studio->isExporting());
    EXPECT_EQ(studio->statusLabel(), status);
    EXPECT_TRUE(entries(out).empty());
    EXPECT_TRUE(revealed->empty());
}

// With no captions the export is refused before any panel is shown.
TEST_F(StudioExportTest, CaptionsInTheExportedVideosTimes) {
    studio->setCaptions({});
    studio->exportCaptions();
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("No captions yet: run Clean & Cut or Transcribe Voice"));
    EXPECT_TRUE(panels->asked.empty());

    studio->setProjectTitle(QStringLiteral("Launch.pelliwick"));
    studio->setDuration(6.0);
    // The silence cut removes 1.0–2.0 s. A segment at 2.5–3.5 s therefore lands at 1.5–2.5 s in
    // the file, while 0.2–0.9 s comes before the cut and stays.
    studio->setFillerCuts(
        {FillerCutRegion{Uuid::random(), 1.0, 2.0, "[silence 1.00s]", CutReason::silence, true}});
    studio->setAutoCutFillers(true);
    studio->rebuildTimeline();
    studio->edit(edits::SetCaptionScript{"en", {{0.2, 0.9, "Open the panel"}, {2.5, 3.5, "Then save"}}});
    // Spanish starts as a copy of the English captions; only its first line is then replaced.
    studio->edit(edits::CopyEnglishCaptions{"es"});
    studio->edit(edits::SetCaptionText{"es", 0, "Abre el panel"});
    // The panel answers a folder; the files are named after the title without its extension, plus
    // the language and format.
    panels->answers.push_back(out);
    studio->exportCaptions();
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Captions Saved (4 files)"));
    EXPECT_EQ(entries(out),
              (std::vector<std::string>{"Launch.en.srt", "Launch.en.vtt", "Launch.es.srt", "Launch.es.vtt"}));
    EXPECT_EQ(
        lumaquill::testing::readText(out / "Launch.es.srt"),
        "1\n00:00:00,200 --> 00:00:00,900\nAbre el panel\n\n2\n00:00:01,500 --> 00:00:02,500\nThen save\n");
    ASSERT_EQ(revealed->size(), 1u);
    // Only the first file written, the English SRT, is revealed.
    EXPECT_EQ(revealed->front(), out / "Launch.en.srt");
}

// Each call re-exports to the same file and returns the tone found in it.
TEST_F(StudioExportTest, TheEnglishExportSpeaksTheOwnVoiceUnlessTheEnglishDubIsChosen) {
    shortProject(1.0);
    studio->setAspectPreset(AspectPreset::wide16x9);
    const fs::path dub = dir / "en-dub.wav", cleaned = dir / "cleaned.wav";
    writeTone(dub, 880, 1.5);
    writeTone(cleaned, 220, 1.5);
    studio->setCleanedAudioURL(cleaned);
    studio->setDubbedAudioURLs({{QStringLiteral("en"), dub}});
    const fs::path chosen = out / "english.mp4";
    const auto exportedTone = [&] {
        panels->answers.push_back(chosen);
        studio->exportCurrentMP4(std::nullopt);
        EXPECT_TRUE(waitForExport());
        return toneFrequency(chosen, scratch.path());
    };

    // useEnglishDub is false by default, so English speaks the cleaned voice even though an
    // English dub exists.
    EXPECT_FALSE(studio->useEnglishDub());
    EXPECT_NEAR(exportedTone(), 220, 20);  // the user's own cleaned voice, not the dub
    ASSERT_TRUE(studio->edit(edits::SetUseEnglishDub{true}));
    EXPECT_NEAR(exportedTone(), 880, 20);
    // The switch is an undoable edit, so undoing it restores the cleaned voice.
    studio->undoStack().undo();
    EXPECT_FALSE(studio->useEnglishDub());
    EXPECT_NEAR(exportedTone(), 220, 20);
}

// The end of a file's video and of its sound, in seconds.
std::pair<double, double> videoAndSoundEnds(const fs::path& file) {
    // Each end is the largest packet end of the first stream of that kind, or 0 when there is no
    // such stream or it has no packets.
    const auto probe = probeFile(file);
    const auto end = [](const std::optional<StreamProbe>& stream) {
        return stream && !stream->packetEnds.empty()
                   ? *std::max_element(stream->packetEnds.begin(), stream->packetEnds.end())
                   : 0.0;
    };
    return {end(probe.first(AVMEDIA_TYPE_VIDEO)), end(probe.first(AVMEDIA_TYPE_AUDIO))};
}

TEST_F(StudioExportTest, NineLanguages) {
    // 0.5 s at 60 frames per second gives the 30 frames checked for each language.
    shortProject(0.5);
    studio->setAspectPreset(AspectPreset::wide16x9);
    const fs::path en = dir / "en.wav", ja = dir / "ja.wav", de = dir / "de.wav",
                   cleaned = dir / "cleaned.wav";
    writeTone(en, 330, 1);
    writeTone(ja, 660, 0.2);  // shorter than the video: padded with silence
    writeTone(de, 990, 1);
    writeTone(cleaned, 220, 1);
    studio->setCleanedAudioURL(cleaned);
    studio->setDubbedAudioURLs({{QStringLiteral("en"), en}});
    studio->edit(edits::SetCaptionScript{"ja", {{0.1, 0.3, "設定を開く"}}});
    // The blank second German segment is expected to be left out of the scripts handed to the
    // engine.
    studio->edit(edits::SetCaptionScript{"de", {{0.2, 0.4, "Einstellungen öffnen"}, {0.4, 0.45, " "}}});
    // The engine speaks the two languages that have a script, keeping a copy of the scripts.
    const fs::path seenScripts = dir / "seen-scripts.json";
    // Unlike the fixture's dub helper, this script copies argument 8 on every run without checking
    // argument 7.
    useEngine("cp \"$8\" " + lumaquill::testing::shellQuoted(seenScripts.string()) +
              "\ncat <<'ANSWER'\n{\"tracks\": [{\"lang\": \"ja\", \"wav\": \"" + ja.string() +
              "\"}, {\"lang\": \"de\", \"wav\": \"" + de.string() + "\"}]}\nANSWER");
    // An older French export already sits in the folder; the final listing of ten entries shows it
    // was replaced, not added to.
    lumaquill::testing::writeFile(out / "Pelliwick-fr.mp4", "an older export");
    panels->answers.push_back(out);

    studio->exportAllNineLanguages();
    EXPECT_EQ(panels->asked, std::vector<QString>{"folder Export 9 Languages Here"});
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Rendering master + 9 dubs…"));
    ASSERT_TRUE(waitForExport());

    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Exported 9/9 Languages"));
    ASSERT_EQ(engineRuns().size(), 1u);
    EXPECT_EQ(
        engineRuns()[0].rfind(
            "dub --langs ja,de --out-dir " + (out / "dub-tracks").string() + " --json --script-json ", 0),
        0u)
        << engineRuns()[0];
    // The dub length is the project's 0.5 s with three decimals.
    EXPECT_NE(engineRuns()[0].find(" --duration 0.500"), std::string::npos) << engineRuns()[0];
    EXPECT_EQ(nlohmann::json::parse(lumaquill::testing::readText(seenScripts), nullptr, false),
              (nlohmann::json{{"ja", {{{"start", 0.1}, {"end", 0.3}, {"text", "設定を開く"}}}},
                              {"de", {{{"start", 0.2}, {"end", 0.4}, {"text", "Einstellungen öffnen"}}}}}));
    // English speaks the user's own voice; a language without a dub the cleaned voice too.
    const std::map<std::string, double> tones{{"en", 220}, {"ja", 660}, {"de", 990}};
    for (const auto& language : studio->dubLanguages()) {
        SCOPED_TRACE(language.id);
        const fs::path file = out / ("Pelliwick-" + language.id + ".mp4");
        EXPECT_EQ(frameCount(file), 30);
        const auto tone = tones.find(language.id);
        // English maps to 220 Hz because useEnglishDub is off; any language missing from the map
        // also expects the cleaned voice at 220 Hz.
        EXPECT_NEAR(toneFrequency(file, scratch.path()), tone != tones.end() ? tone->second : 220, 20);
        // Every file's sound lasts as long as its picture.
        const auto [videoEnd, soundEnd] = videoAndSoundEnds(file);
        // The sound may end up to 1024 samples at 48 kHz (about 21 ms) away from the picture, plus
        // a small margin.
        EXPECT_NEAR(soundEnd, videoEnd, 1024.0 / 48000 + 1e-6);
    }
    const std::map<QString, fs::path> tracks{{"en", en}, {"ja", ja}, {"de", de}};
    // The engine's Japanese and German tracks are kept beside the English one.
    EXPECT_EQ(studio->dubbedAudioURLs(), tracks);
    EXPECT_EQ(*revealed, std::vector<fs::path>{out});
    EXPECT_TRUE(leftoverRenders().empty());
    EXPECT_EQ(entries(out).size(), 10u);  // nine videos and the dub-tracks folder, nothing half-written
}

// There is no cleaned voice and only English is dubbed, so every other language must carry pure
// silence and show a tone of 0.
TEST_F(StudioExportTest, NineLanguagesWithoutAnySoundCarrySilenceAsLongAsTheVideo) {
    shortProject(0.5);
    studio->setAspectPreset(AspectPreset::wide16x9);
    studio->edit(edits::SetUseEnglishDub{true});
    studio->edit(edits::SetCaptionScript{"en", {{0.1, 0.3, "Open the settings"}}});
    const fs::path en = dir / "en.wav";
    // The 0.3 s dub is shorter than the 0.5 s video, yet its file's sound must still last as long
    // as the picture.
    writeTone(en, 330, 0.3);
    useEngine("cat <<'ANSWER'\n{\"tracks\": [{\"lang\": \"en\", \"wav\": \"" + en.string() + "\"}]}\nANSWER");
    panels->answers.push_back(out);

    studio->exportAllNineLanguages();
    ASSERT_TRUE(waitForExport());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Exported 9/9 Languages"));
    // The English dub is made because it was chosen; the others have neither script nor sound.
    ASSERT_EQ(engineRuns().size(), 1u);
    EXPECT_EQ(engineRuns()[0].rfind("dub --langs en --out-dir ", 0), 0u) << engineRuns()[0];
    for (const auto& language : studio->dubLanguages()) {
        SCOPED_TRACE(language.id);
        const fs::path file = out / ("Pelliwick-" + language.id + ".mp4");
        const auto [videoEnd, soundEnd] = videoAndSoundEnds(file);
        EXPECT_NEAR(soundEnd, videoEnd, 1024.0 / 48000 + 1e-6);
        EXPECT_NEAR(toneFrequency(file, scratch.path()), language.id == "en" ? 330 : 0, 20);
    }
    EXPECT_TRUE(leftoverRenders().empty());
}

// Every language gets a good tone except Chinese, which gets bytes that are not audio, so its mux
// fails partway through the bundle.
TEST_F(StudioExportTest, AFailingMuxEndsTheNineLanguageExport) {
    shortProject(0.2);
    studio->setAspectPreset(AspectPreset::wide16x9);
    const fs::path tone = dir / "tone.wav", broken = dir / "broken.wav";
    writeTone(tone, 440, 1);
    writeBytes(broken, "this is no audio file");
    std::map<QString, fs::path> tracks;
    for (const auto& language : studio->dubLanguages()) tracks[QString::fromStdString(language.id)] = tone;
    tracks[QStringLiteral("zh")] = broken;
    studio->setDubbedAudioURLs(tracks);
    // This older Korean file must survive untouched, which shows that the languages after the
    // failure are not written.
    lumaquill::testing::writeFile(out / "Pelliwick-ko.mp4", "an older export");
    panels->answers.push_back(out);

    studio->exportAllNineLanguages();
    ASSERT_TRUE(waitForExport());
    EXPECT_NE(studio->statusLabel(), QStringLiteral("Rendering master + 9 dubs…"));
    EXPECT_FALSE(studio->statusLabel().startsWith(QStringLiteral("Exported")));
    // Every language already had a track, so no dub run was needed.
    EXPECT_TRUE(engineRuns().empty());  // every language had a track
    EXPECT_TRUE(hasSound(out / "Pelliwick-en.mp4"));
    EXPECT_TRUE(hasSound(out / "Pelliwick-ja.mp4"));
    EXPECT_EQ(readBytes(out / "Pelliwick-ko.mp4"), "an older export");
    EXPECT_EQ(entries(out),
              (std::vector<std::string>{"Pelliwick-en.mp4", "Pelliwick-ja.mp4", "Pelliwick-ko.mp4"}));
    EXPECT_TRUE(leftoverRenders().empty());  // the master is gone
    EXPECT_TRUE(revealed->empty());
    // A failed bundle resets progress to 0.
    EXPECT_EQ(studio->exportProgress(), 0.0);
}

// A 4 s render leaves time to cancel once progress has started. The old file's contents must
// survive, so the export cannot write into the chosen file before it finishes.
TEST_F(StudioExportTest, CancelLeavesTheChosenFileAsItWas) {
    shortProject(4.0);
    studio->setAspectPreset(AspectPreset::wide16x9);
    const fs::path cleaned = dir / "cleaned.wav";
    writeTone(cleaned, 440, 4);
    studio->setCleanedAudioURL(cleaned);
    const fs::path chosen = out / "keep.mp4";
    lumaquill::testing::writeFile(chosen, "the previous export");
    panels->answers.push_back(chosen);

    studio->exportCurrentMP4(false);
    ASSERT_TRUE(waitUntil([&] { return studio->exportProgress() > 0; }, 60000));
    // Called only after progress is above 0, so the render has really begun.
    studio->cancelExport();
    ASSERT_TRUE(waitForExport());

    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Export cancelled"));
    EXPECT_EQ(readBytes(chosen), "the previous export");
    EXPECT_EQ(entries(out), std::vector<std::string>{"keep.mp4"});
    EXPECT_TRUE(leftoverRenders().empty());
    EXPECT_EQ(studio->exportProgress(), 0.0);
    EXPECT_TRUE(revealed->empty());

    studio->cancelExport();  // nothing running: nothing happens
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Export cancelled"));
}

// Destroying the view model mid-render must stop the export. Waiting for the pool lets the worker
// finish before the folders are checked.
TEST_F(StudioExportTest, ClosingTheStudioStopsItsExport) {
    shortProject(4.0);
    studio->setAspectPreset(AspectPreset::wide16x9);
    const fs::path chosen = out / "never.mp4";
    panels->answers.push_back(chosen);
    studio->exportCurrentMP4(false);
    ASSERT_TRUE(waitUntil([&] { return studio->exportProgress() > 0; }, 60000));
    studio.reset();
    WorkerPool::shared().waitUntilIdle();
    EXPECT_TRUE(entries(out).empty());
    EXPECT_TRUE(leftoverRenders().empty());
}

// Runs each of the three export kinds into a folder holding three stale ".part" files. Only the
// unlocked file with a matching name may be removed; the locked one and the foreign-named one must
// stay.
TEST_F(StudioExportTest, EachExportRemovesStaleTemporaryFilesFromTheFolderItWritesTo) {
    shortProject(0.1);
    studio->setAspectPreset(AspectPreset::wide16x9);
    useEngine("echo '{\"tracks\": []}'");  // no dubs: each language is a copy of the master
    const struct {
        const char* what;
        fs::path chosen;  // what the panel answers
        fs::path folder;  // where the export writes
        std::function<void()> start;
    } cases[] = {
        {"one video", out / "one" / "video.mp4", out / "one", [&] { studio->exportCurrentMP4(false); }},
        {"nine languages", out / "nine", out / "nine", [&] { studio->exportAllNineLanguages(); }},
        {"guide", out / "guide", out / "guide" / "Pelliwick-Guide-en", [&] { studio->exportSOPMarkdown(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.folder);
        const fs::path killed = c.folder / ".video.mp4.k3j9x0a1zq.part";   // a killed export's
        const fs::path running = c.folder / ".video.mp4.b7c8d9e0f1.part";  // another export's, still open
        const fs::path foreign = c.folder / "download.part";               // not a name of ours
        for (const fs::path& file : {killed, running, foreign}) {
            lumaquill::testing::writeFile(file, "partial");
            // Each file is backdated two hours, so only the lock and the name set the three files
            // apart.
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(2));
        }
        const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
        // A non-blocking exclusive lock makes the test fail instead of hanging if the lock cannot
        // be taken. It is held until the export ends.
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

        panels->answers.push_back(c.chosen);
        c.start();
        ASSERT_TRUE(waitForExport());
        ::close(held);
        // Checks the status for any failure wording, so a cleanup error would also show here.
        EXPECT_FALSE(studio->statusLabel().contains(QStringLiteral("fail"), Qt::CaseInsensitive))
            << studio->statusLabel().toStdString();
        EXPECT_FALSE(fs::exists(killed));
        EXPECT_TRUE(fs::exists(running));
        EXPECT_TRUE(fs::exists(foreign));
    }
}

TEST_F(StudioExportTest, GuideBundle) {
    panels->answers.push_back(out);
    studio->setIsExporting(true);  // the guide export does not look at the flag
    studio->exportSOPMarkdown();
    EXPECT_EQ(panels->asked, std::vector<QString>{"folder Export Visual SOP Bundle"});
    const auto steps = static_cast<long long>(studio->sopSteps().size());
    ASSERT_GT(steps, 0);
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("SOP Saved (%1 shots)").arg(steps));
    const fs::path guide = out / "Pelliwick-Guide-en";
    EXPECT_TRUE(fs::exists(guide / "sop.md"));
    // The HTML page is revealed, although only the Markdown file is checked to exist.
    EXPECT_EQ(*revealed, std::vector<fs::path>{guide / "sop.html"});
    EXPECT_NE(readBytes(guide / "sop.md").find("Generated 100% locally from AT-SPI accessibility telemetry"),
              std::string::npos);

    // A folder that cannot be made.
    lumaquill::testing::writeFile(dir / "a file", "");
    // The answer is a regular file, so the guide folder cannot be made under it. The save fails,
    // and nothing new is revealed.
    panels->answers.push_back(dir / "a file");
    studio->exportSOPMarkdown();
    EXPECT_TRUE(studio->statusLabel().startsWith(QStringLiteral("Save failed: ")))
        << studio->statusLabel().toStdString();
    EXPECT_EQ(revealed->size(), 1u);
}

}  // namespace
}  // namespace lumaquill
