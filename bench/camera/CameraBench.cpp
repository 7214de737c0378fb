/*
 * Times SpringCameraSolver on fixed-seed random input: baking a 60 s timeline against 40 hand-made
 * zoom segments, and deriving zoom segments from 10,000 events over 600 s. Inputs are built before
 * each timed loop, and DoNotOptimize on each result keeps the solver call from being discarded.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "engine/camera/SpringCameraSolver.h"

namespace {

using namespace lumaquill;

// Times are uniform over [0, duration) and come out unsorted; every fifth event is a click, and
// every tenth also gets 0.05 by 0.03 bounds at its point.
std::vector<InteractionEvent> randomEvents(int count, double duration, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<InteractionEvent> events;
    events.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        InteractionEvent e;
        e.t = unit(rng) * duration;
        e.x = unit(rng);
        e.y = unit(rng);
        e.kind = i % 5 == 0 ? InteractionKind::click : InteractionKind::move;
        e.axRole = "AXButton";
        if (i % 10 == 0) e.axBounds = NormalizedRect{e.x, e.y, 0.05, 0.03};
        events.push_back(e);
    }
    return events;
}

// 60 s at 60 fps with 200 events and 40 segments.
void BM_BakeTimeline60s(benchmark::State& state) {
    SpringCameraSolver solver;
    const auto events = randomEvents(200, 60, 7);
    std::vector<SpringZoomSegment> segments;
    // Segments start every 1.5 s and last 1.8 s, so neighbours overlap by 0.3 s and the last ends
    // at 60.3 s.
    for (int i = 0; i < 40; ++i) {
        SpringZoomSegment s;
        s.startTime = i * 1.5;
        s.endTime = s.startTime + 1.8;
        s.targetX = 0.2 + 0.015 * i;
        s.targetY = 0.7 - 0.01 * i;
        s.targetZoom = 1.85;
        segments.push_back(s);
    }
    for (auto _ : state) {
        auto states = solver.bakeTimeline(events, segments, 60, 60, {});
        benchmark::DoNotOptimize(states.data());
    }
}
BENCHMARK(BM_BakeTimeline60s)->Unit(benchmark::kMicrosecond);

// Zoom segments from 10,000 events.
void BM_BuildZoomSegments10k(benchmark::State& state) {
    SpringCameraSolver solver;
    const auto events = randomEvents(10000, 600, 11);
    for (auto _ : state) {
        auto segments = solver.buildZoomSegments(events, 600, {});
        benchmark::DoNotOptimize(segments.data());
    }
}
BENCHMARK(BM_BuildZoomSegments10k)->Unit(benchmark::kMicrosecond);

}  // namespace
