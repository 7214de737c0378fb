/*
 * Wires a filter graph given as text between an existing buffer source and sink and configures it.
 * Frames are then pushed in at the source and pulled out at the sink, with a null frame marking
 * the end of input.
 */
#include "engine/media/FilterGraph.h"

#include <memory>

#include "engine/media/MediaError.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mem.h>
}

namespace lumaquill {

namespace {

// The input and output lists a graph's text is parsed against, freed with their names.
struct FilterInOutDeleter {
    void operator()(AVFilterInOut* inOut) const { avfilter_inout_free(&inOut); }
};
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutDeleter>;

}  // namespace

void connectFilterGraph(AVFilterGraph& graph, AVFilterContext& source, AVFilterContext& sink,
                        const std::string& description) {
    FilterInOutPtr outputs(avfilter_inout_alloc());
    FilterInOutPtr inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) throw MediaError(AVERROR(ENOMEM));
    // The graph text's input labelled "in" attaches to the source's output pad 0, and its "out"
    // output to the sink's input pad 0.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = &source;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = &sink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    // Ownership moves to raw pointers because parsing may consume or rewrite the lists. Whatever
    // remains is freed before the result is checked, so a parse failure frees both lists as well.
    AVFilterInOut* rawInputs = inputs.release();
    AVFilterInOut* rawOutputs = outputs.release();
    const int parsed =
        avfilter_graph_parse_ptr(&graph, description.c_str(), &rawInputs, &rawOutputs, nullptr);
    avfilter_inout_free(&rawInputs);
    avfilter_inout_free(&rawOutputs);
    checkAv(parsed);
    checkAv(avfilter_graph_config(&graph, nullptr));
}

void pushFilterFrame(AVFilterContext& source, AVFrame* frame) {
    // A null frame tells the source its input has ended. A real frame is referenced rather than
    // taken, so the caller keeps its own frame.
    checkAv(av_buffersrc_add_frame_flags(&source, frame, frame ? AV_BUFFERSRC_FLAG_KEEP_REF : 0));
}

FramePtr pullFilterFrame(AVFilterContext& sink) {
    FramePtr frame = makeFrame();
    const int status = av_buffersink_get_frame(&sink, frame.get());
    // Null means no frame is ready yet or the stream has ended; any other failing status throws.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return nullptr;
    checkAv(status);
    return frame;
}

}  // namespace lumaquill
