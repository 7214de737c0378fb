/*
 * Pins down the records that DemoSampleFactory::makeLivingSample builds: eleven interaction
 * events, five cuts, four steps, the proof metrics, and a 180-value waveform derived from the
 * cuts. It also checks that a given picture replaces only the screenshot. Most tests pass a tiny
 * picture through recordsOnlySample, so no 2560x1600 screenshot is rendered. Only
 * CustomPictureReplacesTheScreenshotOnly starts a QGuiApplication and renders one. Ids are fresh
 * on each call, so each expected record copies the id of the actual record and then compares
 * whole.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/demo/DemoSampleFactory.h"
#include "engine/demo/GuiApplication.h"

namespace lumaquill {
namespace {

using Bundle = DemoSampleFactory::SampleBundle;

// A sample with a tiny custom picture, so the tests of the records do not pay for a screenshot.
Bundle recordsOnlySample() {
    // A non-null picture is used as the sample's source image as it is; its size and format do not
    // matter to the records.
    QImage picture(4, 3, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    return DemoSampleFactory::makeLivingSample(picture);
}

TEST(DemoSample, EventsAreTheDashboardWalkthrough) {
    struct Row {
        double t, x, y;
        InteractionKind kind;
        const char* role;
        const char* title;
        std::optional<NormalizedRect> bounds;
        const char* app;
        const char* window;
    };
    using K = InteractionKind;
    const Row rows[] = {
        {0, 0.5, 0.5, K::move, "AXWindow", "Release 2.4", std::nullopt, "Quaymark", "Release 2.4"},
        {0.9, 0.12, 0.21, K::move, "AXRow", "Overview", std::nullopt, "", ""},
        {1.4, 0.115, 0.206, K::click, "AXButton", "Overview", NormalizedRect{0.015, 0.184, 0.205, 0.048},
         "Quaymark", "Release 2.4"},
        {4.9, 0.36, 0.3, K::move, "AXGroup", "Release 2.4", std::nullopt, "", ""},
        {5.2, 0.39, 0.31, K::click, "AXStaticText", "Metrics", NormalizedRect{0.27, 0.22, 0.28, 0.175},
         "Quaymark", "Release 2.4"},
        {7.0, 0.42, 0.56, K::move, "AXGroup", "Checks", std::nullopt, "", ""},
        {7.4, 0.41, 0.565, K::click, "AXButton", "Checks", NormalizedRect{0.275, 0.53, 0.24, 0.065},
         "Quaymark", "Release 2.4"},
        {14.8, 0.8, 0.56, K::move, "AXButton", "Publish", std::nullopt, "", ""},
        {15.2, 0.835, 0.562, K::click, "AXButton", "Publish", NormalizedRect{0.76, 0.525, 0.155, 0.072},
         "Quaymark", "Release 2.4"},
        {17.5, 0.56, 0.48, K::move, "AXWindow", "Release 2.4", std::nullopt, "", ""},
        {19.1, 0.56, 0.48, K::move, "AXWindow", "Release 2.4", std::nullopt, "", ""},
    };
    const Bundle sample = recordsOnlySample();
    // The duration equals the time of the last event, 19.1 s.
    EXPECT_EQ(sample.duration, 19.1);
    ASSERT_EQ(sample.events.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        // The id is taken from the actual event, so the equality checks every other field.
        const InteractionEvent expected{
            sample.events[i].id, r.t, r.x, r.y, r.kind, r.role, r.title, r.bounds, r.app, r.window};
        EXPECT_EQ(sample.events[i], expected) << "event " << i + 1;
    }
}

TEST(DemoSample, CutsStepsAndProof) {
    const Bundle sample = recordsOnlySample();

    const struct {
        double start, end;
        const char* token;
        CutReason reason;
    } cuts[] = {
        {0, 0.62, "[silence 0.62s]", CutReason::silence},
        {3.16, 4.51, "\"Um,\"", CutReason::filler},
        {8.66, 10.43, "\"Ah,\"", CutReason::filler},
        {13.28, 14.44, "[silence 1.16s]", CutReason::silence},
        {18.16, 19.07, "[silence 0.91s]", CutReason::silence},
    };
    ASSERT_EQ(sample.fillerCuts.size(), std::size(cuts));
    for (std::size_t i = 0; i < std::size(cuts); ++i) {
        // Every cut is expected with its last flag set to true.
        const FillerCutRegion expected{sample.fillerCuts[i].id, cuts[i].start,  cuts[i].end,
                                       cuts[i].token,           cuts[i].reason, true};
        EXPECT_EQ(sample.fillerCuts[i], expected) << "cut " << i + 1;
    }
    // shortBadge turns the quoted token "Um," into um, lowercase, with no quotes or comma.
    EXPECT_EQ(sample.fillerCuts[1].shortBadge(), "um");
    EXPECT_EQ(sample.fillerCuts[2].shortBadge(), "ah");

    const struct {
        std::int64_t number;
        double timestamp;
        const char* title;
        const char* role;
        const char* detail;
    } steps[] = {
        {1, 1.4, "Open Overview", "AXButton", "Selects the active Release 2.4 workspace."},
        {2, 5.2, "Inspect Build Health", "AXStaticText",
         "Verifies 99.94% crash-free sessions across Mac & iOS."},
        {3, 7.4, "Verify All Checks", "AXButton", "Confirms signing, notarization, and release assets."},
        {4, 15.2, "Click Publish", "AXButton", "Ships the notarized universal build to users."},
    };
    ASSERT_EQ(sample.sopSteps.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const SOPStep expected{sample.sopSteps[i].id, steps[i].number, steps[i].timestamp,
                               steps[i].title,        steps[i].role,   steps[i].detail};
        EXPECT_EQ(sample.sopSteps[i], expected) << "step " << i + 1;
    }

    const QuillProofMetrics& proof = sample.proof;
    EXPECT_EQ(proof.fps, 60);
    // Four, matching the four clicks among the events and the four steps.
    EXPECT_EQ(proof.axTargetsCount, 4);
    // The five cut lengths are 0.62 + 1.35 + 1.77 + 1.16 + 0.91 = 5.81 s. The sum of doubles is
    // not exact, hence EXPECT_NEAR.
    EXPECT_NEAR(proof.fillerSecondsRemoved, 5.81, 1e-12);
    EXPECT_EQ(proof.denoisedLUFS, -16.0);
    EXPECT_EQ(proof.snrGainDB, 40.4);
    EXPECT_EQ(proof.parakeetRTFx, 84.7);
    EXPECT_EQ(proof.dubLanguagesReady, 9);
    EXPECT_EQ(proof.offlineBytesUploaded, 0);
}

TEST(DemoSample, TwoSamplesDifferOnlyInRecordIds) {
    Bundle a = recordsOnlySample();
    Bundle b = recordsOnlySample();
    std::set<Uuid> ids;
    auto takeIds = [&ids](Bundle& bundle) {
        // std::exchange collects each id and blanks it, so the two bundles can then be compared
        // record by record.
        for (auto& e : bundle.events) ids.insert(std::exchange(e.id, Uuid()));
        for (auto& c : bundle.fillerCuts) ids.insert(std::exchange(c.id, Uuid()));
        for (auto& s : bundle.sopSteps) ids.insert(std::exchange(s.id, Uuid()));
    };
    takeIds(a);
    takeIds(b);
    // Two bundles of 11 events, 5 cuts and 4 steps give 40 ids. A set of that size means no id
    // repeats, within a bundle or across the two.
    EXPECT_EQ(ids.size(), 2u * (11 + 5 + 4));
    // The set holds the original ids, so no record was created with the default Uuid.
    EXPECT_FALSE(ids.contains(Uuid()));
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.fillerCuts, b.fillerCuts);
    EXPECT_EQ(a.sopSteps, b.sopSteps);
    EXPECT_EQ(a.proof, b.proof);
    EXPECT_EQ(a.waveformPeaks, b.waveformPeaks);
}

TEST(DemoSample, CustomPictureReplacesTheScreenshotOnly) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    const Bundle sample = DemoSampleFactory::makeLivingSample(picture);
    EXPECT_EQ(sample.sourceImage, picture);
    EXPECT_EQ(sample.events.size(), 11u);
    // The waveform comes from the cuts alone, whatever picture is given.
    EXPECT_EQ(sample.waveformPeaks, DemoSampleFactory::waveformPeaks(sample.fillerCuts));

    // Rendering the default screenshot needs a QGuiApplication; the records-only tests above do
    // not.
    test::ensureGuiApplication();
    const Bundle drawn = DemoSampleFactory::makeLivingSample();
    EXPECT_EQ(drawn.sourceImage.size(), QSize(2560, 1600));
    // A null picture falls back to the rendered 2560x1600 screenshot, the same as passing no
    // picture.
    const Bundle nullPicture = DemoSampleFactory::makeLivingSample(QImage());
    EXPECT_EQ(nullPicture.sourceImage.size(), QSize(2560, 1600));
}

TEST(DemoSample, WaveformPeaksFollowTheCuts) {
    const Bundle sample = recordsOnlySample();
    const std::vector<float>& peaks = sample.waveformPeaks;
    // 180 peaks spread over 19.1 s: peak i stands at t = i / 180 * 19.1 s, about 0.106 s apart.
    ASSERT_EQ(peaks.size(), 180u);

    // Peaks 0 to 5 (t up to 0.53 s) fall in the opening silence cut, which ends at 0.62 s. Peaks 6
    // and 7 are speech. Peak 179, at about 18.99 s, lies in the last silence.
    const struct {
        int index;
        double value;
    } examples[] = {{0, 0.05},   {1, 0.0752}, {2, 0.0773}, {3, 0.0542},  {4, 0.0727},
                    {5, 0.0788}, {6, 0.5603}, {7, 0.6549}, {179, 0.0521}};
    for (const auto& e : examples) EXPECT_NEAR(peaks[e.index], e.value, 0.00005) << "peak " << e.index;

    int filler = 0, silence = 0, speech = 0;
    for (int i = 0; i < 180; ++i) {
        // Rebuilds each peak's time and takes the first cut that holds it, both ends included, as
        // the next test pins down.
        const double t = double(i) / 180 * 19.1;
        const FillerCutRegion* region = nullptr;
        for (const auto& cut : sample.fillerCuts) {
            if (cut.startTime <= t && t <= cut.endTime) {
                region = &cut;
                break;
            }
        }
        const float v = peaks[i];
        if (region == nullptr) {
            ++speech;
            EXPECT_TRUE(v >= 0.18f && v <= 0.96f) << i << " " << v;
            // Speech peaks follow this formula exactly. For example, i = 6 gives cos(1.62) *
            // sin(3.78) * 0.35 + 0.55 ≈ 0.5603, inside the clamp range 0.18 to 0.96.
            EXPECT_NEAR(v, std::clamp(std::cos(0.27 * i) * std::sin(0.63 * i) * 0.35 + 0.55, 0.18, 0.96),
                        1e-6);
        } else if (region->reason == CutReason::filler) {
            ++filler;
            // Only the ranges are checked here for filler and silence; the next test checks their
            // exact formulas.
            EXPECT_TRUE(v >= 0.14f && v <= 0.34f) << i << " " << v;
        } else {
            ++silence;
            EXPECT_TRUE(v >= 0.05f && v <= 0.08f) << i << " " << v;
        }
    }
    EXPECT_GT(filler, 0);
    EXPECT_GT(silence, 0);
    EXPECT_GT(speech, 0);
}

TEST(DemoSample, WaveformTakesTheFirstRegionWithBothEndsIncluded) {
    // t of peak 90 is exactly 9.55 s: a silence ending there wins over a filler listed after it.
    const double t90 = 90.0 / 180 * 19.1;
    const std::vector<FillerCutRegion> cuts{
        {Uuid::random(), 9.0, t90, "", CutReason::silence, false},
        {Uuid::random(), t90, 12.0, "", CutReason::filler, true},
    };
    const std::vector<float> peaks = DemoSampleFactory::waveformPeaks(cuts);
    // Peak 90 lies in both cuts and takes the silence value |sin(i)| * 0.03 + 0.05, because the
    // silence comes first in the list.
    EXPECT_FLOAT_EQ(peaks[90], float(std::abs(std::sin(90.0)) * 0.03 + 0.05));
    // Peak 91, at about 9.656 s, lies only in the filler, whose value is sin(1.9 * i) * 0.1 +
    // 0.24.
    EXPECT_FLOAT_EQ(peaks[91], float(std::sin(1.9 * 91) * 0.1 + 0.24));
    // With no cuts every peak is speech. Peak 0 is cos(0) * sin(0) * 0.35 + 0.55 = 0.55.
    EXPECT_FLOAT_EQ(DemoSampleFactory::waveformPeaks({})[0], 0.55f);
}

}  // namespace
}  // namespace lumaquill
