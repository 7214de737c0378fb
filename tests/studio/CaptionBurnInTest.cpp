#include <QImage>
#include <cmath>

#include "engine/media/VideoFrameGenerator.h"
#include "studio/StudioCommandFixture.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
namespace fs = std::filesystem;

// Where a 1920 x 1080 export's caption band lies: bottom centre, the middle of the text's height.
const QRect kBand(880, 1000, 160, 50);

// How far two pictures differ in the band: the mean absolute difference of their grey values.
double bandDifference(const QImage& a, const QImage& b) {
    const QImage left = a.copy(kBand).convertToFormat(QImage::Format_Grayscale8);
    const QImage right = b.copy(kBand).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < kBand.height(); ++y) {
        for (int x = 0; x < kBand.width(); ++x)
            sum += std::abs(left.pixelColor(x, y).value() - right.pixelColor(x, y).value());
    }
    return sum / (kBand.width() * kBand.height());
}

class CaptionBurnInTest : public StudioCommandTest {
protected:
    void SetUp() override {
        StudioCommandTest::SetUp();
        if (!studio->compositor()) GTEST_SKIP() << "no compositor on this machine";
        fs::create_directories(out);
        studio->setAspectPreset(AspectPreset::wide16x9);
        studio->setFillerCuts({});
    }

    bool waitForExport() {
        return waitUntil([&] { return !studio->isExporting(); }, 300000);
    }

    fs::path out = dir / "out";
};

// Half a second of the demo with 0.2 ... 0.3 s cut out: the export's 0.2 s shows the recording's 0.3 s.
// Each exported frame carries the caption of its recording time, not of its own time.
TEST_F(CaptionBurnInTest, TheExportCarriesTheCaptionOfEachFramesRecordingTime) {
    studio->setDuration(0.5);
    studio->setManualCuts({ManualCut{Uuid::random(), 0.2, 0.3, true}});
    studio->setCaptions(
        {{"en", {{0.05, 0.15, "Hello"}, {0.32, 0.42, "Later"}}}, {"de", {{0.0, 1.0, "Hallo"}}}});
    studio->rebuildTimeline();
    ASSERT_NEAR(studio->effectiveDuration(), 0.4, 0.02);

    const fs::path plain = out / "plain.mp4", captioned = out / "captioned.mp4";
    studio->edit(edits::SetShowCaptions{false});
    panels->answers.push_back(plain);
    studio->exportCurrentMP4(false);
    ASSERT_TRUE(waitForExport());
    studio->edit(edits::SetShowCaptions{true});
    panels->answers.push_back(captioned);
    studio->exportCurrentMP4(false);
    ASSERT_TRUE(waitForExport());
    ASSERT_TRUE(studio->statusLabel().startsWith(QStringLiteral("Exported 1920×1080")))
        << studio->statusLabel().toStdString();

    VideoFrameGenerator withCaptions(captioned, 0.001), without(plain, 0.001);
    const struct {
        double exportTime;
        bool caption;
    } frames[] = {
        {0.10, true},   // recording 0.10: "Hello"
        {0.18, false},  // recording 0.18: between the captions
        {0.27, true},   // recording 0.37: "Later"
        {0.37, false},  // recording 0.47: after it (the export's own 0.37 would be inside it)
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.exportTime);
        const QImage a = withCaptions.copyImage(f.exportTime);
        const QImage b = without.copyImage(f.exportTime);
        ASSERT_EQ(a.size(), QSize(1920, 1080));
        const double difference = bandDifference(a, b);
        if (f.caption) {
            EXPECT_GT(difference, 20);
        } else {
            EXPECT_LT(difference, 2);
        }
    }
    // The band is dark with light text in it.
    const QImage band = withCaptions.copyImage(0.1).copy(kBand).convertToFormat(QImage::Format_Grayscale8);
    int dark = 0, light = 0;
    for (int y = 0; y < band.height(); ++y) {
        for (int x = 0; x < band.width(); ++x) {
            const int value = band.pixelColor(x, y).value();
            dark += value < 50;
            light += value > 200;
        }
    }
    EXPECT_GT(dark, band.width() * band.height() / 3);
    EXPECT_GT(light, 50);
}

// Each language's file carries its own captions; a language without captions has none.
TEST_F(CaptionBurnInTest, EachLanguageOfTheNineCarriesItsOwnCaptions) {
    studio->setDuration(0.1);
    studio->setCaptions({{"en", {{0.0, 1.0, "Hello"}}}, {"es", {{0.0, 1.0, "Hola amigos"}}}});
    studio->rebuildTimeline();
    useEngine("echo '{\"tracks\": []}'");  // no dubs: each language's picture alone
    panels->answers.push_back(out);
    studio->exportAllNineLanguages();
    ASSERT_TRUE(waitForExport());
    ASSERT_EQ(studio->statusLabel(), QStringLiteral("Exported 9/9 Languages"));

    const auto frame = [&](const char* id) {
        return VideoFrameGenerator(out / ("Pelliwick-" + std::string(id) + ".mp4"), 0.001).copyImage(0.05);
    };
    const QImage en = frame("en"), es = frame("es"), de = frame("de"), ja = frame("ja");
    EXPECT_GT(bandDifference(en, de), 20);
    EXPECT_GT(bandDifference(es, de), 20);
    EXPECT_GT(bandDifference(en, es), 5);  // other words
    EXPECT_LT(bandDifference(de, ja), 2);  // neither has captions: the same master
}

}  // namespace
}  // namespace lumaquill
