/*
 * Checks how an ExportChoice of format, frame rate, quality, size choice and width becomes the
 * encoding, frame rate and pixel size an export runs with. It also checks how withFormat carries
 * fields across a format change, how the size estimate moves with each field, and that the project
 * manifest stores the choice and rejects bad values.
 */
#include <gtest/gtest.h>

#include "engine/model/DecodingError.h"
#include "studio/ExportChoice.h"
#include "studio/ProjectManifest.h"

namespace lumaquill {
namespace {

// Arguments follow the member order; the width defaults to 960, the width a default GIF gets in
// the cases below.
ExportChoice choice(ExportFormat format, int fps, ExportQuality quality, ExportSizeChoice size,
                    int width = 960) {
    return ExportChoice{format, fps, quality, size, width};
}

// What each choice runs the export with, for the aspect preset it is made in.
TEST(ExportChoiceTest, ChoicesBecomeTheEncodingRateAndSize) {
    using F = ExportFormat;
    using Q = ExportQuality;
    using S = ExportSizeChoice;
    // With the width choice the preset's shape is kept: 1280 at 16:10 gives 800, and 640 at 9:16
    // gives 640 x 16 / 9, about 1137.8, rounded to 1138. 4K gives 3840 x 2160 at 16:9 and 2160 x
    // 2160 square. A GIF asked for 60 fps gets 50.
    const struct {
        const char* name;
        ExportChoice choice;
        AspectPreset preset;
        VideoEncoding encoding;
        int fps;
        PixelSize size;
    } cases[] = {
        {"default", ExportChoice{}, AspectPreset::mac16x10, {F::mp4, Q::high}, 60, {2560, 1600}},
        {"webm 30 medium preset",
         choice(F::webm, 30, Q::medium, S::preset),
         AspectPreset::wide16x9,
         {F::webm, Q::medium},
         30,
         {1920, 1080}},
        {"hevc 24 small 4K",
         choice(F::hevc, 24, Q::small, S::uhd4K),
         AspectPreset::square1x1,
         {F::hevc, Q::small},
         24,
         {2160, 2160}},
        {"av1 at a width",
         choice(F::av1, 60, Q::high, S::width, 1280),
         AspectPreset::mac16x10,
         {F::av1, Q::high},
         60,
         {1280, 800}},
        {"gif default",
         defaultExportChoice(F::gif),
         AspectPreset::mac16x10,
         {F::gif, Q::high},
         15,
         {960, 600}},
        {"gif 60 capped, vertical",
         choice(F::gif, 60, Q::small, S::width, 640),
         AspectPreset::vertical9x16,
         {F::gif, Q::small},
         50,
         {640, 1138}},
        {"webp 30 at 4K",
         choice(F::webp, 30, Q::medium, S::uhd4K),
         AspectPreset::wide16x9,
         {F::webp, Q::medium},
         30,
         {3840, 2160}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exportEncoding(c.choice), c.encoding);
        EXPECT_EQ(exportFrameRate(c.choice), c.fps);
        EXPECT_EQ(exportPixelSize(c.choice, c.preset), c.size);
    }
}

TEST(ExportChoiceTest, ChangingTheFormatKeepsWhatStillFits) {
    // A video at 30 fps, medium quality and 4K, taken through each kind of format change below.
    const ExportChoice video = choice(ExportFormat::mp4, 30, ExportQuality::medium, ExportSizeChoice::uhd4K);
    // Video to video: everything but the format is kept.
    EXPECT_EQ(withFormat(video, ExportFormat::webm),
              choice(ExportFormat::webm, 30, ExportQuality::medium, ExportSizeChoice::uhd4K));
    // Video to animated image: the picture's own rate and width, the quality kept.
    EXPECT_EQ(withFormat(video, ExportFormat::gif),
              choice(ExportFormat::gif, 15, ExportQuality::medium, ExportSizeChoice::width, 960));
    // Between animated images: kept.
    const ExportChoice gif =
        choice(ExportFormat::gif, 24, ExportQuality::small, ExportSizeChoice::width, 480);
    EXPECT_EQ(withFormat(gif, ExportFormat::webp),
              choice(ExportFormat::webp, 24, ExportQuality::small, ExportSizeChoice::width, 480));
    // Back to a video: the studio's rate and the preset's size.
    EXPECT_EQ(withFormat(gif, ExportFormat::hevc),
              choice(ExportFormat::hevc, 60, ExportQuality::small, ExportSizeChoice::preset, 960));

    // AV1 offers the video rates 24, 30 and 60; GIF drops 60 and adds 15 and 50.
    EXPECT_EQ(offeredFrameRates(ExportFormat::av1), (std::vector<int>{24, 30, 60}));
    EXPECT_EQ(offeredFrameRates(ExportFormat::gif), (std::vector<int>{15, 24, 30, 50}));
}

TEST(ExportChoiceTest, TheEstimateFollowsEveryChoice) {
    const AspectPreset preset = AspectPreset::wide16x9;
    // The default MP4 is its bit rate times the length: 12 Mbit/s for 10 s.
    EXPECT_DOUBLE_EQ(estimatedExportBytes(ExportChoice{}, preset, 10), 15'000'000);
    EXPECT_DOUBLE_EQ(estimatedExportBytes(ExportChoice{}, preset, 20), 30'000'000);
    EXPECT_EQ(estimatedExportBytes(ExportChoice{}, preset, -1), 0);

    for (const ExportFormat format : {ExportFormat::mp4, ExportFormat::hevc, ExportFormat::webm,
                                      ExportFormat::av1, ExportFormat::gif, ExportFormat::webp}) {
        SCOPED_TRACE(std::string(exportFormatName(format)));
        // Each format starts from its own default choice, and quality must order the estimates
        // high > medium > small.
        ExportChoice c = defaultExportChoice(format);
        const auto bytes = [&] { return estimatedExportBytes(c, preset, 10); };
        const double high = bytes();
        c.quality = ExportQuality::medium;
        const double medium = bytes();
        c.quality = ExportQuality::small;
        EXPECT_GT(high, medium);
        EXPECT_GT(medium, bytes());
        if (format == ExportFormat::mp4) continue;  // a bit rate: the same at any size and rate
        // The other formats grow with the pixel count: 4K is above the default size, and a 480
        // width is below it.
        c.quality = ExportQuality::high;
        c.size = ExportSizeChoice::uhd4K;
        EXPECT_GT(bytes(), high);
        c.size = ExportSizeChoice::width;
        c.width = 480;
        EXPECT_LT(bytes(), high);
        // In proportion to the frame rate.
        c = defaultExportChoice(format);
        // For example, a GIF's default 15 fps raised to 30 must double the estimate, within a
        // relative 1e-9.
        const int ownRate = c.fps;
        c.fps = 30;
        EXPECT_NEAR(bytes(), high * 30 / ownRate, high * 1e-9);
    }
}

TEST(ExportChoiceTest, TheManifestKeepsTheChoice) {
    ProjectManifest manifest;
    manifest.title = "demo.pelliwick";
    manifest.exportChoice =
        choice(ExportFormat::webp, 24, ExportQuality::small, ExportSizeChoice::width, 720);
    // An unknown member must come back unchanged, since the decoded manifest is compared whole
    // with the original.
    manifest.unknownMembers["laterMember"] = 3;
    const std::string text = encodeProjectManifest(manifest);
    // The encoder's pretty-printed spacing is part of what is checked.
    EXPECT_NE(text.find("\"exportChoice\": {"), std::string::npos);
    EXPECT_NE(text.find("\"format\": \"webp\""), std::string::npos);
    EXPECT_EQ(decodeProjectManifest(text), manifest);

    // A project saved before the choice existed opens with the default MP4.
    Json older = Json::parse(text);
    // Removing the member reads like a project saved before the member existed.
    older.erase("exportChoice");
    EXPECT_EQ(decodeProjectManifest(older.dump()).exportChoice, ExportChoice{});

    // Each bad value must be refused with an error naming exportChoice and showing the value or
    // member at fault. The cases are unknown names, a rate of 25, widths of 961 and 64, and a
    // width that is not a number.
    const struct {
        const char* member;
        Json value;
        const char* reason;
    } bad[] = {
        {"format", "mov", "unknown value \"mov\""},
        {"fps", 25, "(25)"},
        {"quality", "best", "unknown value \"best\""},
        {"size", "8k", "unknown value \"8k\""},
        {"width", 961, "(961)"},
        {"width", 64, "(64)"},
        {"width", "wide", "\"width\""},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.member);
        // Each case starts from the valid text and spoils one member.
        Json broken = Json::parse(text);
        broken["exportChoice"][c.member] = c.value;
        try {
            decodeProjectManifest(broken.dump());
            // Reached only if decoding accepted the bad value.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find("exportChoice"), std::string::npos) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace lumaquill
