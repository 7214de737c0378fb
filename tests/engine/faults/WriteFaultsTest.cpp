// The video export, the audio/video mux and the recorder's movie writer against every way a write
// can fail: a disk that fills part-way, a read-only folder, a folder or a file in the way, a link
// at the output, odd names. A failure names its cause, leaves an earlier file at the output path
// as it was and nothing beside it, and the next write in the same process works.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

#include "common/SmallDisk.h"
#include "common/WavBytes.h"
#include "engine/capture/MovieWriter.h"
#include "engine/faults/FaultFixtures.h"
#include "engine/media/AudioVideoMux.h"
#include "engine/media/FFmpegHandles.h"
#include "engine/media/Mp4Export.h"
#include "engine/media/Mp4VideoWriter.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;
using test::Scratch;
using test::SmallDisk;

// The content planted at an output path; it must read back unchanged after a failed write.
const std::string kEarlier = "an earlier file the user keeps";

// Gives `count` states spaced 1/fps apart, with time and sourceTime equal, so 30 states at 30 fps
// span one second.
std::vector<CameraFrameState> steadyTimeline(int count, int fps) {
    std::vector<CameraFrameState> states(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        states[static_cast<std::size_t>(i)].time = states[static_cast<std::size_t>(i)].sourceTime =
            double(i) / fps;
    return states;
}

// The inputs the mux reads, made once on the ordinary disk.
struct MuxInputs {
    fs::path video, sound;
};
// Builds the mux inputs on first call and returns the same paths afterwards. The static Scratch is
// declared first, so its folder exists before the inputs are written and outlives them until the
// program ends.
const MuxInputs& muxInputs() {
    static Scratch folder;
    static const MuxInputs inputs = [] {
        MuxInputs made{folder / "rendered.mp4", folder / "voice.wav"};
        const QImage noise = test::noiseImage(64, 48).convertToFormat(QImage::Format_ARGB32);
        // Thirty noise frames at 30 fps make one second of video, matching the one second of audio
        // below.
        Mp4VideoWriter writer(made.video, 64, 48, 30);
        for (int i = 0; i < 30; ++i)
            writer.writeBgra(noise.constBits(), static_cast<int>(noise.bytesPerLine()), i);
        writer.finish();
        // One second of a 16-bit mono tone at 8000 Hz.
        std::string samples;
        // 8000 samples at 8000 Hz last one second. An amplitude of 8000 stays well inside the
        // 16-bit range.
        for (int i = 0; i < 8000; ++i) {
            test::appendLittleEndian(samples, static_cast<std::int16_t>(8000 * std::sin(i * 0.3)));
        }
        const std::string wav = test::wavBytes(1, 1, 8000, 16, samples);
        test::writeBytes(made.sound, wav);
        return made;
    }();
    return inputs;
}

// Records a second of noise through the recorder's writer; throws with the writer's error.
void recordMovie(const fs::path& output) {
    constexpr int kWidth = 160, kHeight = 96;
    const QImage noise = test::noiseImage(kWidth, kHeight).convertToFormat(QImage::Format_ARGB32);
    // One copy of the noise pixels, shared by every sample through the shared_ptr, so the loop
    // does not copy the frame 30 times.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(noise.constBits(),
                                                              noise.constBits() + noise.sizeInBytes());
    MovieWriter writer(output);
    if (!writer.addVideoInput({kWidth, kHeight, 16'000'000, 30})) throw std::runtime_error("no video input");
    // Failures here and at the end throw with the writer's own error text, which is what the tests
    // search for the cause.
    if (!writer.startWriting()) throw std::runtime_error(writer.error());
    writer.startSession(0);
    // Appending stops as soon as the writer leaves the writing state, for example when the disk
    // fills mid-recording.
    for (int i = 0; i < 30 && writer.status() == MovieWriter::Status::writing; ++i) {
        CaptureSample sample;
        sample.time = i / 30.0;
        sample.width = kWidth;
        sample.height = kHeight;
        sample.stride = static_cast<int>(noise.bytesPerLine());
        sample.pixels = pixels;
        writer.append(sample);
    }
    writer.finishWriting();
    // Anything short of completed counts as a failure, even if finishWriting returned.
    if (writer.status() != MovieWriter::Status::completed) throw std::runtime_error(writer.error());
}

// One way of writing a movie to a given path. keepsEarlierFile is false for the recorder, so
// checks on an earlier file at the output are skipped for it.
struct Writer {
    const char* name;
    std::function<void(const fs::path&)> write;
    bool keepsEarlierFile;  // the recorder starts every recording on a fresh file
};

// A fresh list on each call, so every test runs the same three writers in the same order.
std::vector<Writer> writers() {
    return {
        {"video export",
         [](const fs::path& output) {
             exportMP4(test::compositor(), std::nullopt, test::noiseImage(160, 96), steadyTimeline(30, 30),
                       {}, output, 160, 96, 30, 0);
         },
         true},
        {"audio/video mux",
         [](const fs::path& output) { muxVideoAndAudio(muxInputs().video, muxInputs().sound, output); },
         true},
        {"recorder", recordMovie, false},
    };
}

// The message of whatever the write threw, or nothing when it succeeded.
std::optional<std::string> failureOf(const std::function<void(const fs::path&)>& write,
                                     const fs::path& output) {
    try {
        write(output);
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

bool isMovie(const fs::path& path) {
    try {
        // A file counts as a movie only if it opens and has a video stream. Any exception while
        // opening means it does not.
        return firstStreamOfType(*openInput(path), AVMEDIA_TYPE_VIDEO) >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

TEST(WriteFaults, AFullDiskFailsWithItsCauseAndLeavesTheEarlierFile) {
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        // Each writer gets its own 8 MiB disk, so a fill left by one writer cannot affect the
        // next.
        SmallDisk disk(8u << 20);
        if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
        const fs::path output = disk / "out.mp4";
        test::writeBytes(output, kEarlier);
        disk.fill(2048);

        const std::optional<std::string> failure = failureOf(writer.write, output);
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->find("No space left on device"), std::string::npos) << *failure;
        if (writer.keepsEarlierFile) {
            // The filler entry is expected beside out.mp4 while the disk is full. No other entry,
            // such as a temporary file, may appear.
            EXPECT_EQ(test::treeEntries(disk.path()), (std::vector<std::string>{"filler", "out.mp4"}));
            EXPECT_EQ(test::readBytes(output), kEarlier);
        }

        // The same process writes the next one once there is room.
        disk.empty();
        // The retry in the same process checks that a failure leaves no state behind that blocks
        // the next write.
        EXPECT_EQ(failureOf(writer.write, output), std::nullopt);
        EXPECT_TRUE(isMovie(output));
        // After emptying, the filler is gone, so out.mp4 must be the only entry left.
        EXPECT_EQ(test::treeEntries(disk.path()), std::vector<std::string>{"out.mp4"});
    }
}

TEST(WriteFaults, AReadOnlyFolderFailsWithItsCause) {
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        SmallDisk disk(1u << 20);
        if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
        const fs::path output = disk / "out.mp4";
        test::writeBytes(output, kEarlier);
        ASSERT_TRUE(disk.makeReadOnly());

        const std::optional<std::string> failure = failureOf(writer.write, output);
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->find("Read-only file system"), std::string::npos) << *failure;
        // Here all three writers, the recorder included, must leave the earlier file and add
        // nothing beside it.
        EXPECT_EQ(test::treeEntries(disk.path()), std::vector<std::string>{"out.mp4"});
        EXPECT_EQ(test::readBytes(output), kEarlier);
    }
}

TEST(WriteFaults, SomethingInTheWayFailsWithItsCauseAndIsLeftAlone) {
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        Scratch folder;
        // A folder takes the output name, and the file notes is later used as if it were a folder
        // on the path.
        fs::create_directory(folder / "out.mp4");
        test::writeBytes(folder / "notes", kEarlier);

        const struct {
            const char* name;
            fs::path output;
            const char* cause;
        } cases[] = {
            {"a folder at the output", folder / "out.mp4", "Is a directory"},
            {"a file on the way to the output", folder / "notes" / "out.mp4", "Not a directory"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::optional<std::string> failure = failureOf(writer.write, c.output);
            ASSERT_TRUE(failure.has_value());
            EXPECT_NE(failure->find(c.cause), std::string::npos) << *failure;
            // Both things in the way must survive each failed write unchanged, with nothing added
            // next to them.
            EXPECT_EQ(test::treeEntries(folder.path()), (std::vector<std::string>{"notes", "out.mp4"}));
            EXPECT_EQ(test::readBytes(folder / "notes"), kEarlier);
        }
    }
}

TEST(WriteFaults, ALinkAtTheOutputIsReplacedNeverWrittenThrough) {
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        Scratch folder;
        Scratch elsewhere;
        test::writeBytes(elsewhere / "target", kEarlier);
        fs::create_symlink(elsewhere / "target", folder / "out.mp4");
        // The recorder removes an existing output before it writes, so the link is removed here
        // too and only the untouched target is checked.
        if (!writer.keepsEarlierFile) fs::remove(folder / "out.mp4");  // as the recorder does first

        // The write must succeed, replacing the link with a real file rather than writing through
        // it.
        ASSERT_EQ(failureOf(writer.write, folder / "out.mp4"), std::nullopt);
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folder / "out.mp4")));
        EXPECT_TRUE(isMovie(folder / "out.mp4"));
        EXPECT_EQ(test::readBytes(elsewhere / "target"), kEarlier);
        EXPECT_EQ(test::treeEntries(folder.path()), std::vector<std::string>{"out.mp4"});
    }
}

TEST(WriteFaults, OddNamesAreWrittenAsGiven) {
    // Names that look like a shell option, a concat protocol prefix, a %03d frame pattern or URL
    // query and fragment parts. Each must end up as a plain file named exactly as given.
    const std::string names[] = {
        "my export.mp4",           "it's \"quoted\".mp4", "two\nlines.mp4", "bytes \xff\xfe not UTF-8.mp4",
        "-starts-with-a-dash.mp4", "concat:a|b.mp4",      "frame%03d.mp4",  "?query#hash.mp4",
    };
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        Scratch folder;
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            ASSERT_EQ(failureOf(writer.write, folder / name), std::nullopt);
            EXPECT_TRUE(isMovie(folder / name));
            EXPECT_EQ(test::treeEntries(folder.path()), std::vector<std::string>{name});
            // Removing each file keeps the listing down to the one name under test.
            fs::remove(folder / name);
        }
    }
}

}  // namespace
}  // namespace lumaquill
