// The choice of encoder (hardware first, software as the fallback) and the writer's promise that
// a failed or cancelled export of any format leaves the earlier file.

#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <cstdlib>

#include "engine/media/MediaTestSupport.h"
#include "engine/media/Mp4Export.h"
#include "engine/media/Mp4VideoWriter.h"
#include "engine/media/VideoEncoderChoice.h"
#include "engine/render/SpringCompositorFactory.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

constexpr int kWidth = 160, kHeight = 96;

// A few frames of a moving grey ramp through a writer.
void writeRamp(Mp4VideoWriter& writer, int frames) {
    std::vector<std::uint8_t> y(kWidth * kHeight), c(kWidth * kHeight / 4, 128);
    for (int k = 0; k < frames; ++k) {
        for (int i = 0; i < kWidth * kHeight; ++i)
            y[i] = static_cast<std::uint8_t>(16 + (i % kWidth + 4 * k) % 200);
        writer.writeYuv420p({y.data(), c.data(), c.data(), kWidth, kWidth / 2, kWidth / 2}, k);
    }
}

TEST(EncoderCandidates, HardwareComesFirstForH264AndH265Only) {
    const auto names = [](const std::vector<EncoderCandidate>& candidates) {
        std::vector<std::string> result;
        for (const auto& c : candidates) result.push_back(c.name);
        return result;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(encoderCandidates({ExportFormat::mp4}, false)),
              (V{"h264_vaapi", "h264_nvenc", "libx264"}));
    EXPECT_EQ(names(encoderCandidates({ExportFormat::hevc}, false)),
              (V{"hevc_vaapi", "hevc_nvenc", "libx265"}));
    EXPECT_EQ(names(encoderCandidates({ExportFormat::mp4}, true)), V{"libx264"});
    EXPECT_EQ(names(encoderCandidates({ExportFormat::webm}, false)), V{"libvpx-vp9"});
    EXPECT_EQ(names(encoderCandidates({ExportFormat::av1}, false)), V{"libsvtav1"});
    EXPECT_EQ(names(encoderCandidates({ExportFormat::gif}, false)), V{"gif"});
    EXPECT_EQ(names(encoderCandidates({ExportFormat::webp}, false)), V{"libwebp_anim"});

    ::setenv("LUMAQUILL_ENCODER", "software", 1);
    EXPECT_TRUE(softwareEncoderForced());
    ::setenv("LUMAQUILL_ENCODER", "hardware", 1);
    EXPECT_FALSE(softwareEncoderForced());
    ::unsetenv("LUMAQUILL_ENCODER");
    EXPECT_FALSE(softwareEncoderForced());
}

// Without a VAAPI device or an NVIDIA card (as on the test machines) the hardware encoders fail
// to open and the software encoder takes over: the file is the same as a software-only one.
// A list whose last encoder cannot open fails the writer and leaves the earlier file.
TEST(EncoderFallback, AnEncoderThatCannotOpenFallsBackToSoftware) {
    ScratchFolder folder;
    for (const ExportFormat format : {ExportFormat::mp4, ExportFormat::hevc}) {
        SCOPED_TRACE(std::string(exportFormatName(format)));
        const VideoEncoding encoding{format, ExportQuality::medium};
        std::vector<EncoderCandidate> candidates = encoderCandidates(encoding, false);
        candidates.insert(candidates.begin(), EncoderCandidate{EncoderKind::nvenc, "no_such_encoder"});

        Mp4VideoWriter tried(folder / "tried.mp4", kWidth, kHeight, 30, encoding, candidates);
        if (tried.encoder().kind != EncoderKind::software)
            GTEST_SKIP() << "this machine has a hardware encoder";
        EXPECT_EQ(tried.encoder().name, candidates.back().name);
        writeRamp(tried, 12);
        tried.finish();

        Mp4VideoWriter software(folder / "software.mp4", kWidth, kHeight, 30, encoding,
                                encoderCandidates(encoding, true));
        writeRamp(software, 12);
        software.finish();
        EXPECT_EQ(test::readBytes(folder / "tried.mp4"), test::readBytes(folder / "software.mp4"));
    }

    test::writeBytes(folder / "kept.mp4", "earlier export");
    const std::vector<EncoderCandidate> onlyHardware{{EncoderKind::vaapi, "h264_vaapi"},
                                                     {EncoderKind::nvenc, "h264_nvenc"}};
    try {
        Mp4VideoWriter writer(folder / "kept.mp4", kWidth, kHeight, 30, {}, onlyHardware);
        GTEST_SKIP() << "this machine has a hardware encoder";
    } catch (const Mp4WriterSetupError& error) {
        EXPECT_EQ(error.step(), Mp4WriterSetupError::Step::videoInput);
    }
    EXPECT_EQ(test::readBytes(folder / "kept.mp4"), "earlier export");
}

// A cancel part of the way through, and a failure at the end, leave the earlier file and nothing
// else; the palette format holds its frames until the end, so it is the one most at risk.
TEST(ExportFormatsKeepTheEarlierFile, WhenCancelledOrWhenTheFileCannotBeCompleted) {
    const std::shared_ptr<SpringCompositor> compositor = makeSpringCompositor();
    for (const ExportFormat format : {ExportFormat::webm, ExportFormat::gif}) {
        SCOPED_TRACE(std::string(exportFormatName(format)));
        ScratchFolder folder;
        const fs::path output = folder / "out";
        test::writeBytes(output, "earlier export");
        QImage picture(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::darkCyan);
        std::vector<CameraFrameState> timeline(20);
        for (std::size_t i = 0; i < timeline.size(); ++i) timeline[i].time = static_cast<double>(i) / 30;

        std::atomic<bool> cancel{false};
        Mp4ExportOptions options;
        options.encoding = {format, ExportQuality::high};
        options.cancel = &cancel;
        options.progress = [&](int done, int) {
            if (done == 10) cancel = true;
        };
        EXPECT_THROW(exportMP4(*compositor, std::nullopt, picture, timeline, {}, output, kWidth, kHeight, 30,
                               0, options),
                     ExportCancelledError);
        EXPECT_EQ(test::readBytes(output), "earlier export");
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"out"});

        // A writer given up before finish (an encoder or disk failure) removes its file too.
        {
            Mp4VideoWriter writer(output, kWidth, kHeight, 30, options.encoding);
            writeRamp(writer, 5);
        }
        EXPECT_EQ(test::readBytes(output), "earlier export");
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"out"});

        cancel = false;
        options.progress = nullptr;
        EXPECT_EQ(exportMP4(*compositor, std::nullopt, picture, timeline, {}, output, kWidth, kHeight, 30, 0,
                            options)
                      .frames,
                  20);
        EXPECT_NE(test::readBytes(output), "earlier export");
        EXPECT_EQ(test::probeFile(output).first(AVMEDIA_TYPE_VIDEO)->codec,
                  format == ExportFormat::gif ? AV_CODEC_ID_GIF : AV_CODEC_ID_VP9);
    }
}

}  // namespace
}  // namespace lumaquill
