/*
 * Round-trips video through Mp4VideoWriter and VideoReader. Small helpers build flat BGRA images,
 * noise planes and grey YUV frames; writeGrey writes them at chosen frame indices, and readTimes
 * reads every frame's presentation time back. The writer tests check that an index becomes its
 * time (gaps included), that profile, colour tags, x264 settings and rate control show up in
 * test::probeFile or the raw bytes, that colours pass with BT.709 coefficients, and that an
 * existing file is replaced only by a finished writer. The reader tests open files made by
 * test::runFfmpeg or written by hand, damaged ones included, and expect frames or a MediaError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/media/MediaError.h"
#include "engine/media/MediaTestSupport.h"
#include "engine/media/Mp4VideoWriter.h"
#include "engine/media/VideoReader.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// Tightly packed BGRA image: the stride is width * 4 with no row padding, and writeBgra receives
// it together with the pixels.
struct Bgra {
    std::vector<std::uint8_t> pixels;
    int width, height;
    int stride() const { return width * 4; }
};

// Every pixel gets the same colour in B, G, R, A byte order with alpha 255, so red (255, 0, 0) is
// stored as 0, 0, 255, 255.
Bgra flatImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Bgra image{std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4)), width, height};
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = b;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = r;
        image.pixels[i + 3] = 255;
    }
    return image;
}

// Values run from 16 to 235; with a seeded generator each run writes the same bytes.
std::vector<std::uint8_t> noisePlane(std::size_t size, std::mt19937& random) {
    std::vector<std::uint8_t> plane(size);
    for (auto& value : plane) value = static_cast<std::uint8_t>(16 + random() % 220);
    return plane;
}

// Writes `indices` frames of a flat grey YUV picture.
void writeGrey(const fs::path& path, int width, int height, int fps,
               const std::vector<std::int64_t>& indices) {
    // 4:2:0 chroma planes hold a quarter of the luma samples; one buffer of 128 serves as both U
    // and V, so the picture is a neutral grey.
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width * height), 128);
    std::vector<std::uint8_t> c(static_cast<std::size_t>(width * height / 4), 128);
    Mp4VideoWriter writer(path, width, height, fps);
    for (auto index : indices)
        writer.writeYuv420p({y.data(), c.data(), c.data(), width, width / 2, width / 2}, index);
    // Only finish completes the file; a writer destroyed without it leaves any earlier file in
    // place.
    writer.finish();
}

std::vector<double> readTimes(const fs::path& path) {
    // Reading yuv420p skips the conversion to BGRA; nextFrame returns empty at the end of the
    // stream.
    VideoReader reader(path, FramePixelFormat::yuv420p);
    std::vector<double> times;
    while (auto frame = reader.nextFrame()) times.push_back(frame->presentationTime());
    return times;
}

TEST(Mp4VideoWriter, FramesCarryTheirIndexAsTimeIncludingGaps) {
    ScratchFolder folder;
    // Indices 4 to 6 and 9 to 19 are skipped, so at 60 fps index 7 must read back as 7/60 s, not
    // 4/60 s.
    const std::vector<std::int64_t> indices = {0, 1, 2, 3, 7, 8, 20, 21};
    writeGrey(folder / "gaps.mp4", 320, 240, 60, indices);

    const auto times = readTimes(folder / "gaps.mp4");
    ASSERT_EQ(times.size(), indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) EXPECT_DOUBLE_EQ(times[i], indices[i] / 60.0) << i;
}

TEST(Mp4VideoWriter, SixHundredFramesAtSixtyFpsMakeATenSecondFile) {
    ScratchFolder folder;
    std::vector<std::int64_t> indices(600);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::int64_t>(i);
    writeGrey(folder / "ten.mp4", 192, 108, 60, indices);

    const auto times = readTimes(folder / "ten.mp4");
    ASSERT_EQ(times.size(), 600u);
    for (std::size_t i = 0; i < times.size(); ++i)
        ASSERT_DOUBLE_EQ(times[i], static_cast<double>(i) / 60.0) << i;
    VideoReader reader(folder / "ten.mp4");
    // The last frame starts at 599/60 s, so a duration of 10.0 s counts that frame's own length of
    // 1/60 s.
    EXPECT_NEAR(reader.duration(), 10.0, 1e-9);
}

TEST(Mp4VideoWriter, FullHdIsHighProfileTaggedBt709WithTheIndexFirst) {
    ScratchFolder folder;
    writeGrey(folder / "hd.mp4", 1920, 1080, 60, {0, 1, 2, 3});
    const auto probe = test::probeFile(folder / "hd.mp4");
    const auto video = probe.first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, AV_CODEC_ID_H264);
    EXPECT_EQ(video->profile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(video->width, 1920);
    EXPECT_EQ(video->height, 1080);
    EXPECT_EQ(video->primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(video->transfer, AVCOL_TRC_BT709);
    EXPECT_EQ(video->matrix, AVCOL_SPC_BT709);
    // MPEG range is limited range, 16 to 235 for luma.
    EXPECT_EQ(video->range, AVCOL_RANGE_MPEG);
    // Faststart: the movie index comes before the media data.
    const std::string bytes = test::readBytes(folder / "hd.mp4");
    // find returns npos, the largest size_t, for an absent tag, so a missing "moov" fails this
    // check.
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
}

// x264 writes its settings into the stream as text. Past 2560 x 1600 the encoder runs without
// look-ahead or B-frames (each look-ahead frame would hold about 25 MB at 4K).
TEST(Mp4VideoWriter, LargeFramesAreEncodedWithoutLookAhead) {
    // The pairs straddle the limit: 2560 x 1600 keeps look-ahead, while 2562 x 1600, two pixels
    // wider, already drops it.
    const struct {
        int width, height;
        std::vector<std::string> settings;
    } cases[] = {
        {1920, 1080, {"bframes=3", "rc_lookahead=10", "sliced_threads=0"}},
        {2560, 1600, {"bframes=3", "rc_lookahead=10", "sliced_threads=0"}},
        {2562, 1600, {"bframes=0", "rc_lookahead=0", "sliced_threads=1"}},
        {3840, 2400, {"bframes=0", "rc_lookahead=0", "sliced_threads=1"}},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const fs::path path = folder / "size.mp4";
        // Two frames suffice, since only the settings text in the bytes is searched.
        writeGrey(path, c.width, c.height, 60, {0, 1});
        const std::string bytes = test::readBytes(path);
        for (const auto& setting : c.settings)
            EXPECT_NE(bytes.find(" " + setting + " "), std::string::npos) << setting;
    }
}

// Noise is busy enough for the encoder to spend its whole budget, so the rate control shows.
TEST(Mp4VideoWriter, BusyContentAveragesTwelveMegabitsPerSecond) {
    ScratchFolder folder;
    // 180 frames at 60 fps make a three-second file.
    const int width = 640, height = 360, fps = 60, frames = 180;
    std::mt19937 random(7);
    {
        Mp4VideoWriter writer(folder / "busy.mp4", width, height, fps);
        for (int i = 0; i < frames; ++i) {
            auto y = noisePlane(static_cast<std::size_t>(width * height), random);
            auto u = noisePlane(static_cast<std::size_t>(width * height / 4), random);
            auto v = noisePlane(static_cast<std::size_t>(width * height / 4), random);
            writer.writeYuv420p({y.data(), u.data(), v.data(), width, width / 2, width / 2}, i);
        }
        writer.finish();
    }
    const auto video = test::probeFile(folder / "busy.mp4").first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    // The first second may also spend the initially full VBV buffer; from then on the average
    // rate holds.
    double steadyBytes = 0;
    for (std::size_t i = 0; i < video->packetTimes.size(); ++i) {
        // Only packets timed at 1.0 s or later count towards the steady rate.
        if (video->packetTimes[i] >= 1.0) steadyBytes += static_cast<double>(video->packetData[i].size());
    }
    // 180 / 60 - 1 = 2 s, so 12 Mb/s within 8% allows 11.04 to 12.96 Mb/s, about 3 MB of packets.
    const double steadySeconds = frames / static_cast<double>(fps) - 1.0;
    EXPECT_NEAR(steadyBytes * 8.0 / steadySeconds, 12e6, 12e6 * 0.08);
    // Over the whole file no more than the rate plus one buffer.
    EXPECT_LE(static_cast<double>(video->totalBytes) * 8.0, 12e6 * (frames / static_cast<double>(fps) + 1.0));
}

struct Colour {
    std::uint8_t r, g, b;
};

// Limited-range BT.709 Y'CbCr of an sRGB colour, the values a correct conversion produces.
std::array<double, 3> bt709(Colour c) {
    // The gamma-encoded sRGB values are used directly, as Y'CbCr is defined on them.
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // White gives Y = 235 and Cb = Cr = 128; red gives Y = 16 + 219 * 0.2126 ≈ 62.6, Cb ≈ 128 -
    // 25.7 = 102.3 and Cr = 128 + 224 * 0.7874 / 1.5748 = 240.
    return {16 + 219 * y, 128 + 224 * (b - y) / 1.8556, 128 + 224 * (r - y) / 1.5748};
}

TEST(Mp4VideoWriter, FlatSrgbColoursSurviveWithBt709Coefficients) {
    // Black, white, the three primaries, mid-grey and two mixed colours, one per frame.
    const std::vector<Colour> colours = {{255, 255, 255}, {0, 0, 0},      {255, 0, 0},    {0, 255, 0},
                                         {0, 0, 255},     {30, 144, 255}, {250, 128, 20}, {128, 128, 128}};
    ScratchFolder folder;
    const int width = 128, height = 96;
    {
        Mp4VideoWriter writer(folder / "colours.mp4", width, height, 30);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const auto image = flatImage(width, height, colours[i].r, colours[i].g, colours[i].b);
            writer.writeBgra(image.pixels.data(), image.stride(), static_cast<std::int64_t>(i));
        }
        writer.finish();
    }
    // Two readers decode the same frames independently: one converts to BGRA, the other returns
    // the raw planes.
    VideoReader bgra(folder / "colours.mp4", FramePixelFormat::bgra);
    VideoReader yuv(folder / "colours.mp4", FramePixelFormat::yuv420p);
    for (const Colour& colour : colours) {
        SCOPED_TRACE(testing::Message() << int(colour.r) << "," << int(colour.g) << "," << int(colour.b));
        auto rgbFrame = bgra.nextFrame();
        auto yuvFrame = yuv.nextFrame();
        ASSERT_TRUE(rgbFrame && yuvFrame);
        // The planes hold BT.709 limited-range values (checks the matrix, not just a round trip).
        const auto expected = bt709(colour);
        // The chroma planes are half size, so their centre is (32, 24) for this 128 x 96 picture
        // while luma is sampled at (64, 48).
        const int cx = width / 4, cy = height / 4;
        EXPECT_NEAR(yuvFrame->data(0)[(height / 2) * yuvFrame->stride(0) + width / 2], expected[0], 2.0);
        EXPECT_NEAR(yuvFrame->data(1)[cy * yuvFrame->stride(1) + cx], expected[1], 2.0);
        EXPECT_NEAR(yuvFrame->data(2)[cy * yuvFrame->stride(2) + cx], expected[2], 2.0);
        // And back to sRGB within a few levels.
        const std::uint8_t* pixel = rgbFrame->data(0) + (height / 2) * rgbFrame->stride(0) + (width / 2) * 4;
        EXPECT_NEAR(pixel[2], colour.r, 4);
        EXPECT_NEAR(pixel[1], colour.g, 4);
        EXPECT_NEAR(pixel[0], colour.b, 4);
        EXPECT_EQ(pixel[3], 255);
    }
}

TEST(Mp4VideoWriter, ReplacesAnExistingFileOnlyWhenFinished) {
    ScratchFolder folder;
    const fs::path output = folder / "out.mp4";
    test::writeBytes(output, "earlier export");

    {  // abandoned (a cancelled export): the old file stays, nothing else is left
        // The writer is never finished; going out of scope must discard its partial output.
        Mp4VideoWriter writer(output, 64, 64, 30);
        const auto image = flatImage(64, 64, 10, 20, 30);
        writer.writeBgra(image.pixels.data(), image.stride(), 0);
    }
    EXPECT_TRUE(test::readBytes(output) == "earlier export");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.mp4"});

    {  // a failure part-way: the same
        Mp4VideoWriter writer(output, 64, 64, 30);
        const auto image = flatImage(64, 64, 10, 20, 30);
        writer.writeBgra(image.pixels.data(), image.stride(), 5);
        // Writing index 5 a second time throws; the writer is then destroyed unfinished, like a
        // cancelled export.
        EXPECT_THROW(writer.writeBgra(image.pixels.data(), image.stride(), 5), std::invalid_argument);
    }
    EXPECT_TRUE(test::readBytes(output) == "earlier export");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.mp4"});

    // A finished writer replaces the earlier file, and no temporary file remains beside it.
    writeGrey(output, 64, 64, 30, {0, 1, 2});
    EXPECT_EQ(readTimes(output).size(), 3u);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.mp4"});
}

TEST(Mp4VideoWriter, CreatesMissingFoldersAndRejectsOddSizes) {
    ScratchFolder folder;
    // Both missing folders, a and b, are created before writing.
    writeGrey(folder / "a" / "b" / "out.mp4", 64, 64, 30, {0});
    EXPECT_TRUE(fs::exists(folder / "a" / "b" / "out.mp4"));
    // A width of 63 cannot be halved exactly for the chroma planes; the rejection leaves no file
    // behind.
    EXPECT_THROW(Mp4VideoWriter(folder / "odd.mp4", 63, 64, 30), std::invalid_argument);
    EXPECT_FALSE(fs::exists(folder / "odd.mp4"));
}

TEST(Mp4VideoWriter, NoFramesStillGivesAValidFile) {
    ScratchFolder folder;
    writeGrey(folder / "empty.mp4", 64, 64, 60, {});
    // The file is complete and opens; with no samples it holds no video track.
    const auto probe = test::probeFile(folder / "empty.mp4");
    const auto video = probe.first(AVMEDIA_TYPE_VIDEO);
    // Either form counts as empty: no video stream, or one without packets.
    EXPECT_TRUE(!video || video->packetData.empty());
}

TEST(VideoReader, KeepsTheSourcesOwnTimesAndSizes) {
    ScratchFolder folder;
    // -output_ts_offset 5 moves the first frame to 5 s; 30 fps for one second gives 30 frames.
    test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=1", "-output_ts_offset", "5",
                     "-c:v", "libx264", "-pix_fmt", "yuv420p", (folder / "offset.mp4").string()});
    VideoReader reader(folder / "offset.mp4");
    EXPECT_EQ(reader.width(), 160);
    EXPECT_EQ(reader.height(), 90);
    auto first = reader.nextFrame();
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->presentationTime(), 5.0, 1e-6);
    EXPECT_EQ(first->width(), 160);
    // With no format given, the reader returns BGRA frames.
    EXPECT_EQ(first->format(), FramePixelFormat::bgra);
    int count = 1;
    double last = first->presentationTime();
    while (auto frame = reader.nextFrame()) {
        // Times must rise strictly from frame to frame, with no repeats.
        EXPECT_GT(frame->presentationTime(), last);
        last = frame->presentationTime();
        ++count;
    }
    EXPECT_EQ(count, 30);
}

TEST(VideoReader, RefusesFilesWithoutVideo) {
    ScratchFolder folder;
    // 800 silent mono samples at 8 kHz, a tenth of a second with no video stream.
    test::writeWav(folder / "audio.wav", 8000, 1, std::vector<std::int16_t>(800));
    test::writeBytes(folder / "text.mp4", "not a movie at all");
    try {
        VideoReader reader(folder / "audio.wav");
        ADD_FAILURE() << "opened an audio file as video";
    } catch (const MediaError& error) {
        // The reader keeps the library's error code, here that no video stream was found.
        EXPECT_EQ(error.code(), AVERROR_STREAM_NOT_FOUND);
    }
    // Bytes that are not a movie, and a path that does not exist, fail in the same way.
    EXPECT_THROW(VideoReader(folder / "text.mp4"), MediaError);
    EXPECT_THROW(VideoReader(folder / "missing.mp4"), MediaError);
}

// Damaged sources: whatever can be decoded comes out, the rest is skipped, nothing crashes.
TEST(VideoReader, SurvivesTruncatedAndCorruptedFiles) {
    ScratchFolder folder;
    const fs::path clean = folder / "clean.ts";
    // A keyframe every 10 frames lets decoding resume soon after a damaged stretch; the clean file
    // holds 60 frames.
    test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2", "-c:v", "libx264", "-g",
                     "10", "-pix_fmt", "yuv420p", clean.string()});
    const std::string bytes = test::readBytes(clean);

    // The transport stream cut in half keeps only its first part.
    test::writeBytes(folder / "truncated.ts", bytes.substr(0, bytes.size() / 2));
    std::string corrupted = bytes;
    std::mt19937 random(3);
    // The first fifth stays intact; from there every 997th byte is overwritten with a random
    // value.
    for (std::size_t i = bytes.size() / 5; i < bytes.size(); i += 997)
        corrupted[i] = static_cast<char>(random());
    test::writeBytes(folder / "corrupted.ts", corrupted);
    // An MP4 cut short keeps its index but loses media data.
    test::runFfmpeg(
        {"-i", clean.string(), "-c", "copy", "-movflags", "+faststart", (folder / "clean.mp4").string()});
    const std::string mp4 = test::readBytes(folder / "clean.mp4");
    // Two thirds of the MP4 remain, the rest of the media data is gone.
    test::writeBytes(folder / "truncated.mp4", mp4.substr(0, mp4.size() * 2 / 3));

    for (const char* name : {"truncated.ts", "corrupted.ts", "truncated.mp4"}) {
        SCOPED_TRACE(name);
        VideoReader reader(folder / name);
        int count = 0;
        while (auto frame = reader.nextFrame()) {
            EXPECT_EQ(frame->width(), 320);
            ++count;
        }
        // More than 5 frames must survive, and never more than the 60 the clean file holds.
        EXPECT_GT(count, 5);
        EXPECT_LE(count, 60);
    }
}

}  // namespace
}  // namespace lumaquill
