#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/camera/CameraTimeline.h"
#include "engine/media/Mp4Export.h"
#include "engine/media/SoundStretch.h"
#include "engine/model/AspectPreset.h"
#include "engine/model/CaptionSegment.h"
#include "engine/model/SpeedRange.h"
#include "engine/model/SpeedSound.h"
#include "engine/model/SpringZoomSettings.h"
#include "studio/ExportControl.h"

namespace lumaquill {

class SpringCompositor;

// The stretches of the recording (seconds, in order) that a timeline shows, frames that follow each
// other in the recording joined: the parts of the sound an export keeps. A frame inside one of
// `speeds` stands for `speed` frames of the recording, and its stretch plays at that tempo (muted
// where `sound` mutes that speed); every stretch lasts as long in the output as its frames do.
// Empty when the timeline shows the recording from its start without a gap or a change of speed
// (the sound needs no cutting) or has no frames.
std::vector<SoundStretch> keptSourceStretches(const CameraTimeline& timeline,
                                              const std::vector<SpeedRange>& speeds = {},
                                              SpeedSound sound = SpeedSound::keepPitch);

// One video export with its sound: everything it needs is copied in before it starts, so it runs
// on a worker thread without touching the studio.
//
// The studio's exports and the headless export both run through it. Without sound the timeline is
// rendered straight to the output. With sound it is rendered silently to a hidden temporary file
// beside the output (AtomicFile), and the sound is muxed with it into the output; the temporary
// file is deleted however the export ends (on SIGINT or SIGTERM too). The output is replaced only when
// everything has succeeded: after a failure or a cancel it holds what it held before. Frames are
// written at the timeline's own rate unless `fps` asks for another. With captions, each frame carries
// the caption of its own recording time, drawn over the composited picture. When the timeline leaves
// parts of the recording out (trim, cuts) or speeds them up, the sound is cut and sped up the same way
// (keptSourceStretches with `speedRanges` and `speedSound`).
struct SingleVideoExport {
    std::shared_ptr<const SpringCompositor> compositor;
    std::optional<std::filesystem::path> sourceVideoURL;
    std::optional<QImage> sourceImage;
    CameraTimeline timeline;
    SpringZoomSettings settings;
    std::int32_t splitCompare = 0;
    std::optional<std::filesystem::path> sound;
    // The ranges the timeline plays faster, and what their sound does.
    std::vector<SpeedRange> speedRanges;
    SpeedSound speedSound = SpeedSound::keepPitch;
    std::filesystem::path outputURL;
    PixelSize size;
    // The file's format and quality; GIF and WebP carry no sound (`sound` is then not used).
    VideoEncoding encoding;
    // The frame rate written; none: the timeline's own. Another rate resamples the timeline.
    std::optional<int> fps;
    // The captions burned into the picture (CaptionBurnIn); none: a picture without captions.
    std::vector<CaptionSegment> captions;

    // Returns what the render wrote. Throws what the exporter and the mux throw
    // (CompositorError, MediaError, MuxFailedError, std::filesystem::filesystem_error) and
    // ExportCancelledError.
    Mp4ExportResult run(const ExportControl& control) const;
};

}  // namespace lumaquill
