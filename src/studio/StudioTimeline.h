#pragma once

#include <optional>
#include <vector>

#include "engine/camera/CameraTimeline.h"
#include "engine/camera/SpringCameraSolver.h"
#include "engine/camera/SpringZoomSegment.h"
#include "engine/model/DubLanguage.h"
#include "engine/model/FillerCutRegion.h"
#include "engine/model/InteractionEvent.h"
#include "engine/model/QuillProofMetrics.h"
#include "engine/model/SpringZoomSettings.h"

namespace lumaquill {

// Everything the studio derives from the project's data, kept by one owner: the zoom segments,
// the baked camera timeline, the export timeline (the baked one without the frames of enabled
// cuts, renumbered), the export length and the proof figures.
//
// update() takes the whole project input, recomputes only what depends on inputs that changed and
// says which outputs changed; readers never see a mix of old and new values. Not thread-safe: the
// studio keeps it on the main thread.
class StudioTimeline {
public:
    struct Inputs {
        std::vector<InteractionEvent> events;
        double duration = 0;
        SpringZoomSettings zoomSettings;
        std::vector<FillerCutRegion> fillerCuts;
        bool autoCutFillers = true;
        bool deepFilterEnabled = true;
        std::vector<DubLanguage> dubLanguages;
        // The engine's measurements (QuillProofMetrics), carried into the proof as they are.
        std::optional<double> snrGainDB;
        std::optional<double> parakeetRTFx;

        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    struct Changes {
        bool zoomSegments = false;
        bool bakedTimeline = false;  // the baked or the export timeline
        bool proof = false;
        bool any() const { return zoomSegments || bakedTimeline || proof; }
    };

    // The first update computes everything.
    Changes update(const Inputs& inputs);
    // Computes everything again, whatever changed (the outputs report as changed).
    Changes rebuild(const Inputs& inputs);

    const Inputs& inputs() const { return inputs_; }
    const std::vector<SpringZoomSegment>& zoomSegments() const { return zoomSegments_; }
    // Empty when the duration cannot be baked (not a finite length of time, or too long).
    const CameraTimeline& bakedTimeline() const { return baked_; }
    // The baked timeline when no cut applies (auto-cut off, none enabled, or every frame cut).
    const CameraTimeline& exportTimeline() const { return exportTimeline_; }
    // duration minus the seconds the enabled cuts remove, at least 1 second.
    double effectiveDuration() const;
    const QuillProofMetrics& proof() const { return proof_; }

    // Where a time on the recording (seconds) falls in the exported video: the time less the
    // seconds of the enabled cuts before it (a time inside a cut goes to where the cut was; seconds
    // under two cuts count once), clamped to 0 ... the export timeline's length. Without cuts, the
    // time clamped to 0 ... duration.
    double exportTimeAt(double recordingTime) const;

    // The frame of the baked timeline at time t; a camera at rest at t when nothing is baked.
    CameraFrameState stateAt(double t) const;

private:
    bool primed_ = false;
    Inputs inputs_;
    SpringCameraSolver solver_;
    std::vector<SpringZoomSegment> zoomSegments_;
    CameraTimeline baked_;
    CameraTimeline exportTimeline_;
    QuillProofMetrics proof_;
};

}  // namespace lumaquill
