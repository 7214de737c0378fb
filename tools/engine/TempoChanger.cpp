/*
 * Runs mono float audio through a one-thread libavfilter graph of abuffer, atempo and abuffersink.
 * The input goes in chunks of kChunk samples with timestamps counted in samples, and the sink is
 * drained after each chunk. A final null frame flushes what atempo still holds, so the output is
 * gathered in order in one vector.
 */
#include "TempoChanger.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "EngineError.h"

namespace lumaquill::engine {

namespace {

// avfilter_graph_free and av_frame_free take a pointer to the pointer, so each deleter passes the
// address of its own copy.
struct GraphFree {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

constexpr int kChunk = 4096;  // samples handed to the filter at a time

// Non-negative FFmpeg statuses pass. A negative one is turned into FFmpeg's message and thrown
// with the step named by `what`.
void check(int status, const char* what) {
    if (status >= 0) return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    throw EngineError::engine(std::string("Cannot change the speech tempo (") + what + "): " + text);
}

// Moves every frame the sink has into `out`.
void drain(AVFilterContext* sink, std::vector<float>& out) {
    FramePtr frame(av_frame_alloc());
    if (!frame) check(AVERROR(ENOMEM), "frame");
    for (;;) {
        const int status = av_buffersink_get_frame(sink, frame.get());
        // EAGAIN means the filter needs more input, and EOF comes after the flush; either way
        // nothing more can be read now.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
        check(status, "read");
        // The sink gives only float samples and the graph is mono, so plane 0 holds all nb_samples
        // floats.
        const auto* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
        out.insert(out.end(), samples, samples + frame->nb_samples);
        // Unreferencing lets the same frame be reused for the next read.
        av_frame_unref(frame.get());
    }
}

}  // namespace

MonoAudio changeTempo(const MonoAudio& audio, double tempo) {
    // The range test is negated so that NaN is refused as well.
    if (!(tempo >= 0.5 && tempo <= 2.0))
        throw EngineError::usage("A speech tempo must be from 0.5 to 2, not " + std::to_string(tempo));
    MonoAudio result;
    result.sampleRate = audio.sampleRate;
    // Empty input returns empty audio at the input's rate without building a graph.
    if (audio.samples.empty()) return result;

    GraphPtr graph(avfilter_graph_alloc());
    if (!graph) check(AVERROR(ENOMEM), "graph");
    graph->nb_threads = 1;
    const std::string rate = std::to_string(audio.sampleRate);
    // A time base of one over the sample rate makes each pts a sample count, matching the pts set
    // below.
    const std::string sourceArguments =
        "time_base=1/" + rate + ":sample_rate=" + rate + ":sample_fmt=flt:channel_layout=mono";
    AVFilterContext* source = nullptr;
    AVFilterContext* tempoFilter = nullptr;
    AVFilterContext* sink = nullptr;
    check(avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "in",
                                       sourceArguments.c_str(), nullptr, graph.get()),
          "source");
    const std::string tempoArguments = "tempo=" + std::to_string(tempo);
    check(avfilter_graph_create_filter(&tempoFilter, avfilter_get_by_name("atempo"), "tempo",
                                       tempoArguments.c_str(), nullptr, graph.get()),
          "atempo");
    check(avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                       graph.get()),
          "sink");
    // The sink accepts only packed float, and the list is ended by AV_SAMPLE_FMT_NONE.
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
    check(av_opt_set_int_list(sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
          "sink format");
    check(avfilter_link(source, 0, tempoFilter, 0), "link");
    check(avfilter_link(tempoFilter, 0, sink, 0), "link");
    check(avfilter_graph_config(graph.get(), nullptr), "configure");

    // Example: 48000 samples at tempo 1.5 reserve 32000 + 4096, room for the estimate plus one
    // chunk.
    result.samples.reserve(static_cast<std::size_t>(static_cast<double>(audio.samples.size()) / tempo) +
                           kChunk);
    std::int64_t pts = 0;
    for (std::size_t at = 0; at < audio.samples.size(); at += kChunk) {
        const int count = static_cast<int>(std::min<std::size_t>(kChunk, audio.samples.size() - at));
        FramePtr frame(av_frame_alloc());
        if (!frame) check(AVERROR(ENOMEM), "frame");
        frame->format = AV_SAMPLE_FMT_FLT;
        frame->sample_rate = audio.sampleRate;
        frame->nb_samples = count;
        frame->pts = pts;
        pts += count;
        av_channel_layout_default(&frame->ch_layout, 1);
        // The buffer is allocated only after format, sample count and channel layout are set,
        // since its size depends on them.
        check(av_frame_get_buffer(frame.get(), 0), "frame");
        std::memcpy(frame->extended_data[0], audio.samples.data() + at, sizeof(float) * count);
        // The source takes over the frame's buffers, and the FramePtr then frees the emptied
        // frame.
        check(av_buffersrc_add_frame(source, frame.get()), "write");
        drain(sink, result.samples);
    }
    // A null frame marks the end, so atempo emits the samples it still holds and the last drain
    // collects them.
    check(av_buffersrc_add_frame(source, nullptr), "end");
    drain(sink, result.samples);
    return result;
}

}  // namespace lumaquill::engine
