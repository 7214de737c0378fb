// Frames that come only when the screen changes: the repeater's steady ticks and the movie writer's
// constant-rate grid, checked on real movies read back with the ffmpeg tools.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/capture/MovieWriter.h"
#include "engine/capture/wayland/FrameRepeater.h"
#include "engine/capture/x11/XInputMonitor.h"

namespace lumaquill::wayland {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

CaptureSample solidFrame(std::array<std::uint8_t, 3> bgr, double time) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < pixels->size(); i += 4) {
        (*pixels)[i] = bgr[0];
        (*pixels)[i + 1] = bgr[1];
        (*pixels)[i + 2] = bgr[2];
        (*pixels)[i + 3] = 255;
    }
    CaptureSample sample;
    sample.type = SampleType::screen;
    sample.time = time;
    sample.width = kWidth;
    sample.height = kHeight;
    sample.stride = kWidth * 4;
    sample.pixels = pixels;
    return sample;
}

std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// The RGB colour of every frame of the movie, in order.
std::vector<std::array<int, 3>> frameColours(const std::filesystem::path& movie) {
    const std::string bytes =
        output("ffmpeg -v error -i '" + movie.string() +
               "' -vf crop=2:2:30:20,scale=1:1 -f rawvideo -pix_fmt rgb24 -vsync passthrough -");
    std::vector<std::array<int, 3>> colours;
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
        colours.push_back({std::uint8_t(bytes[i]), std::uint8_t(bytes[i + 1]), std::uint8_t(bytes[i + 2])});
    return colours;
}

std::vector<long long> packetTimes(const std::filesystem::path& movie) {
    std::vector<long long> times;
    std::istringstream lines(
        output("ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 '" +
               movie.string() + "'"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(std::stoll(line));
    return times;
}

bool near(const std::array<int, 3>& colour, std::array<int, 3> expected) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(colour[i] - expected[i]) > 20) return false;
    return true;
}

TEST(RepeatedFrames, WriterFillsEverySlotOfTheGridWithTheNewestPicture) {
    const std::filesystem::path movie =
        std::filesystem::temp_directory_path() / ("lumaquill-repeat-" + std::to_string(::getpid()) + ".mov");
    {
        MovieWriter writer(movie);
        MovieWriter::VideoSettings settings{kWidth, kHeight, 2'000'000, 60};
        settings.repeatsFrames = true;
        ASSERT_TRUE(writer.addVideoInput(settings));
        ASSERT_TRUE(writer.startWriting());
        const double start = 1000.0;
        writer.startSession(start);
        // Red at 0; nothing until green at 0.1 s (slot 6); blue 5 ms later, in the same slot;
        // white at 0.5 s (slot 30); the same white picture again at 0.51 s (a repeat tick).
        EXPECT_TRUE(writer.append(solidFrame({0, 0, 255}, start)));
        EXPECT_TRUE(writer.append(solidFrame({0, 255, 0}, start + 0.1)));
        EXPECT_TRUE(writer.append(solidFrame({255, 0, 0}, start + 0.105)));
        const CaptureSample white = solidFrame({255, 255, 255}, start + 0.5);
        EXPECT_TRUE(writer.append(white));
        CaptureSample again = white;
        again.time = start + 0.51;  // slot 31
        EXPECT_TRUE(writer.append(again));
        EXPECT_FALSE(writer.append(solidFrame({0, 0, 0}, start - 0.5)));  // before the session
        // The stop at 0.7 s (slot 42): the still picture lasts until then.
        writer.extendVideo(start + 0.7);
        writer.markAsFinished(SampleType::screen);
        writer.finishWriting();
        ASSERT_EQ(writer.status(), MovieWriter::Status::completed) << writer.error();
        EXPECT_EQ(writer.videoFramesWritten(), 42);
        EXPECT_NEAR(writer.videoEndTime(), 42.0 / 60, 1e-9);
    }

    // Every frame one 60th of a second after the one before (90 kHz time base).
    const std::vector<long long> times = packetTimes(movie);
    ASSERT_EQ(times.size(), 42u);
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], (long long)(i)*1500) << i;

    const std::vector<std::array<int, 3>> colours = frameColours(movie);
    ASSERT_EQ(colours.size(), 42u);
    for (int slot = 0; slot < 42; ++slot) {
        std::array<int, 3> expected{255, 0, 0};              // red, repeated up to slot 5
        if (slot == 6) expected = {0, 255, 0};               // green in its own slot
        if (slot >= 7 && slot < 30) expected = {0, 0, 255};  // blue from the next slot on
        if (slot >= 30) expected = {255, 255, 255};
        EXPECT_TRUE(near(colours[slot], expected)) << "slot " << slot << ": " << colours[slot][0] << ","
                                                   << colours[slot][1] << "," << colours[slot][2];
    }
    std::filesystem::remove(movie);
}

TEST(RepeatedFrames, RepeaterTicksWithTheNewestFrameOnlyOnceOneArrived) {
    std::mutex mutex;
    std::vector<CaptureSample> delivered;
    bool refuse = false;
    FrameRepeater repeater(1.0 / 100, [&](const CaptureSample& sample) {
        std::lock_guard lock(mutex);
        if (refuse) return false;
        delivered.push_back(sample);
        return true;
    });
    repeater.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(delivered.empty());  // nothing to repeat yet
    }
    const CaptureSample first = solidFrame({1, 2, 3}, 5.0);
    const double offered = x11::monotonicSeconds();
    repeater.offer(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    const CaptureSample second = solidFrame({4, 5, 6}, 6.0);
    repeater.offer(second);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    {
        std::lock_guard lock(mutex);
        refuse = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    repeater.stop();
    const long long dropped = repeater.ticksDropped();

    std::lock_guard lock(mutex);
    ASSERT_GE(delivered.size(), 4u);
    EXPECT_EQ(delivered.front().pixels, first.pixels);
    EXPECT_EQ(delivered.back().pixels, second.pixels);
    // Stamped with the tick's own time, in order; never the frame's arrival time.
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_GE(delivered[i].time, offered);
        if (i == 0) continue;
        EXPECT_GT(delivered[i].time, delivered[i - 1].time);
        // Once the second frame came, the first never returns.
        if (delivered[i - 1].pixels == second.pixels) {
            EXPECT_EQ(delivered[i].pixels, second.pixels);
        }
    }
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(repeater.ticksDelivered(), (long long)delivered.size());
}

}  // namespace
}  // namespace lumaquill::wayland
