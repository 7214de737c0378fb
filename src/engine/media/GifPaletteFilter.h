#pragma once

#include <memory>

#include "engine/media/ExportFormat.h"
#include "engine/media/FFmpegHandles.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace lumaquill {

// Turns YUV 4:2:0 frames (BT.709, limited range) into palette frames (PAL8) for a GIF, with one
// palette made from all frames of the export: FFmpeg's palettegen (statistics of every pixel of
// every frame, at most the settings' max_colors colours) and paletteuse (each frame mapped to it
// with the settings' dither). The palette exists only once the last frame is in, so every frame is
// held in memory (as 32-bit BGRA) until end() is called: about width x height x 4 bytes a frame.
//
// Frames keep their times (pts, in 1/fps). One object belongs to one thread. Failures throw
// MediaError with FFmpeg's text.
class GifPaletteFilter {
public:
    GifPaletteFilter(int width, int height, int fps, const VideoCodecSettings& settings);
    GifPaletteFilter(const GifPaletteFilter&) = delete;
    GifPaletteFilter& operator=(const GifPaletteFilter&) = delete;
    ~GifPaletteFilter();

    // Hands one frame in (the filter takes its own reference to the buffers).
    void push(AVFrame& frame);
    // Tells the filter there are no more frames; the held frames then come out.
    void end();
    // The next palette frame, or null when none is ready (before end(): usually none).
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
