// The screen recorder on Wayland: a 1920x1080 headless sway output redrawn every frame, recorded
// through the screen-cast portal and PipeWire.
//
//   build/bench/capture/lumaquill_wayland_capture_bench
//   LUMAQUILL_CAPTURE_BENCH_SECONDS=10 build/bench/capture/lumaquill_wayland_capture_bench  (shorter)
//
// The bench brings up the tests' headless desktop (tests/engine/capture/wayland/*.sh: sway with the
// pixman renderer, PipeWire, WirePlumber, the wlroots portal rebuilt into the build tree, its
// max_fps at 60), shows the Wayland test window full screen with a bar that moves every 1/60 s, and
// records the output with the recorder the program uses on Wayland for 30 s. Counters:
//   delivered_fps    distinct pictures per second of movie time: frames PipeWire delivered that
//                    reached the movie (target: at least 30 on a quiet machine; goal 60)
//   fps              frames written per second of movie time (60: repeats fill the grid)
//   written, dropped frames written; repeater ticks dropped because the writer was still busy
//   cpu_ms_per_frame this process's CPU time (receiving, conversion, encoding) per written frame
//   cpu_ms_per_delivered  the same per delivered picture
//   desktop_cpu_ms_per_delivered  CPU of sway, the portal, PipeWire and WirePlumber per delivered
//                    picture (the compositor's copies and the portal's conversion)
//   drift_ms         movie time minus the wall time from the first frame to the stop (how far the
//                    constant-rate movie runs from the clock; within one frame, 16.7 ms)
//   first_frame_ms   from the moment the cast ran to its first frame (the movie's time 0)
//   load1_before, load1_after  the machine's one-minute load average around the run

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/capture/CaptureBackend.h"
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

// User and system CPU seconds of a process (and its waited-for children), from /proc.
double processCpuSeconds(const std::string& pid) {
    std::ifstream file("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index >= 14 && index <= 17) ticks += std::atof(field.c_str());
        if (index == 17) break;
    }
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double desktopCpuSeconds(const fs::path& state) {
    std::ifstream pids(state / "pids");
    double total = 0;
    for (std::string pid; std::getline(pids, pid);)
        if (!pid.empty()) total += processCpuSeconds(pid);
    return total;
}

double runSeconds() {
    const char* text = std::getenv("LUMAQUILL_CAPTURE_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 30.0;
    return seconds > 0 ? seconds : 30.0;
}

// How many frames of the movie differ from the frame before (the bar moved), the first included.
long long distinctFrames(const fs::path& movie) {
    test::ChildProcess decoder(
        {"ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
         "crop=1920:8:0:1000,scale=240:1:flags=area,format=gray", "-f", "rawvideo", "-"},
        true, "/dev/null");
    const std::string bytes = decoder.readAll();
    decoder.wait();
    long long distinct = 0;
    constexpr std::size_t kRow = 240;
    for (std::size_t frame = 0; frame + kRow <= bytes.size(); frame += kRow) {
        bool differs = frame == 0;
        for (std::size_t i = 0; i < kRow && !differs; ++i)
            differs = std::abs(int(std::uint8_t(bytes[frame + i])) -
                               int(std::uint8_t(bytes[frame - kRow + i]))) > 24;
        distinct += differs;
    }
    return distinct;
}

void BM_RecordRedrawnWaylandOutput(benchmark::State& state) {
    const fs::path folder =
        fs::temp_directory_path() / ("lumaquill-wayland-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    int status = 0;
    std::string portal = test::run({"bash", PORTAL_BUILD_SCRIPT, PORTAL_CACHE}, &status);
    while (!portal.empty() && portal.back() == '\n') portal.pop_back();
    if (status != 0 || portal.empty()) {
        state.SkipWithError("the screen-cast portal could not be built (see " PORTAL_CACHE "/build.log)");
        return;
    }
    const fs::path desktop = folder / "desktop";
    test::run({"bash", WAYLAND_DESKTOP_SCRIPT, "start", desktop.string(), portal, "1920x1080", "60"},
              &status);
    if (status != 0) {
        state.SkipWithError("the headless Wayland desktop did not come up");
        return;
    }
    std::ifstream env(desktop / "env");
    for (std::string line; std::getline(env, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            setenv(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str(), 1);
    }
    unsetenv("DISPLAY");
    unsetenv("LUMAQUILL_CAPTURE");
    setenv("QT_QPA_PLATFORM", "wayland", 1);

    test::ChildProcess window({WAYLAND_TEST_WINDOW, "Bench", "1920", "1080", "#204060", "--animate"}, true);
    if (window.readLine(20) != "ready") {
        state.SkipWithError("the test window did not start");
        test::run({"bash", WAYLAND_DESKTOP_SCRIPT, "stop", desktop.string()});
        return;
    }
    test::run({"swaymsg", "[pid=" + std::to_string(window.pid()) + "] fullscreen enable"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::shared_ptr<ScreenRecorder> recorder = makeScreenRecorder();
    const fs::path movie = folder / "bench.mov";
    const double seconds = runSeconds();
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        const double cpuBefore = cpuSeconds();
        const double desktopBefore = desktopCpuSeconds(desktop);
        const auto start = std::chrono::steady_clock::now();
        recorder->startRecording(std::nullopt, movie);
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto stopAsked = std::chrono::steady_clock::now();
        recorder->stopRecording();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuBefore;
        const double desktopCpu = desktopCpuSeconds(desktop) - desktopBefore;
        state.SetIterationTime(wall);

        const ScreenRecorder::Statistics statistics = recorder->lastStatistics();
        const double written = double(statistics.framesWritten);
        const double recorded = std::chrono::duration<double>(stopAsked - started).count();
        state.counters["fps"] = statistics.videoDuration > 0 ? written / statistics.videoDuration : 0;
        state.counters["written"] = written;
        state.counters["dropped"] = double(statistics.framesDropped);
        state.counters["cpu_ms_per_frame"] = written > 0 ? cpu * 1000 / written : 0;
        state.counters["cpu_percent"] = cpu / wall * 100;
        state.counters["video_s"] = statistics.videoDuration;
        // The movie starts with the first frame and should last until the stop.
        state.counters["drift_ms"] = (statistics.videoDuration - statistics.capturedSpan) * 1000;
        state.counters["first_frame_ms"] = statistics.firstSampleDelay * 1000;
        state.counters["recorded_s"] = recorded;
        state.counters["load1_before"] = loadBefore;
        state.counters["load1_after"] = loadAverage();
        state.counters["desktop_cpu_s"] = desktopCpu;
    }

    // Untimed: what the frames show.
    const long long distinct = distinctFrames(movie);
    const double duration = recorder->lastStatistics().videoDuration;
    state.counters["delivered_fps"] = duration > 0 ? double(distinct) / duration : 0;
    state.counters["distinct"] = double(distinct);
    const double desktopCpu = state.counters["desktop_cpu_s"];
    state.counters["desktop_cpu_ms_per_delivered"] = distinct > 0 ? desktopCpu * 1000 / double(distinct) : 0;
    recorder.reset();
    window.stop();
    test::run({"bash", WAYLAND_DESKTOP_SCRIPT, "stop", desktop.string()});
    fs::remove_all(folder);
}
BENCHMARK(BM_RecordRedrawnWaylandOutput)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
