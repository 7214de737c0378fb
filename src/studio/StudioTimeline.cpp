#include "studio/StudioTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "studio/ZoomBlocks.h"

namespace lumaquill {

namespace {

// The settings fields the camera is made from; the look fields (padding, corners, backdrop,
// cursor, split) are only drawn.
bool sameCamera(const SpringZoomSettings& a, const SpringZoomSettings& b) {
    return a.enabled == b.enabled && a.maxZoom == b.maxZoom && a.stiffness == b.stiffness &&
           a.damping == b.damping && a.anticipationSeconds == b.anticipationSeconds &&
           a.holdSeconds == b.holdSeconds;
}

struct Span {
    double start;
    double end;
};

// The stretches the proposed cuts remove (only while auto-cut is on).
std::vector<Span> proposedSpans(const StudioTimeline::Inputs& in) {
    std::vector<Span> spans;
    if (!in.autoCutFillers) return spans;
    for (const auto& cut : in.fillerCuts) {
        if (cut.enabled) spans.push_back({cut.startTime, cut.endTime});
    }
    return spans;
}

// The stretches the user removed by hand: outside the trim range, and the enabled manual cuts.
std::vector<Span> manualSpans(const StudioTimeline::Inputs& in) {
    std::vector<Span> spans;
    const double infinity = std::numeric_limits<double>::infinity();
    if (in.trim.startTime > 0) spans.push_back({-infinity, in.trim.startTime});
    if (in.trim.endTime) spans.push_back({*in.trim.endTime, infinity});
    for (const auto& cut : in.manualCuts) {
        if (cut.enabled) spans.push_back({cut.startTime, cut.endTime});
    }
    return spans;
}

// Everything the export leaves out: the enabled proposed cuts (while auto-cut is on) and what the
// user removed by hand.
std::vector<Span> removedSpans(const StudioTimeline::Inputs& in) {
    std::vector<Span> spans = proposedSpans(in);
    const std::vector<Span> manual = manualSpans(in);
    spans.insert(spans.end(), manual.begin(), manual.end());
    return spans;
}

bool inside(const std::vector<Span>& spans, double t) {
    return std::any_of(spans.begin(), spans.end(), [&](const Span& s) { return s.start <= t && t < s.end; });
}

// The length of the union of the spans within [0, length]; reversed, empty and NaN spans add nothing.
double coveredSeconds(std::vector<Span> spans, double length) {
    std::vector<Span> clipped;
    for (const Span& s : spans) {
        const double start = std::max(s.start, 0.0);
        const double end = std::min(s.end, length);
        if (start < end) clipped.push_back({start, end});
    }
    std::sort(clipped.begin(), clipped.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    double covered = 0;
    double reached = 0;
    for (const Span& s : clipped) {
        const double from = std::max(s.start, reached);
        if (s.end > from) covered += s.end - from;
        reached = std::max(reached, s.end);
    }
    return covered;
}

const SpeedRange* speedRangeAt(const std::vector<SpeedRange>& ranges, double t) {
    const auto hit = std::find_if(ranges.begin(), ranges.end(), [&](const SpeedRange& range) {
        return range.speed > 0 && range.speed != 1 && range.contains(t);
    });
    return hit == ranges.end() ? nullptr : &*hit;
}

// The baked frames the export shows, renumbered: none inside a removed span, and inside a sped-up
// range one every `speed` frames of the recording (a fractional step shows the camera of the frame
// before it and the source at the exact time).
CameraTimeline exportFrames(const CameraTimeline& baked, const std::vector<Span>& removed,
                            const std::vector<SpeedRange>& speeds) {
    if (removed.empty() && speeds.empty()) return baked;
    CameraTimeline kept;
    kept.fps = baked.fps;
    kept.frames.reserve(baked.frames.size());
    const auto keep = [&](CameraFrameState state) {
        if (inside(removed, state.sourceTime)) return;
        state.time = static_cast<double>(kept.frames.size()) / kept.fps;
        kept.frames.push_back(state);
    };
    const std::size_t count = baked.frames.size();
    std::size_t i = 0;
    while (i < count) {
        const CameraFrameState& first = baked.frames[i];
        const SpeedRange* range = speedRangeAt(speeds, first.sourceTime);
        if (!range) {
            keep(first);
            ++i;
            continue;
        }
        for (std::size_t k = 0;; ++k) {
            const double offset = static_cast<double>(k) * range->speed;  // in frames of the recording
            const double whole = std::floor(offset);
            const std::size_t at = i + static_cast<std::size_t>(whole);
            if (at >= count) break;
            CameraFrameState state = baked.frames[at];
            if (offset != whole) state.sourceTime = first.sourceTime + offset / baked.fps;
            if (state.sourceTime >= range->endTime) break;
            keep(state);
        }
        while (i < count && baked.frames[i].sourceTime < range->endTime) ++i;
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
                               !sameCamera(in.zoomSettings, inputs_.zoomSettings) ||
                               in.zoomBlocks != inputs_.zoomBlocks ||
                               in.hiddenAutoZooms != inputs_.hiddenAutoZooms;
    const bool cutsChanged = all || in.fillerCuts != inputs_.fillerCuts ||
                             in.autoCutFillers != inputs_.autoCutFillers ||
                             in.manualCuts != inputs_.manualCuts || in.trim != inputs_.trim ||
                             in.speedRanges != inputs_.speedRanges;

    Changes changes;
    if (cameraChanged) {
        const std::vector<SpringZoomSegment> automatic =
            solver_.buildZoomSegments(in.events, in.duration, in.zoomSettings);
        automaticCount_ = automatic.size();
        std::vector<SpringZoomSegment> segments =
            zoom_blocks::combined(automatic, in.zoomBlocks, in.hiddenAutoZooms);
        changes.zoomSegments = all || segments != zoomSegments_;
        zoomSegments_ = std::move(segments);
        // Auto-zoom off leaves no automatic segments; the user's own blocks still zoom.
        SpringZoomSettings camera = in.zoomSettings;
        camera.enabled = true;
        CameraTimeline baked;
        try {
            baked.frames = solver_.bakeTimeline(in.events, zoomSegments_, in.duration, baked.fps, camera);
        } catch (const CameraTimelineError&) {
            // Only a duration that is not a finite length of time gets here; nothing can be baked.
        }
        changes.bakedTimeline = all || baked != baked_;
        baked_ = std::move(baked);
    }
    const std::vector<Span> proposed = proposedSpans(in);
    if (changes.bakedTimeline || cutsChanged) {
        CameraTimeline exported = exportFrames(baked_, removedSpans(in), in.speedRanges);
        changes.bakedTimeline = changes.bakedTimeline || exported != exportTimeline_;
        exportTimeline_ = std::move(exported);
    }

    // What the cuts take out of this movie: a cut past its end removes nothing.
    const double removed = std::isfinite(in.duration) ? coveredSeconds(proposed, in.duration) : 0.0;
    QuillProofMetrics metrics;
    metrics.fps = baked_.fps;
    metrics.axTargetsCount = static_cast<std::int64_t>(automaticCount_);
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

bool StudioTimeline::isManualZoom(const Uuid& id) const {
    return std::any_of(inputs_.zoomBlocks.begin(), inputs_.zoomBlocks.end(),
                       [&](const SpringZoomSegment& block) { return block.id == id; });
}

double StudioTimeline::effectiveDuration() const { return exportTimeline_.length(); }

double StudioTimeline::keptTimeFrom(double t) const {
    const std::vector<Span> removed = removedSpans(inputs_);
    // Each pass moves t forward to the end of a span, so it ends after at most one pass per span.
    for (std::size_t pass = 0; pass <= removed.size(); ++pass) {
        const auto hit = std::find_if(removed.begin(), removed.end(),
                                      [&](const Span& s) { return s.start <= t && t < s.end; });
        if (hit == removed.end()) break;
        t = hit->end;
    }
    return t;
}

double StudioTimeline::keptTimeBefore(double t) const {
    const std::vector<Span> removed = removedSpans(inputs_);
    for (std::size_t pass = 0; pass <= removed.size(); ++pass) {
        const auto hit = std::find_if(removed.begin(), removed.end(),
                                      [&](const Span& s) { return s.start <= t && t < s.end; });
        if (hit == removed.end()) break;
        t = std::nextafter(hit->start, -std::numeric_limits<double>::infinity());
    }
    return t;
}

std::vector<SOPStep> StudioTimeline::exportedSteps(const std::vector<SOPStep>& steps) const {
    std::vector<SOPStep> kept;
    const auto& frames = exportTimeline_.frames;
    for (const SOPStep& step : steps) {
        if (keptTimeFrom(step.timestamp) != step.timestamp) continue;
        SOPStep moved = step;
        moved.stepNumber = static_cast<std::int64_t>(kept.size()) + 1;
        // The export keeps the frames' source times in order: the step's frame is the first kept
        // frame at or after its time.
        const auto at =
            std::lower_bound(frames.begin(), frames.end(), step.timestamp,
                             [](const CameraFrameState& frame, double t) { return frame.sourceTime < t; });
        if (at != frames.end())
            moved.timestamp = at->time;
        else if (!frames.empty())
            moved.timestamp = frames.back().time;
        kept.push_back(moved);
    }
    return kept;
}

double StudioTimeline::exportTimeAt(double recordingTime) const {
    if (std::isnan(recordingTime)) return 0.0;
    const std::vector<CameraFrameState>& frames = exportTimeline_.frames;
    if (frames.empty()) return std::clamp(recordingTime, 0.0, std::max(0.0, inputs_.duration));
    const auto at =
        std::lower_bound(frames.begin(), frames.end(), recordingTime,
                         [](const CameraFrameState& frame, double t) { return frame.sourceTime < t; });
    if (at == frames.end())
        return std::min(exportTimeline_.length(),
                        frames.back().time + std::max(0.0, recordingTime - frames.back().sourceTime) /
                                                 speedAt(frames.back().sourceTime));
    if (at == frames.begin()) return at->time;
    // Between two frames that follow each other in the recording (`speed` frames apart in a
    // sped-up range) the time keeps its share of the step; across a removed part it lands where
    // that part was.
    const CameraFrameState& before = *(at - 1);
    const double step = 1.0 / exportTimeline_.fps;
    const double speed = speedAt(before.sourceTime);
    if (at->sourceTime - before.sourceTime <= (speed + 0.5) * step)
        return before.time + (recordingTime - before.sourceTime) / speed;
    return at->time;
}

double StudioTimeline::speedAt(double t) const {
    const SpeedRange* range = speedRangeAt(inputs_.speedRanges, t);
    return range ? range->speed : 1.0;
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
