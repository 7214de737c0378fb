/*
 * Merges, sorts, checks and creates the zoom blocks of a take. combined() keeps the user's blocks,
 * adds the automatic ones that are not hidden and do not overlap them, then orders everything with
 * sortByStart(). checked() and blockAt() bring a block within edit_limits::zoomBlockDepth and the
 * 0..1 focus range through unitOrMiddle().
 */
#include "studio/ZoomBlocks.h"

#include <algorithm>
#include <cmath>

#include "studio/EditLimits.h"

namespace lumaquill::zoom_blocks {

namespace {

// NaN is caught first because std::clamp would hand it back unchanged; infinities clamp to 0 or 1.
double unitOrMiddle(double v) { return std::isnan(v) ? 0.5 : std::clamp(v, 0.0, 1.0); }

}  // namespace

std::vector<SpringZoomSegment> combined(const std::vector<SpringZoomSegment>& automatic,
                                        const std::vector<SpringZoomSegment>& manual,
                                        const std::vector<Uuid>& hidden) {
    std::vector<SpringZoomSegment> blocks = manual;
    for (const SpringZoomSegment& block : automatic) {
        if (std::find(hidden.begin(), hidden.end(), block.id) != hidden.end()) continue;
        const bool covered = std::any_of(manual.begin(), manual.end(), [&](const SpringZoomSegment& own) {
            // Touching ends count as overlap: a manual block 2..4 covers an automatic one 4..6 (2
            // <= 6 and 4 <= 4), so the automatic block is dropped.
            return own.startTime <= block.endTime && block.startTime <= own.endTime;
        });
        if (!covered) blocks.push_back(block);
    }
    // Manual blocks go in first, so the stable sort keeps them ahead of automatic blocks with the
    // same start.
    sortByStart(blocks);
    return blocks;
}

void sortByStart(std::vector<SpringZoomSegment>& blocks) {
    std::stable_sort(
        blocks.begin(), blocks.end(),
        [](const SpringZoomSegment& a, const SpringZoomSegment& b) { return a.startTime < b.startTime; });
}

std::optional<SpringZoomSegment> checked(SpringZoomSegment block) {
    if (!std::isfinite(block.startTime) || !std::isfinite(block.endTime)) return std::nullopt;
    if (block.endTime < block.startTime) std::swap(block.startTime, block.endTime);
    if (block.startTime < 0) {
        // Moves the block right and keeps its length: -1..3 becomes 0..4, and only then is the
        // length checked.
        block.endTime -= block.startTime;
        block.startTime = 0;
    }
    if (block.endTime - block.startTime < kMinimumSeconds) return std::nullopt;
    block.targetZoom = edit_limits::zoomBlockDepth.clamp(block.targetZoom);
    block.targetX = unitOrMiddle(block.targetX);
    block.targetY = unitOrMiddle(block.targetY);
    return block;
}

SpringZoomSegment blockAt(double t, double duration, double depth, double focusX, double focusY) {
    SpringZoomSegment block;
    block.id = Uuid::random();
    const double end = std::max(std::isfinite(duration) ? duration : 0.0, kMinimumSeconds);
    double start = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, end);
    // With duration 10 and t 9, start becomes 8 and end 10. With duration 1 the block shrinks to
    // 0..1. A non-finite duration gives 0..0.25.
    if (start + kAddedSeconds > end) start = std::max(0.0, end - kAddedSeconds);
    block.startTime = start;
    block.endTime = std::min(start + kAddedSeconds, end);
    block.targetZoom = edit_limits::zoomBlockDepth.clamp(depth);
    block.targetX = unitOrMiddle(focusX);
    block.targetY = unitOrMiddle(focusY);
    block.label = kManualLabel;
    return block;
}

}  // namespace lumaquill::zoom_blocks
