#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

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
    // At once: the movie, the title and the loading text.
    EXPECT_EQ(studio->sourceVideoURL(), clip);
    EXPECT_EQ(studio->cleanedAudioURL(), std::nullopt);
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("clip.pelliwick"));
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Loading video…"));
    ASSERT_TRUE(finished.wait(30000));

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

TEST_F(StudioImportTest, FilesThatAreNoMovieStillEndLoaded) {
    auto& media = StudioMedia::shared();
    test::writeBytes(media.path("broken.mov"), "not a movie at all");
    for (const auto& file : {media.path("missing.mp4"), media.path("broken.mov")}) {
        const double duration = studio->duration();
        const std::vector<float> peaks = studio->waveformPeaks();
        const QImage picture = studio->sourceImage();
        import(file);
        EXPECT_EQ(studio->projectTitle(), QString::fromStdString(file.stem().string()) + ".pelliwick");
        EXPECT_EQ(studio->duration(), duration);
        char expected[32];
        std::snprintf(expected, sizeof expected, "Loaded %.1fs", duration);
        EXPECT_EQ(studio->statusLabel(), QString::fromLatin1(expected)) << file;
        EXPECT_EQ(studio->waveformPeaks(), peaks);
        EXPECT_EQ(studio->sourceImage(), picture);
        EXPECT_EQ(studio->videoFrameGenerator(), nullptr);
        studio->scrub(1.0);  // no movie: no frame request
        EXPECT_FALSE(studio->isFetchingVideoFrame());
    }
}

// A second import started before the first has finished wins, whichever finishes first.
TEST_F(StudioImportTest, ALaterImportIsNotOverwrittenByAnEarlierOne) {
    auto& media = StudioMedia::shared();
    const auto blue = media.blueClip();
    const auto red = media.clip();
    QSignalSpy finished(studio.get(), &StudioViewModel::importFinished);
    studio->importVideo(blue);
    studio->importVideo(red);
    ASSERT_TRUE(finished.wait(30000));
    WorkerPool::shared().waitUntilIdle();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("clip.pelliwick"));
    EXPECT_NEAR(studio->duration(), 2.0, 0.04);
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Loaded 2.0s"));
    EXPECT_GT(qRed(studio->sourceImage().pixel(32, 24)), 240);
    EXPECT_EQ(studio->sourceVideoURL(), red);
}

TEST_F(StudioImportTest, LiveFramesFollowThePlayheadOneRequestAtATime) {
    if (!studio->compositor()) GTEST_SKIP() << "no GPU compositor on this machine";
    import(StudioMedia::shared().indexed());
    ASSERT_EQ(frameIndex(studio->sourceImage()), 0);

    studio->scrub(1.00);
    EXPECT_TRUE(studio->isFetchingVideoFrame());
    EXPECT_EQ(studio->lastFetchedFrameBucket(), 24);
    ASSERT_TRUE(waitForLiveFrame());
    EXPECT_EQ(frameIndex(studio->sourceImage()), 10);
    const auto texture = studio->sourceTexture();
    ASSERT_NE(texture, nullptr);

    studio->scrub(1.02);  // same bucket: nothing asked
    EXPECT_FALSE(studio->isFetchingVideoFrame());
    EXPECT_EQ(studio->sourceTexture(), texture);

    studio->scrub(2.0);
    EXPECT_TRUE(studio->isFetchingVideoFrame());
    studio->scrub(2.5);  // dropped while the request for 2.0 is out
    EXPECT_EQ(studio->lastFetchedFrameBucket(), 48);
    ASSERT_TRUE(waitForLiveFrame());
    EXPECT_EQ(frameIndex(studio->sourceImage()), 20);
    EXPECT_NE(studio->sourceTexture(), texture);

    studio->scrub(2.5);
    EXPECT_EQ(studio->lastFetchedFrameBucket(), 60);
    ASSERT_TRUE(waitForLiveFrame());
    EXPECT_EQ(frameIndex(studio->sourceImage()), 25);

    // Playback asks for frames too; the studio may go away with a request outstanding.
    studio->scrub(0.5);
    EXPECT_TRUE(studio->isFetchingVideoFrame());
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
        std::optional<std::filesystem::path> cleaned;
        std::optional<std::filesystem::path> dub;
        bool player;
    } cases[] = {
        {"no track", std::nullopt, std::nullopt, false},
        {"cleaned track", tone, std::nullopt, true},
        {"unreadable cleaned track", media.path("garbage.wav"), std::nullopt, false},
        {"missing cleaned track", media.path("gone.wav"), std::nullopt, false},
        {"dub before cleaned", media.path("garbage.wav"), tone, true},
    };
    for (const auto& c : cases) {
        studio->setCleanedAudioURL(c.cleaned);
        std::map<QString, std::filesystem::path> dubs;
        if (c.dub) dubs[QStringLiteral("en")] = *c.dub;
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
