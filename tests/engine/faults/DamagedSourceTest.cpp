// Source movies cut short at random points or with a damaged packet in the middle: the export
// completes (frames that cannot be decoded are passed over, the last good picture stays) or fails
// with a message; the preview's frame generator answers with a picture or an error. Never a crash
// or a hang.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/capture/MovieWriter.h"
#include "engine/faults/FaultFixtures.h"
#include "engine/media/MediaError.h"
#include "engine/media/Mp4Export.h"
#include "engine/media/Mp4VideoWriter.h"
#include "engine/media/VideoFrameGenerator.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;
using test::Scratch;

constexpr int kFrames = 45, kFps = 30, kWidth = 160, kHeight = 96;

// Frame i of a source: noise of its own, so every packet is large and differs from the others.
QImage sourceFrame(int i) {
    QImage image = test::noiseImage(kWidth, kHeight + i);
    return image.copy(0, i, kWidth, kHeight).convertToFormat(QImage::Format_ARGB32);
}

// As the exporter writes it: the index at the front.
void writeExportedMovie(const fs::path& path) {
    Mp4VideoWriter writer(path, kWidth, kHeight, kFps);
    for (int i = 0; i < kFrames; ++i) {
        const QImage frame = sourceFrame(i);
        writer.writeBgra(frame.constBits(), static_cast<int>(frame.bytesPerLine()), i);
    }
    writer.finish();
}

// As the recorder writes it: fragments, a key frame starting each.
void writeRecordedMovie(const fs::path& path) {
    MovieWriter writer(path);
    ASSERT_TRUE(writer.addVideoInput({kWidth, kHeight, 16'000'000, kFps}));
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(0);
    for (int i = 0; i < kFrames; ++i) {
        const QImage frame = sourceFrame(i);
        CaptureSample sample;
        sample.time = double(i) / kFps;
        sample.width = kWidth;
        sample.height = kHeight;
        sample.stride = static_cast<int>(frame.bytesPerLine());
        sample.pixels = std::make_shared<std::vector<std::uint8_t>>(frame.constBits(),
                                                                    frame.constBits() + frame.sizeInBytes());
        ASSERT_TRUE(writer.append(sample));
    }
    writer.finishWriting();
    ASSERT_EQ(writer.status(), MovieWriter::Status::completed) << writer.error();
}

std::vector<CameraFrameState> steadyTimeline() {
    std::vector<CameraFrameState> states(kFrames);
    for (int i = 0; i < kFrames; ++i)
        states[static_cast<std::size_t>(i)].time = states[static_cast<std::size_t>(i)].sourceTime =
            double(i) / kFps;
    return states;
}

struct Damaged {
    std::string name;
    fs::path file;
    bool allFramesExpected;  // enough of the stream is left that every state has a picture
};

std::vector<Damaged> damagedCopies(const Scratch& folder, const std::string& kind, const fs::path& whole) {
    const std::string bytes = test::readBytes(whole);
    std::vector<Damaged> copies;
    std::mt19937 random(19);
    std::uniform_real_distribution<double> share(0.05, 0.95);
    for (int i = 0; i < 5; ++i) {
        const double kept = share(random);
        const fs::path file = folder / (kind + "-cut-" + std::to_string(i));
        test::writeBytes(file, bytes.substr(0, static_cast<std::size_t>(kept * bytes.size())));
        copies.push_back({kind + " cut at " + std::to_string(int(kept * 100)) + "%", file, false});
    }
    // A run of garbage in the middle of the data, inside one packet.
    std::string corrupt = bytes;
    for (std::size_t at = corrupt.size() / 2; at < corrupt.size() / 2 + 600; ++at)
        corrupt[at] = char(random());
    copies.push_back({kind + " with a damaged packet", folder / (kind + "-corrupt"), true});
    test::writeBytes(copies.back().file, corrupt);
    return copies;
}

TEST(DamagedSource, ExportsCompleteOrFailWithAMessage) {
    Scratch folder;
    writeExportedMovie(folder / "exported.mp4");
    writeRecordedMovie(folder / "recorded.mov");
    std::vector<Damaged> cases = damagedCopies(folder, "exported", folder / "exported.mp4");
    for (Damaged& c : damagedCopies(folder, "recorded", folder / "recorded.mov"))
        cases.push_back(std::move(c));

    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = folder / "out.mp4";
        try {
            const Mp4ExportResult result = exportMP4(test::compositor(), c.file, std::nullopt,
                                                     steadyTimeline(), {}, output, 96, 64, kFps, 2);
            EXPECT_LE(result.frames, kFrames);
            if (c.allFramesExpected) EXPECT_EQ(result.frames, kFrames);
            EXPECT_TRUE(fs::exists(output));
        } catch (const MediaError& error) {
            EXPECT_FALSE(c.allFramesExpected) << error.what();
            EXPECT_FALSE(std::string(error.what()).empty());
        }
        EXPECT_EQ(test::treeEntries(folder.path()).size(), cases.size() + 2 + (fs::exists(output) ? 1 : 0));
        fs::remove(output);

        try {
            VideoFrameGenerator generator(c.file);
            for (const double t : {0.0, 0.7, 0.2, 5.0, std::numeric_limits<double>::quiet_NaN()}) {
                try {
                    EXPECT_EQ(generator.copyImage(t).size(), QSize(kWidth, kHeight));
                } catch (const MediaError& error) {
                    EXPECT_FALSE(std::string(error.what()).empty());
                }
            }
        } catch (const MediaError& error) {
            EXPECT_FALSE(c.allFramesExpected) << error.what();
        }
    }
}

}  // namespace
}  // namespace lumaquill
