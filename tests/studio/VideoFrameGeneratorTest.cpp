#include <gtest/gtest.h>

#include <thread>

#include "engine/media/MediaError.h"
#include "engine/media/VideoFrameGenerator.h"
#include "studio/StudioMedia.h"

namespace lumaquill {
namespace {

using test::frameIndex;
using test::StudioMedia;

// One generator answers a run of requests in this order, so forward steps without a seek, steps
// back, jumps over key frames and requests past the end all meet the state the previous request
// left behind. Frames lie at N/10 s; the tolerance is 0.04 s.
TEST(VideoFrameGeneratorTest, AnswersEachTimeWithTheFrameWithinToleranceOrTheLastOneBefore) {
    VideoFrameGenerator generator(StudioMedia::shared().indexed());
    EXPECT_NEAR(generator.duration(), 3.0, 0.05);
    EXPECT_EQ(generator.rotation(), 0);

    const struct {
        double t;
        int frame;
    } cases[] = {
        {0.0, 0},          {0.03, 0},  {0.04, 0},  // frame 0 is still within tolerance
        {0.065, 1},                                // 0.1 is within 0.025 ... 0.105
        {0.15, 1},                                 // nothing within 0.11 ... 0.19: the last before
        {0.17, 2},         {1.0, 10},  {1.04, 10}, {1.05, 10},  // 1.01 ... 1.09 is empty: frame 10, not 11
        {1.07, 11},        {0.5, 5},                            // back: seek
        {0.2, 2},          {2.5, 25},                           // back again, then past two key frames
        {2.9, 29},         {2.95, 29}, {10.0, 29},              // at and beyond the end: the last frame
        {0.0, 0},          {-1.0, 0},  {1.97, 20},              // before the start: the first frame
        {std::nan(""), 0},
    };
    for (const auto& c : cases) {
        const QImage image = generator.copyImage(c.t);
        EXPECT_EQ(image.size(), QSize(64, 48)) << c.t;
        EXPECT_EQ(frameIndex(image), c.frame) << "t = " << c.t;
    }
}

TEST(VideoFrameGeneratorTest, FreshGeneratorsFindFramesAnywhere) {
    for (const auto& [t, frame] : {std::pair{2.0, 20}, {2.99, 29}, {0.31, 3}}) {
        VideoFrameGenerator generator(StudioMedia::shared().indexed());
        EXPECT_EQ(frameIndex(generator.copyImage(t)), frame) << t;
    }
}

TEST(VideoFrameGeneratorTest, TurnsRotatedMoviesUpright) {
    VideoFrameGenerator generator(StudioMedia::shared().rotated());
    EXPECT_EQ(generator.rotation(), 270);  // a quarter turn counter-clockwise
    const QImage image = generator.copyImage(0.5);
    ASSERT_EQ(image.size(), QSize(32, 64));
    const QRgb top = image.pixel(16, 8);
    const QRgb bottom = image.pixel(16, 56);
    EXPECT_GT(qBlue(top), 200);
    EXPECT_LT(qRed(top), 40);
    EXPECT_GT(qRed(bottom), 200);
    EXPECT_LT(qBlue(bottom), 40);
}

// Two threads asking for different times at once each get their own frame.
TEST(VideoFrameGeneratorTest, ConcurrentRequestsDoNotMixUp) {
    VideoFrameGenerator generator(StudioMedia::shared().indexed());
    auto ask = [&](int first, int& wrong) {
        for (int round = 0; round < 15; ++round) {
            const int frame = (first + round * 7) % 30;
            if (frameIndex(generator.copyImage(frame / 10.0)) != frame) ++wrong;
        }
    };
    int wrongA = 0, wrongB = 0;
    std::thread a([&] { ask(0, wrongA); });
    std::thread b([&] { ask(13, wrongB); });
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST(VideoFrameGeneratorTest, FilesWithoutPicturesFail) {
    auto& media = StudioMedia::shared();
    test::writeBytes(media.path("notes.mp4"), "not a movie");
    test::writeWav(media.path("tone.wav"), 8000, 1, std::vector<std::int16_t>(800, 1000));
    const struct {
        std::filesystem::path file;
        int code;
    } cases[] = {
        {media.path("missing.mp4"), AVERROR(ENOENT)},
        {media.path("notes.mp4"), AVERROR_INVALIDDATA},
        {media.path("tone.wav"), AVERROR_STREAM_NOT_FOUND},
    };
    for (const auto& c : cases) {
        try {
            VideoFrameGenerator generator(c.file);
            ADD_FAILURE() << c.file << " opened";
        } catch (const MediaError& error) {
            EXPECT_EQ(error.code(), c.code) << c.file << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace lumaquill
