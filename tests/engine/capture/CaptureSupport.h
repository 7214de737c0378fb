/*
 * A gtest environment starts the services before the tests and sets a static flag that
 * REQUIRE_CAPTURE_SERVICES() reads to skip tests. TestWindow launches the helper window and reads
 * its single "ready" line to learn whether it showed and where its button is. The movie readers
 * run ffprobe or ffmpeg through run() and decode what those tools print: JSON, three raw RGB
 * bytes, or 32-bit float samples.
 */
#pragma once

// What the end-to-end capture tests share: the services for the whole program, the accessible test
// window, and readings of a recorded movie made with the ffmpeg tools.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "CaptureServices.h"

namespace lumaquill::test {

class CaptureEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ready = captureServicesAvailable() && startCaptureServices(); }
    void TearDown() override { stopCaptureServices(); }
    static inline bool ready = false;
};

// GTEST_SKIP() returns from the test body, so nothing after the macro runs when the services are
// not ready.
#define REQUIRE_CAPTURE_SERVICES()                     \
    if (!::lumaquill::test::CaptureEnvironment::ready) \
    GTEST_SKIP() << "Xvfb, D-Bus, AT-SPI or PulseAudio missing"

inline void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The accessible test window, shown at a place of the test's choice (on top of those shown before).
class TestWindow {
public:
    TestWindow(const std::string& title, int x, int y, int width, int height,
               const std::string& background = "red")
        : process_({CAPTURE_TEST_WINDOW, title, std::to_string(x), std::to_string(y), std::to_string(width),
                    std::to_string(height), background},
                   true) {
        const std::optional<std::string> line = process_.readLine(20);
        if (!line) return;
        std::istringstream words(*line);
        std::string ready;
        words >> ready >> button_.x >> button_.y >> button_.width >> button_.height;
        // Only the first word decides shown_; the four numbers are the button's rectangle in
        // screen coordinates.
        shown_ = ready == "ready";
    }
    bool shown() const { return shown_; }
    Rect button() const { return button_; }
    void close() { process_.stop(); }

private:
    ChildProcess process_;
    Rect button_;
    bool shown_ = false;
};

inline nlohmann::json probe(const std::filesystem::path& movie) {
    const std::string text = run(
        {"ffprobe", "-v", "error", "-print_format", "json", "-show_streams", "-show_format", movie.string()});
    // With exceptions off, unparsable output gives a discarded value instead of throwing, so
    // checks such as contains("streams") just fail.
    return nlohmann::json::parse(text, nullptr, false);
}

// The RGB colour at a pixel of the frame shown at `time`.
inline std::array<int, 3> pixelAt(const std::filesystem::path& movie, double time, int x, int y) {
    // The crop leaves one pixel, so a good frame yields exactly three bytes: red, green, blue.
    const std::string bytes =
        run({"ffmpeg", "-v", "error", "-ss", std::to_string(time), "-i", movie.string(), "-frames:v", "1",
             "-vf", "format=rgb24,crop=1:1:" + std::to_string(x) + ":" + std::to_string(y), "-f", "rawvideo",
             "-pix_fmt", "rgb24", "-"});
    if (bytes.size() < 3) return {-1, -1, -1};
    // The cast to uint8_t keeps bytes above 127 positive where char is signed: 0xFF reads 255, not
    // -1.
    return {std::uint8_t(bytes[0]), std::uint8_t(bytes[1]), std::uint8_t(bytes[2])};
}

// Each channel is checked on its own: (240, 10, 5) is near red (255, 0, 0) at tolerance 24, but
// (230, 0, 0) is not, since 25 > 24.
inline bool near(const std::array<int, 3>& colour, std::array<int, 3> expected, int tolerance = 24) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(colour[i] - expected[i]) > tolerance) return false;
    return true;
}

// RMS level in dBFS of one audio stream, mixed to mono.
inline double audioLevel(const std::filesystem::path& movie, int audioIndex) {
    const std::string bytes = run({"ffmpeg", "-v", "error", "-i", movie.string(), "-map",
                                   "0:a:" + std::to_string(audioIndex), "-ac", "1", "-f", "f32le", "-"});
    const std::size_t count = bytes.size() / sizeof(float);
    if (count == 0) return -200;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float sample;
        std::memcpy(&sample, bytes.data() + i * sizeof(float), sizeof sample);
        sum += double(sample) * sample;
    }
    // Mean square in decibels equals the RMS level: a full-scale sine has mean square 0.5, about
    // -3 dBFS, and the 1e-20 keeps silence finite at about -200.
    return 10 * std::log10(sum / double(count) + 1e-20);
}

inline std::filesystem::path toneFile() {
    const std::filesystem::path tone = scratchFolder() / "tone.wav";
    if (!std::filesystem::exists(tone))
        run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-ar", "48000",
             "-ac", "2", tone.string()});
    return tone;
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace lumaquill::test
