#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/camera/CameraFrameState.h"
#include "engine/media/FrameOverlay.h"
#include "engine/model/CaptionSegment.h"

namespace lumaquill {

// Burns one language's captions into an export's frames: the frame showing recording time t gets
// the caption band (caption_band, at the scale of the frame's size) of the segment active at t.
// Trims and cuts only decide which recording times the export shows, so each frame's caption is
// the one of its own source time. The band of the latest segment is kept for the frames after it.
// Thread-safe.
class CaptionBurnIn {
public:
    // `segments` sorted by start time, as a project keeps them.
    CaptionBurnIn(std::vector<CaptionSegment> segments, int width, int height);

    // The band for the frame at recording time t; none where no caption is active.
    std::shared_ptr<const FrameOverlay> overlayAt(double t) const;

    // As an export option (Mp4ExportOptions::overlay); empty for a language without captions.
    static std::function<std::shared_ptr<const FrameOverlay>(const CameraFrameState&)> exportOverlay(
        std::vector<CaptionSegment> segments, int width, int height);

private:
    std::vector<CaptionSegment> segments_;
    int width_;
    int height_;
    mutable std::mutex mutex_;
    mutable const CaptionSegment* cachedSegment_ = nullptr;
    mutable std::shared_ptr<const FrameOverlay> cached_;
};

}  // namespace lumaquill
