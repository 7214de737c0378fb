#include <QSignalSpy>

#include "studio/StudioFixture.h"
#include "studio/StudioViewModel.h"

namespace lumaquill {
namespace {

using test::StudioTest;

class StudioTimelineTest : public StudioTest {
protected:
    void SetUp() override {
        StudioTest::SetUp();
        studio = std::make_unique<StudioViewModel>(std::nullopt, false, std::nullopt);
    }

    void useCuts(std::vector<std::pair<double, double>> ranges, bool enabled = true) {
        std::vector<FillerCutRegion> cuts;
        for (auto [start, end] : ranges) {
            cuts.push_back(FillerCutRegion{Uuid::random(), start, end, "", CutReason::silence, enabled});
        }
        studio->setFillerCuts(cuts);
    }

    std::unique_ptr<StudioViewModel> studio;
};

TEST_F(StudioTimelineTest, ScrubClampsToTheTimeline) {
    const struct { double to, expected; } cases[] = {{-3, 0}, {5.5, 5.5}, {100, 19.1}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        studio->scrub(c.to);
        EXPECT_DOUBLE_EQ(studio->currentTime(), c.expected) << c.to;
    }
}

TEST_F(StudioTimelineTest, CurrentCameraStatePicksTheNearestFrame) {
    const auto& baked = studio->bakedTimeline();
    studio->scrub(1.0 + 0.5 / 60);  // exactly half way: away from zero
    EXPECT_EQ(studio->currentCameraState(), baked[61]);
    studio->setCurrentTime(1000);
    EXPECT_EQ(studio->currentCameraState(), baked.back());

    studio->setEvents({});
    studio->setDuration(std::numeric_limits<double>::infinity());
    studio->rebuildTimeline();
    ASSERT_TRUE(studio->bakedTimeline().empty());
    studio->setCurrentTime(2.5);
    CameraFrameState resting = studio->currentCameraState();
    EXPECT_EQ(resting.time, 2.5);
    EXPECT_EQ(resting.sourceTime, 2.5);
    EXPECT_EQ(resting.zoom, 1.0f);
    EXPECT_EQ(resting.cursorX, 0.5f);
}

TEST_F(StudioTimelineTest, ExportTimelineDropsCutFramesAndRenumbers) {
    studio->setDuration(3);
    studio->rebuildTimeline();
    ASSERT_EQ(studio->bakedTimeline().size(), 180u);

    useCuts({{1.0, 2.0}});
    auto cut = studio->exportTimeline().frames;
    ASSERT_EQ(cut.size(), 120u);
    for (std::size_t k = 0; k < cut.size(); ++k) EXPECT_DOUBLE_EQ(cut[k].time, static_cast<double>(k) / 60);
    EXPECT_LT(cut[59].sourceTime, 1.0);
    EXPECT_NEAR(cut[60].sourceTime, 2.0, 1e-9);

    useCuts({{1.0, 2.0}}, false);
    EXPECT_EQ(studio->exportTimeline().frames, studio->bakedTimeline());
    useCuts({{0, 3}});
    EXPECT_EQ(studio->exportTimeline().frames, studio->bakedTimeline());
    useCuts({{1.0, 2.0}});
    studio->setAutoCutFillers(false);
    EXPECT_EQ(studio->exportTimeline().frames, studio->bakedTimeline());
}

TEST_F(StudioTimelineTest, PlaybackTickSkipsEnabledCutsAndLoops) {
    const struct {
        const char* name;
        bool enabled;
        bool autoCut;
        double from, expected;
    } cases[] = {
        {"lands in a cut", true, true, 2.01 - 1.0 / 60, 2.5},
        {"cut disabled", false, true, 2.01 - 1.0 / 60, 2.01},
        {"auto cut off", true, false, 2.01 - 1.0 / 60, 2.01},
        {"end loops to 0", true, true, 19.09, 0},
    };
    for (const auto& c : cases) {
        useCuts({{2.0, 2.5}}, c.enabled);
        studio->setAutoCutFillers(c.autoCut);
        studio->setCurrentTime(c.from);
        studio->playbackTick();
        EXPECT_NEAR(studio->currentTime(), c.expected, 1e-9) << c.name;
    }
}

TEST_F(StudioTimelineTest, TogglePlaybackRunsATimerThatAdvancesThePlayhead) {
    studio->scrub(1.0);
    studio->togglePlayback();
    EXPECT_TRUE(studio->isPlaying());
    EXPECT_TRUE(studio->hasPlaybackTimer());
    QSignalSpy moves(studio.get(), &StudioViewModel::currentTimeChanged);
    EXPECT_TRUE(moves.wait(2000));
    EXPECT_GT(studio->currentTime(), 1.0);

    studio->togglePlayback();
    EXPECT_FALSE(studio->isPlaying());
    EXPECT_FALSE(studio->hasPlaybackTimer());
    const double stopped = studio->currentTime();
    QCoreApplication::processEvents();
    EXPECT_EQ(studio->currentTime(), stopped);
}

TEST_F(StudioTimelineTest, PreviewAudioPrefersTheActiveDub) {
    EXPECT_FALSE(studio->previewAudioFile());
    studio->setCleanedAudioURL(std::filesystem::path("/tmp/clean.wav"));
    EXPECT_EQ(studio->previewAudioFile(), std::filesystem::path("/tmp/clean.wav"));
    studio->setDubbedAudioURLs({{"ja", "/tmp/ja.wav"}});
    EXPECT_EQ(studio->previewAudioFile(), std::filesystem::path("/tmp/clean.wav"));
    studio->setActiveLanguageID("ja");
    EXPECT_EQ(studio->previewAudioFile(), std::filesystem::path("/tmp/ja.wav"));
}

TEST_F(StudioTimelineTest, RenderedPreviewImageSizeFollowsTheAspectPreset) {
    ASSERT_TRUE(studio->compositor()) << "the GPU compositor (llvmpipe at least) must be available";
    const struct {
        AspectPreset preset;
        int width, height;
    } cases[] = {{AspectPreset::mac16x10, 1600, 1000},
                 {AspectPreset::wide16x9, 1600, 900},
                 {AspectPreset::square1x1, 1440, 1440},
                 {AspectPreset::vertical9x16, 1080, 1920}};
    for (const auto& c : cases) {
        studio->setAspectPreset(c.preset);
        auto image = studio->renderedPreviewImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        EXPECT_EQ(image->deviceIndependentSize().toSize(), QSize(c.width / 2, c.height / 2));
    }
}

}  // namespace
}  // namespace lumaquill
