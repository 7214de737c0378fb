/*
 * Benchmarks decoding of a JSON events text. It builds 10,000 events once, outside the timed loop,
 * encodes them and dumps them to one string. Each iteration then decodes that same string with
 * decodeInteractionEventsText.
 */
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/model/InteractionEvent.h"

namespace {

using namespace lumaquill;

// Decoding an events file of 10,000 events, as the headless export reads it.
void BM_DecodeEventsFile(benchmark::State& state) {
    std::vector<InteractionEvent> events;
    for (int i = 0; i < 10000; ++i) {
        InteractionEvent e;
        e.id = Uuid::random();
        e.t = i * 0.01;
        e.x = (i % 100) / 100.0;
        e.y = (i % 37) / 37.0;
        // Every tenth event (i = 0, 10, 20, …) is a click with a button role and bounds, and the
        // rest are moves without bounds, so the text holds 1,000 clicks mixed into 9,000 moves.
        e.kind = i % 10 == 0 ? InteractionKind::click : InteractionKind::move;
        e.axRole = i % 10 == 0 ? "AXButton" : "AXPointer";
        e.axTitle = "Publish";
        if (i % 10 == 0) e.axBounds = NormalizedRect{0.1, 0.2, 0.05, 0.03};
        e.appName = "Lumaquill";
        events.push_back(e);
    }
    const std::string text = encodeInteractionEvents(events).dump();
    for (auto _ : state) {
        auto decoded = decodeInteractionEventsText(text);
        benchmark::DoNotOptimize(decoded.data());
    }
    // Bytes processed are iterations times the JSON length, so the reported throughput is bytes of
    // text decoded per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeEventsFile)->Unit(benchmark::kMillisecond);

}  // namespace
