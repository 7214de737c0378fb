/*
 * Builds a single-threaded FFmpeg filter graph that runs from a YUV buffer source through scale,
 * split, palettegen and paletteuse to a sink that accepts only PAL8. push, end and pull forward to
 * the shared filter-graph helpers. The graph owns its filters, so source_ and sink_ are freed
 * along with it.
 */
#include "engine/media/GifPaletteFilter.h"

#include <string>

#include "engine/media/FilterGraph.h"
#include "engine/media/MediaError.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace lumaquill {

namespace {

// The first option with this key wins; the fallback is used when no option has it.
std::string option(const VideoCodecSettings& settings, const std::string& key, const std::string& fallback) {
    for (const auto& [name, value] : settings.options)
        if (name == key) return value;
    return fallback;
}

}  // namespace

void GifPaletteFilter::GraphDeleter::operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }

GifPaletteFilter::GifPaletteFilter(int width, int height, int fps, const VideoCodecSettings& settings)
    : graph_(avfilter_graph_alloc()) {
    prepareLibrary();
    if (!graph_) throw MediaError(AVERROR(ENOMEM));
    graph_->nb_threads = 1;

    // With fps 15, the source takes width x height frames whose pts count 1/15-second steps;
    // pix_fmt is passed as the enum's number.
    const std::string sourceArguments = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                                        ":pix_fmt=" + std::to_string(AV_PIX_FMT_YUV420P) + ":time_base=1/" +
                                        std::to_string(fps) + ":pixel_aspect=1/1";
    checkAv(avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                         sourceArguments.c_str(), nullptr, graph_.get()));
    checkAv(avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph_.get()));
    const AVPixelFormat palette[] = {AV_PIX_FMT_PAL8, AV_PIX_FMT_NONE};
    // The list ends at AV_PIX_FMT_NONE, and the sink then negotiates only palette frames.
    checkAv(av_opt_set_int_list(sink_, "pix_fmts", palette, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN));

    // One conversion to full-range RGB (the BT.709 matrix the frames were made with), then the
    // same pictures to the palette maker and to the mapping.
    const std::string description =
        "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=bicubic+accurate_rnd,format=bgra,"
        "split[all][each];[all]palettegen=max_colors=" +
        option(settings, "max_colors", "256") +
        ":stats_mode=full[palette];[each][palette]paletteuse=dither=" +
        option(settings, "dither", "sierra2_4a");

    connectFilterGraph(*graph_, *source_, *sink_, description);
}

GifPaletteFilter::~GifPaletteFilter() = default;

void GifPaletteFilter::push(AVFrame& frame) { pushFilterFrame(*source_, &frame); }

// A null frame closes the input. That lets palettegen emit its palette and releases the held
// frames toward the sink.
void GifPaletteFilter::end() { pushFilterFrame(*source_, nullptr); }

FramePtr GifPaletteFilter::pull() { return pullFilterFrame(*sink_); }

}  // namespace lumaquill
