#include "engine/media/TempoFilter.h"

#include <array>
#include <cstdio>

#include "engine/media/FilterHandles.h"
#include "engine/media/MediaError.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace lumaquill {

namespace {

std::string number(double value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.9g", value);
    return text.data();
}

}  // namespace

void TempoFilter::GraphDeleter::operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }

std::string TempoFilter::chainDescription(double tempo) {
    std::string chain;
    // Steps of 2 while more than 2 is left (a small margin keeps 4 and 8 whole steps).
    while (tempo > 2.0 + 1e-9) {
        chain += "atempo=2,";
        tempo /= 2.0;
    }
    return chain + "atempo=" + number(tempo);
}

TempoFilter::TempoFilter(AVSampleFormat format, int sampleRate, const AVChannelLayout& layout, double tempo)
    : graph_(avfilter_graph_alloc()) {
    prepareLibrary();
    if (!graph_) throw MediaError(AVERROR(ENOMEM));
    graph_->nb_threads = 1;

    std::array<char, 128> layoutName{};
    checkAv(av_channel_layout_describe(&layout, layoutName.data(), layoutName.size()));
    const std::string sourceArguments =
        "time_base=1/" + std::to_string(sampleRate) + ":sample_rate=" + std::to_string(sampleRate) +
        ":sample_fmt=" + av_get_sample_fmt_name(format) + ":channel_layout=" + layoutName.data();
    checkAv(avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in",
                                         sourceArguments.c_str(), nullptr, graph_.get()));
    checkAv(avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                         graph_.get()));
    // atempo keeps the rate and the channels; the format is held to the input's.
    const AVSampleFormat formats[] = {format, AV_SAMPLE_FMT_NONE};
    checkAv(av_opt_set_int_list(sink_, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN));

    FilterInOutPtr outputs(avfilter_inout_alloc());
    FilterInOutPtr inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) throw MediaError(AVERROR(ENOMEM));
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    AVFilterInOut* rawInputs = inputs.release();
    AVFilterInOut* rawOutputs = outputs.release();
    const std::string description = chainDescription(tempo);
    const int parsed =
        avfilter_graph_parse_ptr(graph_.get(), description.c_str(), &rawInputs, &rawOutputs, nullptr);
    avfilter_inout_free(&rawInputs);
    avfilter_inout_free(&rawOutputs);
    checkAv(parsed);
    checkAv(avfilter_graph_config(graph_.get(), nullptr));
}

TempoFilter::~TempoFilter() = default;

void TempoFilter::push(AVFrame& frame) {
    checkAv(av_buffersrc_add_frame_flags(source_, &frame, AV_BUFFERSRC_FLAG_KEEP_REF));
}

void TempoFilter::end() { checkAv(av_buffersrc_add_frame_flags(source_, nullptr, 0)); }

FramePtr TempoFilter::pull() {
    FramePtr frame = makeFrame();
    const int status = av_buffersink_get_frame(sink_, frame.get());
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return nullptr;
    checkAv(status);
    return frame;
}

}  // namespace lumaquill
