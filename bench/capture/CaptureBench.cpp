// The screen recorder on a 1920x1080 display whose content changes every frame.
//
//   build/bench/capture/lumaquill_capture_bench
//   LUMAQUILL_CAPTURE_BENCH_SECONDS=10 build/bench/capture/lumaquill_capture_bench   (a shorter run)
//
// The bench starts its own Xvfb (1920x1080), D-Bus and AT-SPI bus and PulseAudio with null sinks
// (the capture tests' services), fills the screen with capture_bench_screen at 60 frames per
// second, plays a tone into the default sink for the whole run, and records the display with
// ScreenRecorder for 30 s (system audio and microphone included). Counters:
//   fps              frames written per second of movie time (target: at least 55 of 60)
//   written, dropped frames written; frames the stream dropped because the writer was still busy
//   cpu_ms_per_frame CPU time of this process (grabbing, conversion, encoding, audio) per frame
//   cpu_percent      the same CPU time over the wall time (100 = one core)
//   distinct_fps     frames per second whose content (the frame number drawn on screen) differs
//                    from the frame before; repeats and skipped_max tell how the grabs met the
//                    drawing (two 60 Hz clocks without a common phase)
//   drift_ms_sys, drift_ms_mic  where the last audio chunk sits in the movie minus its capture time
//                    (target: within one frame, 16.7 ms)
//   load1_before, load1_after  the machine's one-minute load average around the run

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "engine/capture/CaptureServices.h"
#include "engine/capture/ScreenRecorder.h"

namespace {

namespace fs = std::filesystem;
using namespace lumaquill;

double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = -1;
    file >> load;
    return load;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double runSeconds() {
    const char* text = std::getenv("LUMAQUILL_CAPTURE_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 30.0;
    return seconds > 0 ? seconds : 30.0;
}

// The frame numbers shown by the movie's frames, in order: the 16 blocks along the top edge,
// each averaged to one grey pixel and read as a bit.
std::vector<unsigned> frameNumbers(const fs::path& movie) {
    // (Frames closer than the raw muxer's clock make it complain; none is lost, so its talk goes.)
    test::ChildProcess decoder(
        {"ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
         "crop=960:60:0:0,scale=16:1:flags=area,format=gray", "-f", "rawvideo", "-"},
        true, "/dev/null");
    const std::string bytes = decoder.readAll();
    decoder.wait();
    std::vector<unsigned> numbers;
    for (std::size_t frame = 0; frame + 16 <= bytes.size(); frame += 16) {
        unsigned number = 0;
        for (std::size_t bit = 0; bit < 16; ++bit)
            number = number << 1 | (std::uint8_t(bytes[frame + bit]) >= 128);
        numbers.push_back(number);
    }
    return numbers;
}

void BM_RecordChangingDisplay(benchmark::State& state) {
    if (!test::captureServicesAvailable() || !test::startCaptureServices()) {
        state.SkipWithError("Xvfb, D-Bus, AT-SPI or PulseAudio missing");
        return;
    }
    const double seconds = runSeconds();
    const fs::path folder = test::scratchFolder();
    const fs::path tone = folder / "tone.wav";
    test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
               "sine=frequency=440:duration=" + std::to_string(seconds + 5), "-ar", "48000", "-ac", "2",
               tone.string()});
    test::ChildProcess screen({CAPTURE_BENCH_SCREEN, "60"}, true);
    if (screen.readLine(20) != "ready") {
        state.SkipWithError("capture_bench_screen did not start");
        return;
    }
    test::ChildProcess player({"paplay", "-d", "sys", tone.string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    auto recorder = ScreenRecorder::makeForX11();
    const fs::path movie = folder / "bench.mov";
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        recorder->startRecording(std::nullopt, movie);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        recorder->stopRecording();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuBefore;
        state.SetIterationTime(wall);

        const ScreenRecorder::Statistics statistics = recorder->lastStatistics();
        const double written = double(statistics.framesWritten);
        state.counters["fps"] = statistics.videoDuration > 0 ? written / statistics.videoDuration : 0;
        state.counters["written"] = written;
        state.counters["dropped"] = double(statistics.framesDropped);
        state.counters["cpu_ms_per_frame"] = written > 0 ? cpu * 1000 / written : 0;
        state.counters["cpu_percent"] = cpu / wall * 100;
        state.counters["drift_ms_sys"] = statistics.systemAudioDrift.value_or(NAN) * 1000;
        state.counters["drift_ms_mic"] = statistics.microphoneDrift.value_or(NAN) * 1000;
        state.counters["video_s"] = statistics.videoDuration;
        state.counters["audio_s_sys"] = statistics.systemAudioDuration.value_or(NAN);
        state.counters["load1_before"] = loadBefore;
        state.counters["load1_after"] = loadAverage();
    }

    // Untimed: what the frames show.
    const std::vector<unsigned> numbers = frameNumbers(movie);
    long long distinct = 0, repeats = 0;
    unsigned skippedMax = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i == 0 || numbers[i] != numbers[i - 1]) {
            ++distinct;
            if (i > 0 && numbers[i] > numbers[i - 1])
                skippedMax = std::max(skippedMax, numbers[i] - numbers[i - 1] - 1);
        } else {
            ++repeats;
        }
    }
    const double duration = recorder->lastStatistics().videoDuration;
    state.counters["distinct_fps"] = duration > 0 ? double(distinct) / duration : 0;
    state.counters["repeats"] = double(repeats);
    state.counters["skipped_max"] = double(skippedMax);
    state.counters["decoded"] = double(numbers.size());
    player.stop();
    screen.stop();
    recorder.reset();
    test::stopCaptureServices();
}
BENCHMARK(BM_RecordChangingDisplay)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
