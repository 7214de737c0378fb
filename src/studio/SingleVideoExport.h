#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "engine/camera/CameraFrameState.h"
#include "engine/model/AspectPreset.h"
#include "engine/model/SpringZoomSettings.h"
#include "studio/ExportControl.h"

namespace lumaquill {

class SpringCompositor;

// One video export with its sound: everything it needs is copied in before it starts, so it runs
// on a worker thread without touching the studio.
//
// Without sound the timeline is rendered straight to the output. With sound it is rendered
// silently to a working file (workingfiles::silentRender()), and the sound is muxed with it into
// the output; the working file is deleted however the export ends. The output is replaced only
// when everything has succeeded: after a failure or a cancel it holds what it held before.
struct SingleVideoExport {
    std::shared_ptr<const SpringCompositor> compositor;
    std::optional<std::filesystem::path> sourceVideoURL;
    std::optional<QImage> sourceImage;
    std::vector<CameraFrameState> timeline;
    SpringZoomSettings settings;
    std::int32_t splitCompare = 0;
    std::optional<std::filesystem::path> sound;
    std::filesystem::path outputURL;
    PixelSize size;

    // Returns the number of frames written. Throws what the exporter and the mux throw
    // (CompositorError, MediaError, MuxFailedError, std::filesystem::filesystem_error) and
    // ExportCancelledError.
    int run(const ExportControl& control) const;
};

}  // namespace lumaquill
