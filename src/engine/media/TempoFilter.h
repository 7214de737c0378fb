#pragma once

#include <memory>
#include <string>

#include "engine/media/FFmpegHandles.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace lumaquill {

// Plays sound faster at the same pitch: FFmpeg's atempo filter, chained in steps of at most 2x
// (a faster single step would skip samples rather than blend them). Frames go in and come out in
// the given sample format, rate and channel layout; the output lasts about 1 / tempo as long as
// the input (atempo's own length: callers that need an exact length pad or cut it).
//
// One object belongs to one thread. Failures throw MediaError with FFmpeg's text.
class TempoFilter {
public:
    // `tempo` must lie within 0.5 ... 100.
    TempoFilter(AVSampleFormat format, int sampleRate, const AVChannelLayout& layout, double tempo);
    TempoFilter(const TempoFilter&) = delete;
    TempoFilter& operator=(const TempoFilter&) = delete;
    ~TempoFilter();

    // The filter chain for a tempo: "atempo=2,atempo=2" for 4, "atempo=1.5" for 1.5.
    static std::string chainDescription(double tempo);

    // Hands one frame of samples in, in order (the filter takes its own reference).
    void push(AVFrame& frame);
    // Tells the filter there are no more samples; what it holds then comes out.
    void end();
    // The next frame of sped-up samples, or null when none is ready.
    FramePtr pull();

private:
    struct GraphDeleter {
        void operator()(AVFilterGraph* graph) const;
    };
    std::unique_ptr<AVFilterGraph, GraphDeleter> graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};

}  // namespace lumaquill
