// Compositor throughput, per compositor: render + read back one frame from a 2560x1600 source with
// every effect on (moving cursor with blur, click pulse, reticle, shadow, animated backdrop), read
// back as BGRA or as YUV 4:2:0. BM_RenderRead*/<width>/<height>/<renderer>: renderer 0 is the GL
// compositor (llvmpipe on a machine without a GPU), 1 the CPU compositor; the other benchmarks use
// the compositor the program would choose here; BM_RenderAtRestYUV420P keeps the camera still.
//   build/bench/render/lumaquill_render_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <cmath>
#include <memory>
#include <vector>

#include "MockScreen.h"
#include "engine/render/SpringCompositor.h"
#include "engine/render/SpringCompositorFactory.h"

namespace {

using namespace lumaquill;

struct Fixture {
    std::unique_ptr<QGuiApplication> app;
    std::shared_ptr<SpringCompositor> compositor;
    std::shared_ptr<SourceTexture> source;
    QImage screen;
    // Per renderer, made on first use.
    std::shared_ptr<SpringCompositor> byBackend[2];
    std::shared_ptr<SourceTexture> sourceByBackend[2];
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture f;
        static int argc = 1;
        static char name[] = "lumaquill_render_bench";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        f.app = std::make_unique<QGuiApplication>(argc, argv);
        f.compositor = makeSpringCompositor();
        f.screen = bench::mockScreen(2560, 1600);
        f.source = f.compositor->makeTexture(f.screen);
        return f;
    }();
    return f;
}

// CPU time of the whole process (the rasteriser's worker threads included), in milliseconds.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Frame rate and the process's CPU time per frame (all threads): on a shared machine the CPU
// time varies less than the wall time.
void setCounters(benchmark::State& state, double cpuStart) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["cpu_ms"] = frames > 0 ? (processCpuMs() - cpuStart) / frames : 0.0;
}

// A zoomed camera with the cursor moving and a click pulse, advancing per frame.
CameraFrameState cameraAt(int frame) {
    CameraFrameState camera;
    camera.time = frame / 60.0;
    camera.zoom = 1.6f + 0.2f * std::sin(frame * 0.05f);
    camera.centerX = 0.55f + 0.05f * std::sin(frame * 0.03f);
    camera.centerY = 0.45f;
    camera.cursorX = 0.5f + 0.1f * std::sin(frame * 0.07f);
    camera.cursorY = 0.45f + 0.05f * std::cos(frame * 0.07f);
    camera.cursorVelX = 0.42f;
    camera.cursorVelY = -0.2f;
    camera.clickPulse = 0.6f;
    return camera;
}

void renderFrames(benchmark::State& state, bool yuv) {
    auto& f = fixture();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int which = state.range(2) == 1 ? 1 : 0;
    if (!f.byBackend[which]) {
        f.byBackend[which] =
            compositorCandidate(which == 1 ? RenderBackend::cpu : RenderBackend::gpu).start();
        f.sourceByBackend[which] = f.byBackend[which]->makeTexture(f.screen);
    }
    SpringCompositor& compositor = *f.byBackend[which];
    SourceTexture& source = *f.sourceByBackend[which];
    auto target = compositor.makeRenderTarget(width, height);
    const SpringZoomSettings settings;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width) * height), u(cw * ch), v(cw * ch);
    int frame = 0;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        compositor.encode(source, *target, cameraAt(frame++), settings, 0);
        bool ok = yuv ? target->readYUV420P(y.data(), width, u.data(), cw, v.data(), cw)
                      : target->readBGRA(bgra.data(), width * 4);
        if (!ok) state.SkipWithError("read-back failed");
    }
    setCounters(state, cpuStart);
    state.SetLabel(compositor.deviceDescription());
}

// The camera at rest on an unchanged picture while the cursor moves and clicks: what an export
// of a demo does between zooms. The CPU compositor copies the window's inside from the previous
// frame there.
void BM_RenderAtRestYUV420P(benchmark::State& state) {
    auto& f = fixture();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto target = f.compositor->makeRenderTarget(width, height);
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width) * height), u(cw * ch), v(cw * ch);
    int frame = 0;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        CameraFrameState camera = cameraAt(0);
        camera.time = frame / 60.0;
        camera.cursorX = 0.5f + 0.1f * std::sin(frame * 0.07f);
        camera.cursorY = 0.45f + 0.05f * std::cos(frame * 0.07f);
        ++frame;
        f.compositor->encode(*f.source, *target, camera, {}, 0);
        if (!target->readYUV420P(y.data(), width, u.data(), cw, v.data(), cw))
            state.SkipWithError("read-back failed");
    }
    setCounters(state, cpuStart);
    state.SetLabel(f.compositor->deviceDescription());
}

void BM_RenderReadBGRA(benchmark::State& state) { renderFrames(state, false); }
void BM_RenderReadYUV420P(benchmark::State& state) { renderFrames(state, true); }

void BM_RenderImage(benchmark::State& state) {
    auto& f = fixture();
    int frame = 0;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        auto image = f.compositor->renderImage(*f.source, static_cast<double>(state.range(0)),
                                               static_cast<double>(state.range(1)), cameraAt(frame++), {}, 0);
        benchmark::DoNotOptimize(image);
    }
    setCounters(state, cpuStart);
}

void BM_SplitCompare(benchmark::State& state) {
    auto& f = fixture();
    auto target = f.compositor->makeRenderTarget(1920, 1080);
    std::vector<std::uint8_t> bgra(1920 * 1080 * 4);
    int frame = 0;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        f.compositor->encode(*f.source, *target, cameraAt(frame++), {}, 1);
        target->readBGRA(bgra.data(), 1920 * 4);
    }
    setCounters(state, cpuStart);
}

// A decoded 2560x1600 BGRA video frame re-uploaded into the exporter's texture (with mipmaps).
void BM_UploadVideoFrame(benchmark::State& state) {
    auto& f = fixture();
    VideoFrameBuffer frame;
    frame.format = VideoPixelFormat::bgra;
    frame.width = f.screen.width();
    frame.height = f.screen.height();
    frame.planes[0] = f.screen.constBits();
    frame.strides[0] = static_cast<int>(f.screen.bytesPerLine());
    auto texture = f.compositor->makeTexture(frame);
    auto target = f.compositor->makeRenderTarget(16, 16);
    std::vector<std::uint8_t> pixel(16 * 16 * 4);
    for (auto _ : state) {
        f.compositor->updateTexture(*texture, frame);
        // Wait for the upload by rendering something tiny from it.
        f.compositor->encode(*texture, *target, {}, {}, 2);
        target->readBGRA(pixel.data(), 16 * 4);
    }
}

}  // namespace

BENCHMARK(BM_RenderReadBGRA)
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderReadYUV420P)
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderAtRestYUV420P)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderImage)
    ->Args({1920, 1080})
    ->Args({1280, 800})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SplitCompare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadVideoFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
