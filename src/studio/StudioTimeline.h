#pragma once

#include <optional>
#include <vector>

#include "engine/camera/CameraTimeline.h"
#include "engine/camera/SpringCameraSolver.h"
#include "engine/camera/SpringZoomSegment.h"
#include "engine/model/DubLanguage.h"
#include "engine/model/FillerCutRegion.h"
#include "engine/model/InteractionEvent.h"
#include "engine/model/ManualCut.h"
#include "engine/model/QuillProofMetrics.h"
#include "engine/model/SOPStep.h"
#include "engine/model/SpeedRange.h"
#include "engine/model/SpringZoomSettings.h"
#include "engine/model/TrimRange.h"

namespace lumaquill {

// Everything the studio derives from the project's data, kept by one owner: the zoom segments (the
// automatic ones, while auto-zoom is on, combined with the user's own blocks: zoom_blocks::combined),
// the baked camera timeline, the export timeline (the baked one with only the frames inside the
// trim range that no enabled cut removes, renumbered; inside a sped-up range the frames' source
// times advance `speed` frames per exported frame, so the range lasts 1 / speed as long), the export
// length and the proof figures.
// Proposed cuts apply only while auto-cut is on; the user's own cuts and the trim always apply.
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
        // The user's own zoom blocks and the automatic ones they edited or deleted (zoom_blocks).
        std::vector<SpringZoomSegment> zoomBlocks;
        std::vector<Uuid> hiddenAutoZooms;
        std::vector<FillerCutRegion> fillerCuts;
        bool autoCutFillers = true;
        std::vector<ManualCut> manualCuts;
        TrimRange trim;
        std::vector<SpeedRange> speedRanges;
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
    // Whether the zoom segment with this id is one of the user's own blocks.
    bool isManualZoom(const Uuid& id) const;
    // Empty when the duration cannot be baked (not a finite length of time, or too long).
    const CameraTimeline& bakedTimeline() const { return baked_; }
    // The baked timeline when nothing is removed (no trim, no enabled cut) or every frame would be.
    const CameraTimeline& exportTimeline() const { return exportTimeline_; }
    // The length of the export: the export timeline's frames over its rate (the trim and the cuts'
    // overlap with the movie taken out; 0 for a project of no length).
    double effectiveDuration() const;
    const QuillProofMetrics& proof() const { return proof_; }

    // The first time from t on (seconds of the recording) that the export keeps: t itself, or the
    // end of the trim or cut it falls in (following cuts that touch); infinity past the trimmed end.
    double keptTimeFrom(double t) const;
    // The last time at or before t that the export keeps: t itself, or just before the start of
    // the trim or cut it falls in; minus infinity before the trimmed start.
    double keptTimeBefore(double t) const;

    // The guide's steps as the exported video has them: steps in trimmed or cut parts are left
    // out, the others renumbered from 1 and timed in seconds of the export timeline (so a step's
    // time picks its frame there).
    std::vector<SOPStep> exportedSteps(const std::vector<SOPStep>& steps) const;

    // Where a time on the recording (seconds) falls in the exported video: the time less what the
    // trim and the enabled cuts remove before it, and sped-up parts shortened by their speed (a time
    // inside a removed part goes to where that part was), clamped to 0 ... the export's length. Without a
    // baked timeline, the time clamped to 0 ... duration.
    double exportTimeAt(double recordingTime) const;

    // How fast time t of the recording plays: the speed of the range it lies in, else 1.
    double speedAt(double t) const;

    // The frame of the baked timeline at time t; a camera at rest at t when nothing is baked.
    CameraFrameState stateAt(double t) const;

private:
    bool primed_ = false;
    Inputs inputs_;
    SpringCameraSolver solver_;
    std::vector<SpringZoomSegment> zoomSegments_;
    std::size_t automaticCount_ = 0;  // the solver's segments, before the user's edits
    CameraTimeline baked_;
    CameraTimeline exportTimeline_;
    QuillProofMetrics proof_;
};

}  // namespace lumaquill
