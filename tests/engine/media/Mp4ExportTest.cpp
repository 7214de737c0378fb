/*
 * Checks exportMP4, which renders a timeline of CameraFrameState through a shared compositor into
 * an H.264 MP4. Most tests use a source whose frame k is flat grey at levelOf(k), so the grey at
 * the centre of each output frame tells which source frame a state showed. The tests cover output
 * timestamps, choosing source frames by sourceTime, gaps and short or late sources, and falling
 * back to a still image. They also cover damaged input, progress and cancellation, and replacing
 * an existing file only on success.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>

#include "engine/media/MediaTestSupport.h"
#include "engine/media/Mp4Export.h"
#include "engine/media/Mp4VideoWriter.h"
#include "engine/media/VideoReader.h"
#include "engine/render/CompositorError.h"
#include "engine/render/SpringCompositorFactory.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

constexpr int kWidth = 160, kHeight = 96;  // small frames keep the software GPU quick
constexpr std::int32_t kUnprocessed = 2;   // compare mode: the source frame itself

// Built on the first call and shared by every test after it.
const SpringCompositor& compositor() {
    static const std::shared_ptr<SpringCompositor> instance = makeSpringCompositor();
    return *instance;
}

// The source frame number a grey level stands for, and back.
int levelOf(int number) { return 24 + 10 * number; }
// Rounding lets an encoded level drift by under 5 and still give the right number. For example, 57
// gives 3.3, which rounds to 3. The 20 frames used here reach level 214.
int numberOf(int level) { return static_cast<int>(std::lround((level - 24) / 10.0)); }

// A source video whose frame k is flat grey levelOf(k), shown at (firstIndex + k) / fps.
fs::path makeNumberedSource(const fs::path& path, int count, int fps, std::int64_t firstIndex = 0) {
    // The chroma planes are set to 128 so the frames stay grey.
    std::vector<std::uint8_t> y(kWidth * kHeight), c(kWidth * kHeight / 4, 128);
    Mp4VideoWriter writer(path, kWidth, kHeight, fps);
    for (int k = 0; k < count; ++k) {
        std::fill(y.begin(), y.end(), static_cast<std::uint8_t>(levelOf(k)));
        // The index firstIndex + k decides when the frame is shown.
        writer.writeYuv420p({y.data(), c.data(), c.data(), kWidth, kWidth / 2, kWidth / 2}, firstIndex + k);
    }
    writer.finish();
    return path;
}

// State i is at output time i / fps and shows the given source time. Every other field keeps its
// default.
std::vector<CameraFrameState> timelineOf(const std::vector<double>& sourceTimes, int fps) {
    std::vector<CameraFrameState> states;
    for (std::size_t i = 0; i < sourceTimes.size(); ++i) {
        CameraFrameState state;
        state.time = static_cast<double>(i) / fps;
        state.sourceTime = sourceTimes[i];
        states.push_back(state);
    }
    return states;
}

// Source time equals output time, so each state asks for the source frame due at its own moment.
std::vector<CameraFrameState> steadyTimeline(int count, int fps) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) times.push_back(static_cast<double>(i) / fps);
    return timelineOf(times, fps);
}

struct OutputFrame {
    double time;
    int number;  // source frame number read from the grey level at the centre
};

std::vector<OutputFrame> readNumbers(const fs::path& path) {
    VideoReader reader(path, FramePixelFormat::yuv420p);
    std::vector<OutputFrame> frames;
    while (auto frame = reader.nextFrame()) {
        // Reads the luma at the centre pixel, stepping rows by stride so padding is skipped.
        const int level = frame->data(0)[(frame->height() / 2) * frame->stride(0) + frame->width() / 2];
        frames.push_back({frame->presentationTime(), numberOf(level)});
    }
    return frames;
}

Mp4ExportResult exportNumbers(const std::optional<fs::path>& source,
                              const std::vector<CameraFrameState>& timeline, const fs::path& output, int fps,
                              const Mp4ExportOptions& options = {}) {
    // No still image is passed, and kUnprocessed makes the output show the source frame itself.
    return exportMP4(compositor(), source, std::nullopt, timeline, SpringZoomSettings{}, output, kWidth,
                     kHeight, fps, kUnprocessed, options);
}

// 600 states at 60 fps: a 10-second file whose frames are shown at 0, 1/60, ... 599/60. (At a
// small size: the software GPU of the test machines takes about 0.1 s per full-HD frame.)
TEST(ExportMP4, SixHundredStatesAtSixtyFpsMakeATenSecondFile) {
    ScratchFolder folder;
    // With no source, the still image is what gets rendered.
    QImage still(640, 400, QImage::Format_ARGB32);
    still.fill(QColor(40, 120, 200));
    auto timeline = steadyTimeline(600, 60);
    // Zoom rises from 1.0 towards 1.5 across the timeline, so the compositor has work to do on
    // every frame.
    for (std::size_t i = 0; i < timeline.size(); ++i)
        timeline[i].zoom = 1.0f + 0.5f * static_cast<float>(i) / 600.0f;
    const auto result = exportMP4(compositor(), std::nullopt, still, timeline, SpringZoomSettings{},
                                  folder / "export.mp4", 320, 180, 60, 0);
    EXPECT_EQ(result.frames, 600);
    EXPECT_GT(result.elapsedMs, 0);

    VideoReader reader(folder / "export.mp4", FramePixelFormat::yuv420p);
    // 600 frames at 1/60 s each add up to exactly 10 s.
    EXPECT_NEAR(reader.duration(), 10.0, 1e-9);
    int index = 0;
    while (auto frame = reader.nextFrame()) {
        ASSERT_DOUBLE_EQ(frame->presentationTime(), index / 60.0) << index;
        ++index;
    }
    EXPECT_EQ(index, 600);
}

TEST(ExportMP4, FullHdExportIsHighProfileH264) {
    ScratchFolder folder;
    QImage still(2560, 1600, QImage::Format_ARGB32);
    still.fill(QColor(200, 200, 210));
    const auto result = exportMP4(compositor(), std::nullopt, still, steadyTimeline(3, 60),
                                  SpringZoomSettings{}, folder / "export.mp4", 1920, 1080, 60, 0);
    EXPECT_EQ(result.frames, 3);
    const auto video = test::probeFile(folder / "export.mp4").first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, AV_CODEC_ID_H264);
    EXPECT_EQ(video->profile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(video->width, 1920);
    EXPECT_EQ(video->height, 1080);
    // The full-HD output must be tagged with the BT.709 matrix.
    EXPECT_EQ(video->matrix, AVCOL_SPC_BT709);
}

// With neither a video nor an image there is nothing to draw, but the file must still open.
TEST(ExportMP4, NoSourceAndNoImageWritesNoFramesButAValidFile) {
    ScratchFolder folder;
    const auto result = exportNumbers(std::nullopt, steadyTimeline(30, 30), folder / "empty.mp4", 30);
    EXPECT_EQ(result.frames, 0);
    EXPECT_TRUE(fs::exists(folder / "empty.mp4"));
    test::probeFile(folder / "empty.mp4");  // opens
    // Only the output is left, with no temporary files.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"empty.mp4"});
}

TEST(ExportMP4, SourceStartingAtFiveSecondsServesSourceTimeZero) {
    ScratchFolder folder;
    // Index 150 at 30 fps is 5.0 s. Source time 0 must still give frame 0.
    const fs::path source = makeNumberedSource(folder / "late.mp4", 12, 30, 150);  // first frame at 5.0 s
    const auto result = exportNumbers(source, steadyTimeline(12, 30), folder / "out.mp4", 30);
    EXPECT_EQ(result.frames, 12);
    const auto frames = readNumbers(folder / "out.mp4");
    ASSERT_EQ(frames.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(frames[static_cast<std::size_t>(i)].number, i) << i;
        EXPECT_DOUBLE_EQ(frames[static_cast<std::size_t>(i)].time, i / 30.0);
    }
}

TEST(ExportMP4, ShortSourceRepeatsItsLastFrame) {
    ScratchFolder folder;
    const fs::path source = makeNumberedSource(folder / "short.mp4", 8, 30);
    exportNumbers(source, steadyTimeline(20, 30), folder / "out.mp4", 30);
    const auto frames = readNumbers(folder / "out.mp4");
    ASSERT_EQ(frames.size(), 20u);
    // Past frame 7, the last one, each state keeps showing it.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(frames[static_cast<std::size_t>(i)].number, std::min(i, 7)) << i;
}

// A re-timed timeline (cuts removed) plays on continuously while its sourceTime skips ahead.
TEST(ExportMP4, RetimedSourceTimesPickTheirSourceFrames) {
    ScratchFolder folder;
    const fs::path source = makeNumberedSource(folder / "numbered.mp4", 20, 60);
    // Frame 12 is at 0.2 s; 0.1975 is within half a frame before it and so picks it.
    const std::vector<double> times = {0,        1 / 60.0, 2 / 60.0,  6 / 60.0,
                                       7 / 60.0, 0.1975,   15 / 60.0, 19 / 60.0};
    const std::vector<int> expected = {0, 1, 2, 6, 7, 12, 15, 19};
    const auto result = exportNumbers(source, timelineOf(times, 60), folder / "out.mp4", 60);
    EXPECT_EQ(result.frames, 8);
    const auto frames = readNumbers(folder / "out.mp4");
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(frames[i].number, expected[i]) << i;
        EXPECT_DOUBLE_EQ(frames[i].time, static_cast<double>(i) / 60.0);
    }
}

// Each state shows the latest source frame at or before its source time plus half a frame: after a
// gap in the source's timestamps, later frames do not appear early.
TEST(ExportMP4, EachStateShowsTheLatestSourceFrameDueByItsTime) {
    // In the gap case frame 1 is due at 0.5 s. State 29 looks up 29/60 + 1/120 ≈ 0.492 and still
    // gets 0; state 30 gets 1, 31 gets 2, and 32 to 35 get 3. At 30 fps, state 1 looks up 0.025 <
    // 1/30 and gets 0, while state 2 reaches 1/30 and gets 1.
    const struct {
        const char* name;
        int sourceFps;
        std::vector<std::int64_t> sourceIndices;  // source frame k is shown at sourceIndices[k] / sourceFps
        int states;                               // at 60 fps
        std::vector<int> expected;
    } cases[] = {
        {"a gap: frame 1 comes at 0.5 s",
         60,
         {0, 30, 31, 32},
         36,
         [] {
             std::vector<int> numbers(30, 0);
             numbers.insert(numbers.end(), {1, 2, 3, 3, 3, 3});
             return numbers;
         }()},
        {"30 fps at 60 fps: each frame from its own time on",
         30,
         {0, 1, 2, 3, 4, 5},
         12,
         {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        {
            std::vector<std::uint8_t> y(kWidth * kHeight), chroma(kWidth * kHeight / 4, 128);
            Mp4VideoWriter writer(folder / "source.mp4", kWidth, kHeight, c.sourceFps);
            for (std::size_t k = 0; k < c.sourceIndices.size(); ++k) {
                std::fill(y.begin(), y.end(), static_cast<std::uint8_t>(levelOf(static_cast<int>(k))));
                writer.writeYuv420p({y.data(), chroma.data(), chroma.data(), kWidth, kWidth / 2, kWidth / 2},
                                    c.sourceIndices[k]);
            }
            writer.finish();
        }
        exportNumbers(folder / "source.mp4", steadyTimeline(c.states, 60), folder / "out.mp4", 60);
        std::vector<int> numbers;
        for (const auto& frame : readNumbers(folder / "out.mp4")) numbers.push_back(frame.number);
        EXPECT_EQ(numbers, c.expected);
    }
}

TEST(ExportMP4, UnusableSourcesFallBackOrSkipWithoutFailing) {
    ScratchFolder folder;
    QImage still(64, 48, QImage::Format_RGB32);
    still.fill(QColor(200, 30, 30));
    test::writeBytes(folder / "junk.mp4", "not a video");
    test::writeWav(folder / "audio.wav", 8000, 1, std::vector<std::int16_t>(8000));
    // Bytes that are not video, a file with sound only, and a missing path must each fall back to
    // the still image and still give all 5 frames.
    for (const char* name : {"junk.mp4", "audio.wav", "missing.mp4"}) {
        SCOPED_TRACE(name);
        const auto result =
            exportMP4(compositor(), folder / name, still, steadyTimeline(5, 30), SpringZoomSettings{},
                      folder / "out.mp4", kWidth, kHeight, 30, kUnprocessed);
        EXPECT_EQ(result.frames, 5);
    }

    // A damaged source: what decodes is used, the rest is skipped, the export completes.
    const fs::path clean = folder / "clean.ts";
    // -g 10 puts a keyframe every 10 frames, so decoding can start again after damaged parts.
    test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=30:duration=2", "-c:v", "libx264", "-g",
                     "10", "-pix_fmt", "yuv420p", clean.string()});
    std::string bytes = test::readBytes(clean);
    std::mt19937 random(5);
    // From the first quarter on, every 331st byte is replaced with a value from a fixed seed, so
    // each run damages the file the same way. The last quarter is then cut off.
    for (std::size_t i = bytes.size() / 4; i < bytes.size(); i += 331) bytes[i] = static_cast<char>(random());
    test::writeBytes(folder / "damaged.ts", bytes.substr(0, bytes.size() * 3 / 4));
    const auto result = exportNumbers(folder / "damaged.ts", steadyTimeline(60, 30), folder / "out.mp4", 30);
    EXPECT_EQ(result.frames, 60);
}

TEST(ExportMP4, ReplacesAnExistingFileOnSuccessAndKeepsItWhenCancelled) {
    ScratchFolder folder;
    const fs::path source = makeNumberedSource(folder / "source.mp4", 10, 30);
    const fs::path output = folder / "out.mp4";
    test::writeBytes(output, "earlier export");

    std::atomic<bool> cancel{false};
    std::vector<std::pair<int, int>> reported;
    Mp4ExportOptions options;
    options.cancel = &cancel;
    // Progress comes as (done, total). Setting cancel at done 4 makes the export stop and throw
    // before a fifth report.
    options.progress = [&](int done, int total) {
        reported.emplace_back(done, total);
        if (done == 4) cancel = true;
    };
    EXPECT_THROW(exportNumbers(source, steadyTimeline(10, 30), output, 30, options), ExportCancelledError);
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{1, 10}, {2, 10}, {3, 10}, {4, 10}}));
    // A cancelled export must leave the earlier file untouched and no partial file next to it.
    EXPECT_TRUE(test::readBytes(output) == "earlier export");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"out.mp4", "source.mp4"}));

    // The same options are used again with cancel cleared, so this run must finish.
    cancel = false;
    reported.clear();
    options.progress = [&](int done, int total) { reported.emplace_back(done, total); };
    EXPECT_EQ(exportNumbers(source, steadyTimeline(10, 30), output, 30, options).frames, 10);
    EXPECT_EQ(reported.size(), 10u);
    EXPECT_EQ(reported.back(), std::make_pair(10, 10));
    EXPECT_EQ(readNumbers(output).size(), 10u);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"out.mp4", "source.mp4"}));
}

TEST(ExportMP4, AnOutputThatCannotBeWrittenFailsWithThePlatformError) {
    ScratchFolder folder;
    // A plain file stands where the output's parent folder should be, so making the output fails
    // with std::filesystem_error.
    test::writeBytes(folder / "file", "a file where a folder should be");
    EXPECT_THROW(exportNumbers(std::nullopt, steadyTimeline(3, 30), folder / "file" / "out.mp4", 30),
                 fs::filesystem_error);
}

}  // namespace
}  // namespace lumaquill
