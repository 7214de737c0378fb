/*
 * Drives a StudioViewModel, built with no optional inputs, through scrubbing, camera-frame lookup,
 * export timelines, trims, cuts, sped-up ranges, playback ticks, the playback timer, the preview
 * audio choice and the preview image size, checking each result against numbers worked out at 60
 * frames a second. SetUp builds a fresh view model for every test after the base fixture's own
 * setup. Table-driven tests reuse that one model across cases, so each case sets every control it
 * relies on before it checks anything.
 */
#include <QSignalSpy>

#include "studio/SingleVideoExport.h"
#include "studio/StudioFixture.h"
#include "studio/StudioViewModel.h"

namespace lumaquill {
namespace {

using test::StudioTest;

class StudioTimelineTest : public StudioTest {
protected:
    void SetUp() override {
        // The base fixture runs first so whatever it prepares is in place before the view model is
        // built.
        StudioTest::SetUp();
        studio = std::make_unique<StudioViewModel>(std::nullopt, false, std::nullopt);
    }

    // Builds one silence cut per range, each with a fresh random id and empty text, all sharing
    // the same enabled flag, and hands the whole list to setFillerCuts in one call.
    void useCuts(std::vector<std::pair<double, double>> ranges, bool enabled = true) {
        std::vector<FillerCutRegion> cuts;
        for (auto [start, end] : ranges) {
            cuts.push_back(FillerCutRegion{Uuid::random(), start, end, "", CutReason::silence, enabled});
        }
        studio->setFillerCuts(cuts);
    }

    // Recreated by SetUp for each test, so no state carries over between tests.
    std::unique_ptr<StudioViewModel> studio;
};

TEST_F(StudioTimelineTest, ScrubClampsToTheTimeline) {
    // Clamping to 19.1 means the default timeline ends at 19.1 s; a negative time and NaN both
    // land on 0, and a time inside the range such as 5.5 is kept.
    const struct { double to, expected; } cases[] = {{-3, 0}, {5.5, 5.5}, {100, 19.1}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        studio->scrub(c.to);
        EXPECT_DOUBLE_EQ(studio->currentTime(), c.expected) << c.to;
    }
}

TEST_F(StudioTimelineTest, CurrentCameraStatePicksTheNearestFrame) {
    const auto& baked = studio->bakedTimeline();
    // 1.0 + 0.5 / 60 is frame 60.5, so rounding half away from zero picks frame 61 rather than 60.
    studio->scrub(1.0 + 0.5 / 60);  // exactly half way: away from zero
    EXPECT_EQ(studio->currentCameraState(), baked[61]);
    // A time far past the end still gives a frame: the last baked one.
    studio->setCurrentTime(1000);
    EXPECT_EQ(studio->currentCameraState(), baked.back());

    // With no events and an infinite duration the rebuild bakes no frames, so the camera state
    // falls back to a resting frame at the current time, with zoom 1 and the cursor centred at
    // 0.5.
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
    // 3 s at 60 frames a second bakes 180 frames.
    studio->setDuration(3);
    studio->rebuildTimeline();
    ASSERT_EQ(studio->bakedTimeline().size(), 180u);

    // Removing 1.0 ... 2.0 drops 60 frames, leaving 120. The export times are renumbered as k /
    // 60, while frame 60 keeps source time 2.0, the first frame after the cut.
    useCuts({{1.0, 2.0}});
    auto cut = studio->exportTimeline().frames;
    ASSERT_EQ(cut.size(), 120u);
    for (std::size_t k = 0; k < cut.size(); ++k) EXPECT_DOUBLE_EQ(cut[k].time, static_cast<double>(k) / 60);
    EXPECT_LT(cut[59].sourceTime, 1.0);
    EXPECT_NEAR(cut[60].sourceTime, 2.0, 1e-9);

    // A disabled cut, a cut covering the whole 0 ... 3 take, and an enabled cut with auto-cut off
    // each leave the export identical to the baked timeline.
    useCuts({{1.0, 2.0}}, false);
    EXPECT_EQ(studio->exportTimeline().frames, studio->bakedTimeline());
    useCuts({{0, 3}});
    EXPECT_EQ(studio->exportTimeline().frames, studio->bakedTimeline());
    useCuts({{1.0, 2.0}});
    studio->setAutoCutFillers(false);
    EXPECT_EQ(studio->exportTimeline().frames, studio->bakedTimeline());
}

// The trim and the user's cuts remove frames whatever auto-cut says, each second counted once
// where they overlap proposed cuts; playback jumps over them and loops within the trim.
TEST_F(StudioTimelineTest, TrimAndManualCutsShapeTheExportAndPlayback) {
    // Every case runs on the same 3 s take (180 frames) with a proposed filler cut at 2.0 ... 2.5,
    // which counts only when auto-cut is on.
    studio->setDuration(3);
    const struct {
        const char* name;
        TrimRange trim;
        std::vector<ManualCut> manual;
        bool autoCut;
        std::size_t frames;
        double effective;
        double playFrom, playsTo;
        std::vector<std::pair<double, double>> sound;  // the stretches of sound the export keeps
    } cases[] = {
        {"trim both ends", {0.5, 2.5}, {}, false, 120, 2.0, 2.49, 0.5, {{0.5, 2.5}}},
        {"manual cut with auto-cut off",
         {},
         {{Uuid::random(), 1.0, 1.5, true}},
         false,
         150,
         2.5,
         0.99,
         1.5,
         {{0.0, 1.0}, {1.5, 3.0}}},
        {"switched-off manual cut",
         {},
         {{Uuid::random(), 1.0, 1.5, false}},
         false,
         180,
         3.0,
         0.99,
         0.99 + 1.0 / 60,
         {}},
        // The proposed cut 2.0 ... 2.5 with a manual 2.25 ... 2.75 and the trim at 2.7: 2.0 ... 3.0 go.
        {"overlaps counted once",
         {0, 2.7},
         {{Uuid::random(), 2.25, 2.75, true}},
         true,
         120,
         2.0,
         1.99,
         0.0,
         {}},
        {"trim start only", {1.0, std::nullopt}, {}, false, 120, 2.0, 2.99, 1.0, {{1.0, 3.0}}},
    };
    // Each case restores the proposed cut and sets auto-cut, the trim and the manual cuts, so
    // nothing from the previous case leaks in. For example, a trim of 0.5 ... 2.5 keeps 2 s (120
    // frames), and a tick from 2.49 passes the trim end and loops back to 0.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useCuts({{2.0, 2.5}});
        studio->setAutoCutFillers(c.autoCut);
        studio->setTrim(c.trim);
        studio->setManualCuts(c.manual);
        // For the manual cut 1.0 ... 1.5, 30 frames go: 150 frames, 2.5 s, and a tick from 0.99
        // jumps to the cut's end at 1.5.
        EXPECT_EQ(studio->exportTimeline().size(), c.frames);
        EXPECT_NEAR(studio->effectiveDuration(), c.effective, 1e-9);
        // Every kept stretch must play at tempo 1, because no speed ranges are set here.
        const std::vector<SoundStretch> sound = keptSourceStretches(studio->exportTimeline());
        ASSERT_EQ(sound.size(), c.sound.size());
        for (std::size_t i = 0; i < sound.size(); ++i) {
            EXPECT_NEAR(sound[i].start, c.sound[i].first, 1e-6);
            EXPECT_NEAR(sound[i].end, c.sound[i].second, 1e-6);
            EXPECT_EQ(sound[i].tempo, 1);
        }
        // One tick from the case's start time shows where playback goes after skipping removed
        // parts or looping.
        studio->setCurrentTime(c.playFrom);
        studio->playbackTick();
        EXPECT_NEAR(studio->currentTime(), c.playsTo, 1e-9);
    }
}

// A sped-up range keeps one frame every `speed` frames of the recording (a fractional step shows
// the source between two frames), so the export is shorter by what the range saves; the sound's
// stretches play at the range's tempo and last exactly as long as their frames, and times on the
// recording map to the shortened export.
TEST_F(StudioTimelineTest, SpedUpRangesShortenTheExportAndItsSound) {
    // Auto-cut is off, so only the speed ranges and manual cuts shorten the export.
    studio->setDuration(3);
    studio->setAutoCutFillers(false);
    // Worked sizes: 2x over 1 ... 2 turns 60 frames into 30, giving 180 − 30 = 150; 1.5x over 0.5
    // ... 1.5 gives 40 frames, giving 160, with frame 31 at 0.5 + 1.5 / 60 = 0.525; 8x gives
    // ceil(60 / 8) = 8 frames, giving 128, and the 1 s of sound fills 8 / 60 s, so its tempo is
    // 7.5; the whole take at 2x with 0.5 s cut leaves 2.5 s, or 75 frames.
    const struct {
        const char* name;
        std::vector<SpeedRange> speeds;
        std::vector<ManualCut> cuts;
        SpeedSound sound;
        std::size_t frames;
        std::vector<std::pair<std::size_t, double>> sourceAt;  // export frame -> source time
        std::vector<SoundStretch> stretches;
        std::pair<double, double> exportTimeAt;  // recording time -> export time
    } cases[] = {
        {"2x in the middle",
         {{1.0, 2.0, 2}},
         {},
         SpeedSound::keepPitch,
         150,
         {{59, 59.0 / 60}, {60, 1.0}, {61, 1.0 + 2.0 / 60}, {89, 1.0 + 58.0 / 60}, {90, 2.0}},
         {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}},
         {1.5, 1.25}},
        {"1.5x steps between frames",
         {{0.5, 1.5, 1.5}},
         {},
         SpeedSound::keepPitch,
         160,
         {{30, 0.5}, {31, 0.525}, {32, 0.55}, {69, 1.475}, {70, 1.5}},
         {{0, 0.5, 1}, {0.5, 1.5, 1.5}, {1.5, 3, 1}},
         {2.0, 0.5 + 1.0 / 1.5 + 0.5}},
        // 60 frames at 8x are 8 exported frames; the last reaches past 2.0 s, so its sound stops
        // there and plays a little faster to fill its frames.
        {"8x muted",
         {{1.0, 2.0, 8}},
         {},
         SpeedSound::muteAbove2x,
         128,
         {{60, 1.0}, {67, 1.0 + 56.0 / 60}, {68, 2.0}},
         {{0, 1, 1}, {1, 2, 7.5, true}, {2, 3, 1}},
         {2.5, 1.0 + 8.0 / 60 + 0.5}},
        {"cut inside a 2x range",
         {{0, 3, 2}},
         {{Uuid::random(), 1.0, 1.5, true}},
         SpeedSound::keepPitch,
         75,
         {{29, 58.0 / 60}, {30, 1.5}},
         {{0, 1, 2}, {1.5, 3, 2}},
         {2.0, 0.75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        studio->setSpeedRanges(c.speeds);
        studio->setManualCuts(c.cuts);
        const CameraTimeline& exported = studio->exportTimeline();
        ASSERT_EQ(exported.size(), c.frames);
        // The effective duration is always the exported frame count divided by 60.
        EXPECT_NEAR(studio->effectiveDuration(), c.frames / 60.0, 1e-9);
        for (const auto& [frame, source] : c.sourceAt)
            EXPECT_NEAR(exported.frames[frame].sourceTime, source, 1e-9);
        // The speed ranges and the sound mode decide each stretch's tempo and whether it is muted.
        const std::vector<SoundStretch> sound = keptSourceStretches(exported, c.speeds, c.sound);
        ASSERT_EQ(sound.size(), c.stretches.size());
        double soundLength = 0;
        for (std::size_t i = 0; i < sound.size(); ++i) {
            EXPECT_NEAR(sound[i].start, c.stretches[i].start, 1e-9) << i;
            EXPECT_NEAR(sound[i].end, c.stretches[i].end, 1e-9) << i;
            EXPECT_NEAR(sound[i].tempo, c.stretches[i].tempo, 1e-9) << i;
            EXPECT_EQ(sound[i].muted, c.stretches[i].muted) << i;
            soundLength += sound[i].outputSeconds();
        }
        // The sound, summed over the stretches' output lengths, must last exactly as long as the
        // exported video.
        EXPECT_NEAR(soundLength, studio->effectiveDuration(), 1e-9);
        // For 2x over 1 ... 2, recording time 1.5 maps to 1.0 + 0.5 / 2 = 1.25 in the export.
        EXPECT_NEAR(studio->timeline().exportTimeAt(c.exportTimeAt.first), c.exportTimeAt.second, 1e-9);
    }

    // Playback moves `speed` frames a tick inside a range, one outside it.
    studio->setManualCuts({});
    // Inside the 4x range one tick moves 4 frames (1.5 to 1.5 + 4 / 60); at 0.5, outside it, one
    // tick moves a single frame.
    studio->setSpeedRanges({{1.0, 2.0, 4}});
    studio->setCurrentTime(1.5);
    studio->playbackTick();
    EXPECT_NEAR(studio->currentTime(), 1.5 + 4.0 / 60, 1e-9);
    studio->setCurrentTime(0.5);
    studio->playbackTick();
    EXPECT_NEAR(studio->currentTime(), 0.5 + 1.0 / 60, 1e-9);
}

// The guide follows the export: steps in trimmed or cut parts go, the rest are renumbered and timed
// as the exported video shows them.
TEST_F(StudioTimelineTest, GuideStepsSkipRemovedPartsAndTakeExportTimes) {
    // The trim from 2.0 and the cut 5 ... 7 drop the steps at 1 and 6. Step 3 becomes 3 − 2 = 1
    // and step 10 becomes 10 − 2 − 2 = 6.
    studio->setAutoCutFillers(false);
    studio->setTrim(TrimRange{2.0, std::nullopt});
    studio->setManualCuts({{Uuid::random(), 5.0, 7.0, true}});
    std::vector<SOPStep> steps;
    for (double t : {1.0, 3.0, 6.0, 10.0}) {
        steps.push_back(
            {Uuid::random(), static_cast<std::int64_t>(steps.size()) + 1, t, "Click", "AXButton", ""});
    }
    const std::vector<SOPStep> exported = studio->timeline().exportedSteps(steps);
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(exported[0].id, steps[1].id);
    EXPECT_EQ(exported[0].stepNumber, 1);
    EXPECT_DOUBLE_EQ(exported[0].timestamp, 1.0);
    EXPECT_EQ(exported[1].id, steps[3].id);
    EXPECT_EQ(exported[1].stepNumber, 2);
    EXPECT_DOUBLE_EQ(exported[1].timestamp, 6.0);
    // The step's time picks the same camera frame in the export as its source time in the take.
    const CameraTimeline& timeline = studio->exportTimeline();
    // Looking up export time 6.0 must reach the frame whose source time is 10.0.
    EXPECT_DOUBLE_EQ(timeline.frames[timeline.indexAt(exported[1].timestamp)].sourceTime, 10.0);
}

// From 2.01 − 1 / 60, a tick lands on 2.01, inside the cut 2.0 ... 2.5, so it jumps to 2.5 unless
// the cut is disabled or auto-cut is off. From 19.09, a tick passes the 19.1 end and loops to 0.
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
    // Waits up to 2000 ms for the timer to move the playhead at least once.
    EXPECT_TRUE(moves.wait(2000));
    EXPECT_GT(studio->currentTime(), 1.0);

    studio->togglePlayback();
    EXPECT_FALSE(studio->isPlaying());
    EXPECT_FALSE(studio->hasPlaybackTimer());
    const double stopped = studio->currentTime();
    // Runs any pending events to show no tick still moves the playhead after playback stops.
    QCoreApplication::processEvents();
    EXPECT_EQ(studio->currentTime(), stopped);
}

// With no audio there is no preview file; the cleaned audio wins until a dub exists for the active
// language, and setting that language switches to the dub.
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
    // Every later check needs a working compositor, so the test stops here without one.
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
        // The logical size is half the pixel size in each case, so the image carries a device
        // pixel ratio of 2.
        EXPECT_EQ(image->deviceIndependentSize().toSize(), QSize(c.width / 2, c.height / 2));
    }
}

}  // namespace
}  // namespace lumaquill
