#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/camera/CameraFrameState.h"
#include "engine/media/ExportFormat.h"
#include "engine/media/FrameOverlay.h"
#include "engine/model/SpringZoomSettings.h"
#include "engine/render/SpringCompositor.h"

namespace lumaquill {

struct Mp4ExportResult {
    int frames = 0;        // frames written
    double elapsedMs = 0;  // wall-clock time spent in the call
};

// Raised when an export is cancelled through its cancel flag; nothing is left at the output path
// but what was there before.
class ExportCancelledError : public std::runtime_error {
public:
    ExportCancelledError() : std::runtime_error("Video export cancelled") {}
    std::string description() const { return what(); }
};

// Where an export's time went, summed over all frames, in seconds. Render is the submission of
// the frame; read-back includes waiting for the GPU and its YUV conversion. Upload, render and
// read-back run on the render thread, encode on the encoder thread, decode on the calling thread,
// all overlapping; waitForBuffers is the time the calling thread waited for a free frame buffer
// (rendering or encoding behind).
struct Mp4ExportTimings {
    double decode = 0;
    double upload = 0;
    double render = 0;
    double readBack = 0;
    double encode = 0;
    double waitForBuffers = 0;
    double finish = 0;
};

struct Mp4ExportOptions {
    // Called on the exporting thread after each timeline state: (states done, states in total).
    std::function<void(int done, int total)> progress;
    // Checked before each frame; when it turns true the export ends with ExportCancelledError.
    const std::atomic<bool>* cancel = nullptr;
    // Filled when given.
    Mp4ExportTimings* timings = nullptr;
    // The file's codec, container and quality (Mp4VideoWriter); the default is the H.264 MP4.
    VideoEncoding encoding;
    // What is laid over each frame once it is composited (a burned-in caption), asked for with the
    // frame's timeline state; none: nothing. Called on the render thread (not the caller's); it
    // must not throw.
    std::function<std::shared_ptr<const FrameOverlay>(const CameraFrameState& state)> overlay;
};

// Renders the baked camera timeline through the compositor and writes it as H.264 in an MP4 file,
// or in options.encoding's format (the settings of Mp4VideoWriter): frame i is shown at i / fps. Source
// pictures come from the first video stream of sourceVideoURL, turned upright by its rotation metadata, each
// state showing the latest decoded frame whose time (from the stream's first time) is at or before its
// sourceTime plus half a frame (the first frame serves all earlier times); after the stream ends
// its last frame stays. Without a usable source video, the fallback image is the source (scaled
// down when larger than the GPU allows); without either, frames are skipped and leave gaps in the
// times.
//
// The file is written beside the output and replaces it only on success. Rendering of frame i+1
// overlaps the encoding of frame i; the file is the same as a strictly sequential export.
//
// Blocking; call it on a worker thread. Throws:
//   - std::filesystem::filesystem_error when the output folder or file cannot be made;
//   - MediaError (FFmpeg's text) when the writer cannot be created, or the source has a video
//     stream that cannot be decoded;
//   - MediaError::exportFailed with "Cannot add AVAssetWriterInput" when the encoder refuses
//     its settings, or FFmpeg's text when the file cannot be started, written or completed;
//   - MediaError::exportFailed naming the image's size when the fallback image is the only
//     source and cannot become a texture (before anything is written);
//   - ExportCancelledError.
Mp4ExportResult exportMP4(const SpringCompositor& compositor,
                          const std::optional<std::filesystem::path>& sourceVideoURL,
                          const std::optional<QImage>& fallbackSourceImage,
                          const std::vector<CameraFrameState>& timeline, const SpringZoomSettings& settings,
                          const std::filesystem::path& outputURL, int outputWidth, int outputHeight, int fps,
                          std::int32_t splitCompare, const Mp4ExportOptions& options = {});

}  // namespace lumaquill
