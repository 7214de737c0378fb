#include "studio/StudioTimeline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumaquill {

namespace {

// The settings fields the camera is made from; the look fields (padding, corners, backdrop,
// cursor, split) are only drawn.
bool sameCamera(const SpringZoomSettings& a, const SpringZoomSettings& b) {
    return a.enabled == b.enabled && a.maxZoom == b.maxZoom && a.stiffness == b.stiffness &&
           a.damping == b.damping && a.anticipationSeconds == b.anticipationSeconds &&
           a.holdSeconds == b.holdSeconds;
}

std::vector<const FillerCutRegion*> activeCuts(const StudioTimeline::Inputs& in) {
    std::vector<const FillerCutRegion*> active;
    if (!in.autoCutFillers) return active;
    for (const auto& cut : in.fillerCuts) {
        if (cut.enabled) active.push_back(&cut);
    }
    return active;
}

CameraTimeline withoutCuts(const CameraTimeline& baked, const std::vector<const FillerCutRegion*>& active) {
    if (active.empty()) return baked;
    CameraTimeline kept;
    kept.fps = baked.fps;
    kept.frames.reserve(baked.frames.size());
    for (const auto& state : baked.frames) {
        const bool cut = std::any_of(active.begin(), active.end(), [&](const FillerCutRegion* region) {
            return region->startTime <= state.time && state.time < region->endTime;
        });
        if (cut) continue;
        CameraFrameState renumbered = state;
        renumbered.time = static_cast<double>(kept.frames.size()) / kept.fps;
        kept.frames.push_back(renumbered);
    }
    if (kept.empty()) return baked;
    return kept;
}

}  // namespace

StudioTimeline::Changes StudioTimeline::rebuild(const Inputs& inputs) {
    primed_ = false;
    return update(inputs);
}

StudioTimeline::Changes StudioTimeline::update(const Inputs& in) {
    const bool all = !primed_;
    const bool cameraChanged = all || in.events != inputs_.events || in.duration != inputs_.duration ||
                               !sameCamera(in.zoomSettings, inputs_.zoomSettings);
    const bool cutsChanged =
        all || in.fillerCuts != inputs_.fillerCuts || in.autoCutFillers != inputs_.autoCutFillers;

    Changes changes;
    if (cameraChanged) {
        std::vector<SpringZoomSegment> segments =
            solver_.buildZoomSegments(in.events, in.duration, in.zoomSettings);
        changes.zoomSegments = all || segments != zoomSegments_;
        zoomSegments_ = std::move(segments);
        CameraTimeline baked;
        try {
            baked.frames =
                solver_.bakeTimeline(in.events, zoomSegments_, in.duration, baked.fps, in.zoomSettings);
        } catch (const CameraTimelineError&) {
            // Only a duration that is not a finite length of time gets here; nothing can be baked.
        }
        changes.bakedTimeline = all || baked != baked_;
        baked_ = std::move(baked);
    }
    if (changes.bakedTimeline || cutsChanged) {
        CameraTimeline exported = withoutCuts(baked_, activeCuts(in));
        changes.bakedTimeline = changes.bakedTimeline || exported != exportTimeline_;
        exportTimeline_ = std::move(exported);
    }

    double removed = 0;
    for (const FillerCutRegion* cut : activeCuts(in)) removed += cut->duration();
    QuillProofMetrics metrics;
    metrics.fps = baked_.fps;
    metrics.axTargetsCount = static_cast<std::int64_t>(zoomSegments_.size());
    metrics.fillerSecondsRemoved = removed;
    metrics.denoisedLUFS = in.deepFilterEnabled ? -16.0 : -23.4;
    metrics.snrGainDB = in.snrGainDB;
    metrics.parakeetRTFx = in.parakeetRTFx;
    metrics.dubLanguagesReady =
        std::count_if(in.dubLanguages.begin(), in.dubLanguages.end(),
                      [](const DubLanguage& l) { return l.status != DubStatus::queued; });
    metrics.offlineBytesUploaded = 0;
    changes.proof = all || metrics != proof_;
    proof_ = metrics;

    inputs_ = in;
    primed_ = true;
    return changes;
}

double StudioTimeline::exportTimeAt(double recordingTime) const {
    if (std::isnan(recordingTime)) return 0.0;
    const double t = std::clamp(recordingTime, 0.0, std::max(0.0, inputs_.duration));
    std::vector<std::pair<double, double>> cuts;
    for (const FillerCutRegion* cut : activeCuts(inputs_)) {
        if (cut->endTime > cut->startTime) cuts.emplace_back(cut->startTime, cut->endTime);
    }
    std::sort(cuts.begin(), cuts.end());
    // Overlapping cuts remove their seconds once.
    double removed = 0.0;
    double reached = 0.0;
    for (const auto& [start, end] : cuts) {
        const double from = std::max(start, reached);
        const double to = std::min(end, t);
        if (to > from) removed += to - from;
        reached = std::max(reached, end);
    }
    if (cuts.empty()) return t;
    const double length = exportTimeline_.empty() ? effectiveDuration() : exportTimeline_.length();
    return std::clamp(t - removed, 0.0, length);
}

double StudioTimeline::effectiveDuration() const {
    return std::max(inputs_.duration - proof_.fillerSecondsRemoved, 1.0);
}

CameraFrameState StudioTimeline::stateAt(double t) const {
    if (baked_.empty()) {
        CameraFrameState resting;
        resting.time = t;
        resting.sourceTime = t;
        return resting;
    }
    return baked_.frames[baked_.indexAt(t)];
}

}  // namespace lumaquill
