// The studio's live preview on the demo project (llvmpipe here, offscreen platform):
//  - ScrubToPixels: from scrub(to:) to the preview's new frame painted, at a 1440 x 900 preview;
//    the time of each scrub, its median and 95th percentile;
//  - EditUndoToPixels: from an edit (Padding), its undo or its redo to the preview's new frame
//    painted; the median and 95th percentile of each, so an undo can be compared with an edit;
//  - IdleCpu: the CPU time the whole process spends per second while the studio workspace is
//    shown at 1440 x 900 and nothing changes.
//   build/bench/ui/lumaquill_ui_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "studio/StudioViewModel.h"
#include "ui/CinemaStage.h"
#include "ui/PreviewRenderer.h"
#include "ui/PreviewView.h"
#include "ui/StudioWorkspaceView.h"

namespace {

using namespace lumaquill;

QApplication& application() {
    static QApplication* app = [] {
        static int argc = 1;
        static char name[] = "lumaquill_ui_bench";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

bool waitFor(const QSignalSpy& spy, int count, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (spy.count() < count) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Runs `change` and waits for the preview's next painted frame: the seconds it took, or nothing
// when no frame came.
std::optional<double> secondsToNextFrame(QSignalSpy& presented, const std::function<void()>& change) {
    const int before = presented.count();
    const auto start = std::chrono::steady_clock::now();
    change();
    if (!waitFor(presented, before + 1)) return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median and 95th percentile of `times` (milliseconds) as counters "<prefix>p50_ms" and
// "<prefix>p95_ms".
void addPercentiles(benchmark::State& state, std::vector<double> times, const std::string& prefix) {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters[prefix + "p50_ms"] = times[times.size() / 2];
    state.counters[prefix + "p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
}

void ScrubToPixels(benchmark::State& state) {
    application();
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    if (!studio.compositor()) {
        state.SkipWithError("no compositor");
        return;
    }
    // A 16:10 stage of 1440 x 900 holds a preview of exactly 1440 x 900 pixels.
    CinemaStage stage(studio, false);
    stage.resize(1440, 900);
    stage.show();
    PreviewView* preview = stage.preview();
    QSignalSpy presented(preview, &PreviewView::framePresented);
    if (!waitFor(presented, 1)) {
        state.SkipWithError("no first frame");
        return;
    }
    QTest::qWait(200);
    presented.clear();

    std::vector<double> times;
    const double cpuStart = processCpuMs();
    int step = 0;
    for (auto _ : state) {
        // Playhead positions across the demo, in and out of zooms.
        const double t = std::fmod(1.3 + step * 0.77, studio.duration());
        ++step;
        const std::optional<double> seconds = secondsToNextFrame(presented, [&] { studio.scrub(t); });
        if (!seconds) {
            state.SkipWithError("frame did not arrive");
            return;
        }
        state.SetIterationTime(*seconds);
        times.push_back(*seconds * 1e3);
    }
    addPercentiles(state, times, "");
    if (!times.empty()) {
        state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
        state.counters["cpu_ms"] = (processCpuMs() - cpuStart) / static_cast<double>(times.size());
    }
    state.counters["px"] = preview->displayedImage().width() * 10000.0 + preview->displayedImage().height();
}
BENCHMARK(ScrubToPixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(120);

void EditUndoToPixels(benchmark::State& state) {
    application();
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    if (!studio.compositor()) {
        state.SkipWithError("no compositor");
        return;
    }
    CinemaStage stage(studio, false);
    stage.resize(1440, 900);
    stage.show();
    PreviewView* preview = stage.preview();
    QSignalSpy presented(preview, &PreviewView::framePresented);
    if (!waitFor(presented, 1)) {
        state.SkipWithError("no first frame");
        return;
    }
    QTest::qWait(200);
    presented.clear();

    // Each iteration is one of: an edit, its undo, its redo (in turn), timed to the painted frame.
    std::vector<double> editMs, undoMs, redoMs;
    int step = 0;
    for (auto _ : state) {
        const int kind = step % 3;
        const double padding = 0.02 + 0.01 * ((step / 3) % 10);
        ++step;
        const std::optional<double> seconds = secondsToNextFrame(presented, [&] {
            if (kind == 0) {
                studio.edit(edits::SetWindowPadding{padding});
            } else if (kind == 1) {
                studio.undoStack().undo();
            } else {
                studio.undoStack().redo();
            }
        });
        if (!seconds) {
            state.SkipWithError("frame did not arrive");
            return;
        }
        state.SetIterationTime(*seconds);
        (kind == 0 ? editMs : kind == 1 ? undoMs : redoMs).push_back(*seconds * 1e3);
    }
    addPercentiles(state, editMs, "edit_");
    addPercentiles(state, undoMs, "undo_");
    addPercentiles(state, redoMs, "redo_");
}
BENCHMARK(EditUndoToPixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(90);

// The render thread alone: one frame drawn and read back at 1440 x 900, without painting.
void RenderAndReadBack(benchmark::State& state) {
    application();
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    if (!studio.compositor()) {
        state.SkipWithError("no compositor");
        return;
    }
    PreviewRenderer renderer;
    QSignalSpy ready(&renderer, &PreviewRenderer::frameReady);
    const double cpuStart = processCpuMs();
    std::uint64_t serial = 0;
    for (auto _ : state) {
        PreviewRenderer::Request request;
        request.compositor = studio.compositor();
        request.source = studio.sourceTexture();
        request.camera = studio.bakedTimeline()[(serial * 47) % studio.bakedTimeline().size()];
        request.settings = studio.zoomSettings();
        request.pixelSize = QSize(1440, 900);
        request.serial = ++serial;
        const auto start = std::chrono::steady_clock::now();
        renderer.request(request);
        if (!waitFor(ready, static_cast<int>(serial))) {
            state.SkipWithError("frame did not arrive");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["cpu_ms"] = (processCpuMs() - cpuStart) / static_cast<double>(serial);
}
BENCHMARK(RenderAndReadBack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

void IdleCpu(benchmark::State& state) {
    application();
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    StudioWorkspaceView view(studio);
    view.resize(1440, 900);
    view.show();
    QTest::qWait(1500);  // first frame and layout settle
    const std::uint64_t rendersBefore = view.stage()->preview()->renderCount();
    double cpuMs = 0, wallMs = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(2000);
        cpuMs += processCpuMs() - cpuStart;
        wallMs += wall.elapsed();
    }
    state.counters["cpu_percent"] = wallMs > 0 ? 100.0 * cpuMs / wallMs : 0.0;
    state.counters["renders"] = static_cast<double>(view.stage()->preview()->renderCount() - rendersBefore);
}
BENCHMARK(IdleCpu)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
