/*
 * Builds a single-threaded FFmpeg filter graph from an abuffer source through a chain of atempo
 * filters to an abuffersink, then passes sample frames through it. The constructor describes the
 * input to the source, limits the sink to the input's sample format, and connects the two with the
 * text from chainDescription. Callers then push frames in order, call end(), and pull until
 * nothing is ready.
 */
#include "engine/media/TempoFilter.h"

#include <array>
#include <cstdio>

#include "engine/media/FilterGraph.h"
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
    // Nine significant digits keep the tempo's text short, so 1.25 stays "1.25".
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
    // The graph's filters run without worker threads.
    graph_->nb_threads = 1;

    std::array<char, 128> layoutName{};
    checkAv(av_channel_layout_describe(&layout, layoutName.data(), layoutName.size()));
    // The time base is one sample, so at 48000 Hz a frame's time counts samples.
    const std::string sourceArguments =
        "time_base=1/" + std::to_string(sampleRate) + ":sample_rate=" + std::to_string(sampleRate) +
        ":sample_fmt=" + av_get_sample_fmt_name(format) + ":channel_layout=" + layoutName.data();
    checkAv(avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in",
                                         sourceArguments.c_str(), nullptr, graph_.get()));
    checkAv(avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                         graph_.get()));
    // atempo keeps the rate and the channels; the format is held to the input's.
    const AVSampleFormat formats[] = {format, AV_SAMPLE_FMT_NONE};
    // The list ends at AV_SAMPLE_FMT_NONE, so the sink accepts only the input's format.
    checkAv(av_opt_set_int_list(sink_, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN));

    const std::string description = chainDescription(tempo);
    connectFilterGraph(*graph_, *source_, *sink_, description);
}

TempoFilter::~TempoFilter() = default;

void TempoFilter::push(AVFrame& frame) { pushFilterFrame(*source_, &frame); }

// A null frame marks the end of input for the source.
void TempoFilter::end() { pushFilterFrame(*source_, nullptr); }

FramePtr TempoFilter::pull() { return pullFilterFrame(*sink_); }

}  // namespace lumaquill
