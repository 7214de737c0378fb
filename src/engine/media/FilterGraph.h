#pragma once

#include <string>

#include "engine/media/FFmpegHandles.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace lumaquill {

// The steps every filter graph of ours shares once its source ("in") and sink ("out") filters are
// made: the chain between them parsed from its text and the graph configured; frames pushed into
// the source and pulled from the sink. Each throws MediaError with FFmpeg's text.
void connectFilterGraph(AVFilterGraph& graph, AVFilterContext& source, AVFilterContext& sink,
                        const std::string& description);
// Hands a frame to the source (a reference is kept; the caller's frame stays its own); no frame
// ends the input, so the sink gives out what the filters still hold.
void pushFilterFrame(AVFilterContext& source, AVFrame* frame);
// The next frame out of the sink, or nothing while it needs more input or after the end.
FramePtr pullFilterFrame(AVFilterContext& sink);

}  // namespace lumaquill
