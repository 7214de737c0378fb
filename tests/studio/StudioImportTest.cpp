#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <tuple>

#include "engine/common/WorkerThread.h"
#include "engine/render/SourceTexture.h"
#include "engine/render/SpringCompositor.h"
#include "studio/PreviewAudioPlayer.h"
#include "studio/StudioFixture.h"
#include "studio/StudioMedia.h"
#include "studio/StudioViewModel.h"

namespace lumaquill {
namespace {

using test::frameIndex;
using test::StudioMedia;
using test::StudioTest;

class StudioImportTest : public StudioTest {
protected:
    void SetUp() override {
        StudioTest::SetUp();
        studio = std::make_unique<StudioViewModel>(std::nullopt, false, std::nullopt);
    }

    void TearDown() override {
        // Work still running for a studio that is gone must come home harmlessly.
        studio.reset();
        WorkerPool::shared().waitUntilIdle();
        QCoreApplication::processEvents();
    }

    // Imports and waits until the import has applied its results.
    void import(const std::filesystem::path& file) {
        QSignalSpy finished(studio.get(), &StudioViewModel::importFinished);
        studio->importVideo(file);
        ASSERT_TRUE(finished.wait(30000)) << "import of " << file << " did not finish";
    }

    bool waitForLiveFrame() {
        return QTest::qWaitFor([&] { return !studio->isFetchingVideoFrame(); }, 10000);
    }

    std::unique_ptr<StudioViewModel> studio;
};

TEST_F(StudioImportTest, ImportsAMovie) {
    const auto clip = StudioMedia::shared().clip();
    const std::vector<float> demoPeaks = studio->waveformPeaks();
    studio->setCleanedAudioURL(StudioMedia::shared().path("cleaned.wav"));
    studio->setCurrentTime(7.5);

    QSignalSpy finished(studio.get(), &StudioViewModel::importFinished);
    studio->importVideo(clip);
    // At once only the loading text: the movie is the project's once it has shown it can play.
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Loading video…"));
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("Launch.pelliwick"));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(studio->sourceVideoURL(), clip);
    EXPECT_EQ(studio->cleanedAudioURL(), std::nullopt);
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("clip.pelliwick"));

    EXPECT_NEAR(studio->duration(), 2.0, 0.04);
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Loaded 2.0s"));
    EXPECT_EQ(studio->currentTime(), 0.0);
    EXPECT_EQ(studio->waveformPeaks().size(), 96u);
    EXPECT_NE(studio->waveformPeaks(), demoPeaks);
    EXPECT_EQ(studio->bakedTimeline().size(), static_cast<std::size_t>(std::ceil(studio->duration() * 60)));
    EXPECT_NE(studio->videoFrameGenerator(), nullptr);
    EXPECT_EQ(studio->lastFetchedFrameBucket(), -1);

    const QImage& frame = studio->sourceImage();
    ASSERT_EQ(frame.size(), QSize(64, 48));
    const QRgb pixel = frame.pixel(32, 24);
    EXPECT_GT(qRed(pixel), 240);
    EXPECT_LT(qGreen(pixel), 20);
    EXPECT_LT(qBlue(pixel), 20);
    if (studio->compositor()) {
        ASSERT_NE(studio->sourceTexture(), nullptr);
        EXPECT_EQ(studio->sourceTexture()->width(), 64);
    }
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(StudioImportTest, KeepsTheDurationOfAVeryShortMovie) {
    const double before = studio->duration();
    import(StudioMedia::shared().tinyClip());
    EXPECT_EQ(studio->duration(), before);
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("tiny.pelliwick"));
    EXPECT_EQ(studio->sourceImage().size(), QSize(64, 48));  // its frames are still used
}

TEST_F(StudioImportTest, ShowsRotatedMoviesUpright) {
    import(StudioMedia::shared().rotated());
    const QImage& frame = studio->sourceImage();
    ASSERT_EQ(frame.size(), QSize(32, 64));
    EXPECT_GT(qBlue(frame.pixel(16, 8)), 200);
    EXPECT_GT(qRed(frame.pixel(16, 56)), 200);
}

// A file that is no movie is refused with the reason, and the project is left exactly as it was.
TEST_F(StudioImportTest, RefusesAFileThatIsNoMovie) {
    auto& media = StudioMedia::shared();
    test::writeBytes(media.path("notes.mp4"), "a text file named like a movie\n");
    test::writeBytes(media.path("empty.mov"), "");
    import(StudioMedia::shared().clip());  // a project with a movie to keep
    studio->setCleanedAudioURL(media.path("cleaned.wav"));
    const auto kept = [&] {
        return std::make_tuple(studio->projectTitle(), studio->duration(), studio->sourceVideoURL(),
                               studio->cleanedAudioURL(), studio->events(), studio->fillerCuts(),
                               studio->waveformPeaks(), studio->sourceImage(), studio->videoFrameGenerator());
    };
    for (const char* name : {"notes.mp4", "empty.mov", "missing.mp4"}) {
        SCOPED_TRACE(name);
        const auto before = kept();
        QSignalSpy failed(studio.get(), &StudioViewModel::importFailed);
        QSignalSpy finished(studio.get(), &StudioViewModel::importFinished);
        studio->importVideo(media.path(name));
        ASSERT_TRUE(failed.wait(30000));
        const QString prefix = QString::fromLatin1(name) + " is not a movie this program can play: ";
        EXPECT_TRUE(studio->statusLabel().startsWith(prefix)) << studio->statusLabel().toStdString();
        EXPECT_GT(studio->statusLabel().size(), prefix.size());  // the reason follows
        EXPECT_EQ(kept(), before);
        EXPECT_EQ(finished.count(), 0);
    }
}

// An import is a new take: what was measured on the previous one goes, and the events file beside
// the movie (what the headless recorder writes) brings its events and guide steps.
TEST_F(StudioImportTest, ATakeStartsTheProjectsDataOver) {
    auto& media = StudioMedia::shared();
    const std::vector<float> demoPeaks = studio->waveformPeaks();
    ASSERT_FALSE(studio->fillerCuts().empty());  // the demo's cuts, steps and captions
    ASSERT_FALSE(studio->sopSteps().empty());
    studio->setCleanedAudioURL(media.path("cleaned.wav"));
    studio->setDubbedAudioURLs({{QStringLiteral("ja"), media.path("ja.wav")}});

    InteractionEvent click;
    click.id = Uuid::random();
    click.kind = InteractionKind::click;
    click.t = 0.9;
    click.axRole = "AXButton";
    click.axTitle = "Publish";
    click.appName = "Notes";
    InteractionEvent move = click;
    move.id = Uuid::random();
    move.kind = InteractionKind::move;
    move.t = 0.4;
    const std::vector<InteractionEvent> takeEvents{move, click};

    const auto withEvents = media.path("take.mp4");
    std::filesystem::copy_file(media.clip(), withEvents, std::filesystem::copy_options::overwrite_existing);
    test::writeBytes(media.path("take.events.json"), encodeInteractionEvents(takeEvents).dump());
    const auto damagedEvents = media.path("damaged.mp4");
    std::filesystem::copy_file(media.clip(), damagedEvents,
                               std::filesystem::copy_options::overwrite_existing);
    test::writeBytes(media.path("damaged.events.json"), "[{\"kind\": 12");

    const struct {
        const char* name;
        std::filesystem::path movie;
        std::vector<InteractionEvent> events;
        std::size_t steps;
        const char* status;
    } cases[] = {
        {"events file beside the movie", withEvents, takeEvents, 1, "Loaded 2.0s"},
        {"no events file", media.clip(), {}, 0, "Loaded 2.0s"},
        {"damaged events file", damagedEvents, {}, 0, "Loaded 2.0s; damaged.events.json was not read: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        import(c.movie);
        EXPECT_EQ(studio->sourceVideoURL(), c.movie);
        EXPECT_EQ(studio->events(), c.events);
        ASSERT_EQ(studio->sopSteps().size(), c.steps);
        if (c.steps > 0) EXPECT_EQ(studio->sopSteps()[0].actionTitle, "Click Publish");
        EXPECT_TRUE(studio->fillerCuts().empty());
        EXPECT_EQ(studio->cleanedAudioURL(), std::nullopt);
        EXPECT_TRUE(studio->dubbedAudioURLs().empty());
        for (const DubLanguage& language : studio->dubLanguages()) {
            EXPECT_NE(language.status, DubLanguage::DubStatus::ready) << language.id;
            EXPECT_EQ(language.sampleLine, "") << language.id;  // no caption from another voice
        }
        EXPECT_EQ(studio->proof().fillerSecondsRemoved, 0.0);
        EXPECT_EQ(studio->proof().snrGainDB, std::nullopt);
        EXPECT_EQ(studio->waveformPeaks().size(), 96u);
        EXPECT_NE(studio->waveformPeaks(), demoPeaks);
        EXPECT_TRUE(studio->statusLabel().startsWith(QString::fromUtf8(c.status)))
            << studio->statusLabel().toStdString();
        EXPECT_NEAR(studio->effectiveDuration(), studio->duration(), 1.0 / 60);
    }

    // A silent movie gets a flat waveform, not the last one's.
    import(media.blueClip());
    EXPECT_TRUE(studio->waveformPeaks().empty() ||
                std::all_of(studio->waveformPeaks().begin(), studio->waveformPeaks().end(),
                            [](float peak) { return peak == 0.0f; }));
}

// The length shown beside the playhead is the export's: cuts past the end of the movie take
// nothing out of it.
TEST_F(StudioImportTest, TheExportLengthCountsOnlyCutsWithinTheMovie) {
    import(StudioMedia::shared().clip());
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> cuts;
        double removed;  // seconds the export loses
    } cases[] = {
        {"no cuts", {}, 0.0},
        {"a cut inside", {{0.5, 1.0}}, 0.5},
        {"cuts after the end", {{2.5, 4.0}, {8.66, 10.43}}, 0.0},
        {"everything cut: nothing is taken out", {{0.0, 3.0}}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FillerCutRegion> cuts;
        for (const auto& [from, to] : c.cuts)
            cuts.push_back({Uuid::random(), from, to, "", CutReason::silence, true});
        studio->setFillerCuts(cuts);
        EXPECT_NEAR(studio->effectiveDuration(), studio->duration() - c.removed, 1.0 / 60);
        EXPECT_DOUBLE_EQ(studio->effectiveDuration(), studio->exportTimeline().length());
    }
    // A cut over the end keeps what lies before it.
    studio->setFillerCuts({FillerCutRegion{Uuid::random(), 1.5, 4.0, "", CutReason::silence, true}});
    EXPECT_NEAR(studio->effectiveDuration(), 1.5, 1.0 / 60);
}

// ---- preview audio ---------------------------------------------------------------------------

class StudioPreviewAudioTest : public StudioImportTest {};

TEST_F(StudioPreviewAudioTest, PlaysTheChosenTrackOnlyWhilePlaying) {
    auto& media = StudioMedia::shared();
    const auto tone = media.path("tone-2s.wav");
    test::writeWav(tone, 8000, 1, std::vector<std::int16_t>(16000, 3000));
    test::writeBytes(media.path("garbage.wav"), "RIFF but not really");

    const struct {
        const char* name;
        std::optional<std::filesystem::path> movie;
        std::optional<std::filesystem::path> cleaned;
        std::optional<std::filesystem::path> dub;
        bool player;
    } cases[] = {
        {"no track", std::nullopt, std::nullopt, std::nullopt, false},
        {"cleaned track", std::nullopt, tone, std::nullopt, true},
        {"unreadable cleaned track", std::nullopt, media.path("garbage.wav"), std::nullopt, false},
        {"missing cleaned track", std::nullopt, media.path("gone.wav"), std::nullopt, false},
        {"dub before cleaned", std::nullopt, media.path("garbage.wav"), tone, true},
        {"the movie's own sound", media.clip(), std::nullopt, std::nullopt, true},
        {"a silent movie", media.blueClip(), std::nullopt, std::nullopt, false},
    };
    // A dub language is active (English speaks the user's own voice unless its dub is chosen).
    studio->setActiveLanguageID(QStringLiteral("es"));
    for (const auto& c : cases) {
        studio->setSourceVideoURL(c.movie);
        studio->setCleanedAudioURL(c.cleaned);
        std::map<QString, std::filesystem::path> dubs;
        if (c.dub) dubs[QStringLiteral("es")] = *c.dub;
        studio->setDubbedAudioURLs(dubs);

        studio->togglePlayback();
        ASSERT_TRUE(studio->isPlaying());
        EXPECT_EQ(studio->audioPlayer() != nullptr, c.player) << c.name;
        studio->togglePlayback();
        EXPECT_FALSE(studio->isPlaying());
        EXPECT_EQ(studio->audioPlayer(), nullptr) << c.name;
    }
}

TEST_F(StudioPreviewAudioTest, StartsAtThePlayheadWithinTheTrack) {
    const auto tone = StudioMedia::shared().path("tone-2s.wav");
    test::writeWav(tone, 8000, 1, std::vector<std::int16_t>(16000, 3000));
    studio->setCleanedAudioURL(tone);

    // Without an output device nothing moves; with one, playback has barely begun.
    const struct { double playhead, start; } cases[] = {{1.0, 1.0}, {15.0, 1.95}, {0.0, 0.0}};
    for (const auto& c : cases) {
        studio->setCurrentTime(c.playhead);
        studio->startPreviewAudioIfAvailable();
        ASSERT_NE(studio->audioPlayer(), nullptr);
        EXPECT_NEAR(studio->audioPlayer()->currentTime(), c.start, 0.25) << c.playhead;
        EXPECT_DOUBLE_EQ(studio->audioPlayer()->length(), 2.0);
    }

    // Playback that reaches the end of the timeline starts again from the first kept moment (the
    // demo's first 0.62 s are a proposed cut), and so does the track.
    studio->togglePlayback();
    studio->setCurrentTime(studio->duration() - 0.001);
    studio->playbackTick();
    EXPECT_EQ(studio->currentTime(), 0.62);
    ASSERT_NE(studio->audioPlayer(), nullptr);
    EXPECT_NEAR(studio->audioPlayer()->currentTime(), 0.62, 0.25);
    studio->togglePlayback();
}

}  // namespace
}  // namespace lumaquill
