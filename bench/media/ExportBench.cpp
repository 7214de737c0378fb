// exportMP4 beside the ffmpeg tool encoding exactly the frames the export produced, per compositor
// (second argument: 0 the GL compositor, 1 the CPU compositor).
//
//   build/bench/media/lumaquill_media_bench --benchmark_filter=Export
//
// BM_ExportDemo/<renderer>/<width>/<height>: the demo project of the headless export (its
// picture, interactions, look and 10 s camera timeline), 600 frames at 60 fps.
// BM_ExportFullHdFromStill/<renderer>: harder content to encode: 600 frames at 1920x1080, 60 fps,
// from a busy 2560x1600 still with a moving zoom camera.
// Afterwards (untimed) the export is decoded back to raw YUV and the same encoder with the same
// settings encodes it through the ffmpeg tool (timed). Counters: both times, their ratio
// (export / encode-only), the process's CPU seconds in the export, and the export's time per
// frame by step, in milliseconds.
// BM_ExportPeakMemory4K: peak resident memory of a 3840x2400 export of 120 frames, measured in a
// child process (the bench re-runs itself) so nothing else in this process counts.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/media/Mp4Export.h"
#include "engine/media/Mp4VideoWriter.h"
#include "engine/media/VideoReader.h"
#include "engine/render/SpringCompositorFactory.h"
#include "studio/StudioViewModel.h"

// Used by posix_spawnp in runFfmpeg, and copied into the child's environment in
// BM_ExportPeakMemory4K.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace lumaquill;

// Fixed, shared folder: every run overwrites export.mp4, encode-only.mp4 and export-4k.mp4 here,
// and only export.yuv is deleted after use.
const fs::path kFolder = "/tmp/lumaquill-media-bench";

// A busy desktop-like still: panels, rows of "text" bars and thin lines.
QImage makeStill(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(246, 247, 249));
    QPainter painter(&image);
    // A dark strip covers the top twentieth and a pale side panel the left sixth; the bar rows
    // start 40 px right of that panel.
    painter.fillRect(0, 0, width, height / 20, QColor(40, 44, 52));
    painter.fillRect(0, height / 20, width / 6, height, QColor(232, 235, 240));
    unsigned seed = 1;
    // Linear congruential step in unsigned arithmetic, wrapping modulo 2^32 from a fixed seed, so
    // the still and the encoder's input are identical on every run.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int y = height / 10; y < height - 40; y += 28) {
        int x = width / 6 + 40;
        while (x < width - 200) {
            // Bars are 30 to 189 px wide with 12 px gaps; a row stops once x reaches width - 200,
            // so its last bar can end up to 189 px past that mark.
            const int w = 30 + static_cast<int>(next() % 160);
            painter.fillRect(
                x, y, w, 12,
                QColor::fromHsv(static_cast<int>(next() % 360), 40 + static_cast<int>(next() % 80),
                                60 + static_cast<int>(next() % 120)));
            x += w + 12;
        }
        painter.setPen(QColor(220, 222, 228));
        painter.drawLine(width / 6, y + 20, width, y + 20);
    }
    return image;
}

// Frame i sits at i / fps seconds, with source time equal to it; zoom = 1 + 0.8 (1 - cos 1.3t)
// starts at 1 and swings between 1 and 2.6, while the centre wanders ±0.2 and ±0.15 around the
// middle with the cursor on it.
std::vector<CameraFrameState> movingZoom(int count, int fps) {
    std::vector<CameraFrameState> states(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / fps;
        CameraFrameState& s = states[static_cast<std::size_t>(i)];
        s.time = t;
        s.sourceTime = t;
        s.zoom = static_cast<float>(1.0 + 0.8 * (1 - std::cos(t * 1.3)));
        s.centerX = static_cast<float>(0.5 + 0.2 * std::sin(t * 0.9));
        s.centerY = static_cast<float>(0.5 + 0.15 * std::cos(t * 0.7));
        s.cursorX = s.centerX;
        s.cursorY = s.centerY;
    }
    return states;
}

// Returns wall seconds from before the spawn to after the wait, so process start-up counts in the
// encode-only time; throws when ffmpeg cannot be spawned or ends with a signal or a non-zero
// status.
double runFfmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("no ffmpeg");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ffmpeg failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes each frame's Y, U and V planes back to back, the layout ffmpeg's rawvideo yuv420p input
// reads; chroma planes are half size rounded up, so a 1921-wide frame gives 961-wide chroma rows.
void decodeToRawYuv(const fs::path& video, const fs::path& raw) {
    VideoReader reader(video, FramePixelFormat::yuv420p);
    std::ofstream out(raw, std::ios::binary);
    while (auto frame = reader.nextFrame()) {
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? frame->width() : (frame->width() + 1) / 2;
            const int h = plane == 0 ? frame->height() : (frame->height() + 1) / 2;
            // Row by row with only w bytes, because the stride may exceed the width; copying the
            // padding would shift every later frame in the headerless file.
            for (int row = 0; row < h; ++row) {
                out.write(reinterpret_cast<const char*>(frame->data(plane) + row * frame->stride(plane)), w);
            }
        }
    }
}

// RUSAGE_SELF covers every thread of this process but not its children, so the ffmpeg runs never
// count here.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Range 0 picks the compositor: 1 the CPU one, any other value the GPU one.
RenderBackend backendArgument(const benchmark::State& state) {
    return state.range(0) == 1 ? RenderBackend::cpu : RenderBackend::gpu;
}

// The ffmpeg tool encoding raw YUV frames with the export's own encoder settings; seconds.
double encodeOnly(const fs::path& raw, int width, int height) {
    // Rawvideo has no header, so the size and the 60 fps given here must match the frames in raw;
    // the other options repeat the export writer's preset, profile, 12 Mbit/s cap and BT.709
    // tv-range tags.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> encode = {"-f",
                                       "rawvideo",
                                       "-pix_fmt",
                                       "yuv420p",
                                       "-s",
                                       size,
                                       "-r",
                                       "60",
                                       "-i",
                                       raw.string(),
                                       "-c:v",
                                       "libx264",
                                       "-preset",
                                       Mp4VideoWriter::kPreset,
                                       "-profile:v",
                                       "high",
                                       "-b:v",
                                       "12M",
                                       "-maxrate",
                                       "12M",
                                       "-bufsize",
                                       "12M",
                                       "-color_primaries",
                                       "bt709",
                                       "-color_trc",
                                       "bt709",
                                       "-colorspace",
                                       "bt709",
                                       "-color_range",
                                       "tv",
                                       "-movflags",
                                       "+faststart"};
    // The extra x264 options go in only when the writer has some for this size, keeping the
    // command equal to what the export uses.
    if (const std::string parameters = Mp4VideoWriter::x264Parameters(width, height); !parameters.empty()) {
        encode.insert(encode.end(), {"-x264-params", parameters});
    }
    encode.push_back((kFolder / "encode-only.mp4").string());
    return runFfmpeg(encode);
}

// One export of `timeline` (600 frames expected), then the encode-only run of its frames.
void measureExport(benchmark::State& state, const QImage& still,
                   const std::vector<CameraFrameState>& timeline, const SpringZoomSettings& settings,
                   int width, int height) {
    fs::create_directories(kFolder);
    const auto compositor = compositorCandidate(backendArgument(state)).start();
    const fs::path output = kFolder / "export.mp4";
    const fs::path raw = kFolder / "export.yuv";
    double exportSeconds = 0, encodeSeconds = 0, cpuSeconds = 0;
    // One timings object is handed to every iteration and read only after the loop; the per-step
    // counters below scale it by one timeline's frame count.
    Mp4ExportTimings timings;
    for (auto _ : state) {
        Mp4ExportOptions options;
        options.timings = &timings;
        const double cpuStart = processCpuSeconds();
        const auto result = exportMP4(*compositor, std::nullopt, still, timeline, settings, output, width,
                                      height, 60, 0, options);
        cpuSeconds += processCpuSeconds() - cpuStart;
        if (result.frames != static_cast<std::int64_t>(timeline.size()))
            state.SkipWithError("frames missing");
        exportSeconds += result.elapsedMs / 1000.0;
        // Manual time uses the export's own elapsed figure, so the decode and encode-only run that
        // follow stay out of the reported time.
        state.SetIterationTime(result.elapsedMs / 1000.0);

        decodeToRawYuv(output, raw);
        encodeSeconds += encodeOnly(raw, width, height);
        // At 1920x1080 each raw frame is 1920 * 1080 * 1.5 = 3,110,400 bytes, about 1.9 GB for 600
        // frames, so the file goes as soon as it is encoded.
        fs::remove(raw);
    }
    const double n = static_cast<double>(state.iterations());
    // Turns a step's seconds into milliseconds per frame: with 600 frames the factor is 1.667, so
    // 3 s spent rendering reads as 5 ms.
    const double perFrame = 1000.0 / static_cast<double>(timeline.size());
    state.counters["export_s"] = exportSeconds / n;
    state.counters["ffmpeg_encode_s"] = encodeSeconds / n;
    // Ratio of the sums, not the mean of per-pair ratios: exports of 2.1, 2.0 and 2.3 s against
    // encodes of 1.6, 1.6 and 1.8 s give 6.4 / 5.0 = 1.28.
    state.counters["ratio"] = exportSeconds / encodeSeconds;
    state.counters["export_cpu_s"] = cpuSeconds / n;
    state.counters["ms_decode"] = timings.decode * perFrame;
    state.counters["ms_upload"] = timings.upload * perFrame;
    state.counters["ms_render"] = timings.render * perFrame;
    state.counters["ms_readback_yuv"] = timings.readBack * perFrame;
    state.counters["ms_encode_thread"] = timings.encode * perFrame;
    state.counters["ms_wait_buffers"] = timings.waitForBuffers * perFrame;
    state.counters["ms_finish"] = timings.finish * perFrame;
    state.SetLabel(compositor->deviceDescription());
}

void BM_ExportFullHdFromStill(benchmark::State& state) {
    // A 2560x1600 still exported at 1920x1080 over 600 frames of moving zoom, with default
    // settings.
    measureExport(state, makeStill(2560, 1600), movingZoom(600, 60), SpringZoomSettings{}, 1920, 1080);
}

// The headless export's demo project, 10 seconds of it.
void BM_ExportDemo(benchmark::State& state) {
    // Static because QGuiApplication keeps references to argc and argv and only one may exist per
    // process; every BM_ExportDemo run shares it, and the offscreen platform is set before its
    // first construction.
    static int argc = 1;
    static char name[] = "lumaquill_media_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);  // the demo picture draws text
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    // Ten seconds gives the 600-frame timeline measureExport expects at 60 fps; ranges 1 and 2 are
    // the output width and height.
    studio.setDuration(10);
    studio.rebuildTimeline();
    measureExport(state, studio.sourceImage(), studio.bakedTimeline(), studio.zoomSettings(),
                  static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
}

// Runs in the child process only (LUMAQUILL_EXPORT_MEMORY_CHILD set): one 4K export.
void BM_ExportMemoryChild(benchmark::State& state) {
    // Outside the child it reports an error and returns at once, so a normal run of the whole
    // bench spends no time here.
    if (!std::getenv("LUMAQUILL_EXPORT_MEMORY_CHILD")) {
        state.SkipWithError("runs only as the child of BM_ExportPeakMemory4K");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        // Built inside the loop with makeSpringCompositor, so the compositor's own memory counts
        // toward the child's peak.
        const auto compositor = makeSpringCompositor();
        const auto result = exportMP4(*compositor, std::nullopt, makeStill(3840, 2400), movingZoom(120, 60),
                                      SpringZoomSettings{}, kFolder / "export-4k.mp4", 3840, 2400, 60, 0);
        if (result.frames != 120) state.SkipWithError("frames missing");
    }
}

void BM_ExportPeakMemory4K(benchmark::State& state) {
    fs::create_directories(kFolder);
    for (auto _ : state) {
        // Re-runs this same binary, filtered to the child benchmark, with the marker variable
        // added to a copy of the environment; the child's standard output goes to /dev/null so its
        // report stays out of this one.
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--benchmark_filter=BM_ExportMemoryChild";
        std::vector<char*> argv = {self.data(), filter.data(), nullptr};
        std::vector<std::string> env = {"LUMAQUILL_EXPORT_MEMORY_CHILD=1"};
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            state.SkipWithError("cannot re-run the bench");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage{};
        // wait4 returns the child's resource usage; ru_maxrss is in kilobytes on Linux, so
        // 1,572,864 kB reads as 1536 MB.
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("child export failed");
        state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
}

// Three exports at 1080p, each followed by its encode-only run: this machine's speed drifts from
// minute to minute, and the ratio of the sums is steadier than one pair.
BENCHMARK(BM_ExportDemo)
    ->Args({1, 1920, 1080})
    ->Args({0, 1920, 1080})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ExportDemo)
    ->Args({1, 3840, 2400})
    ->Args({0, 3840, 2400})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ExportFullHdFromStill)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ExportPeakMemory4K)->Iterations(1)->Unit(benchmark::kSecond);
// Registered so the child's filter can find it; in the parent it only reports its skip error.
BENCHMARK(BM_ExportMemoryChild)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
