#pragma once

#include <optional>
#include <vector>

#include "engine/camera/SpringZoomSegment.h"
#include "engine/model/Uuid.h"

namespace lumaquill {

// The zoom blocks of a take: the automatic ones the camera solver builds from the clicks, and the
// user's own. A block the user adds, moves, resizes or gives a depth or focus point of its own is
// one of theirs (an edited automatic block keeps its id, and the automatic one is hidden from then
// on); a deleted automatic block is hidden too. Automatic ids are named after their clicks, so a
// hidden block stays hidden when the automatic ones are built again.
//
// Times are seconds of the recording; focus points are normalised source coordinates (0..1).
namespace zoom_blocks {

// The shortest block, in seconds, and the length of a block added at the playhead.
inline constexpr double kMinimumSeconds = 0.25;
inline constexpr double kAddedSeconds = 2.0;
// What a block the user made says of itself on the deck.
inline constexpr const char* kManualLabel = "Manual Zoom";

// The blocks the camera follows, in start order: the user's own, and the automatic ones that are
// not hidden and do not overlap one of the user's (where both would zoom, the user's wins).
std::vector<SpringZoomSegment> combined(const std::vector<SpringZoomSegment>& automatic,
                                        const std::vector<SpringZoomSegment>& manual,
                                        const std::vector<Uuid>& hidden);

// The blocks in start order (blocks that start together keep their order).
void sortByStart(std::vector<SpringZoomSegment>& blocks);

// The block brought within its limits: start and end in order, the start at 0 or later, the depth
// within edit_limits::zoomBlockDepth, the focus within 0..1 (a focus that is not a number reads
// 0.5). None when a time is not finite or the block is shorter than kMinimumSeconds.
std::optional<SpringZoomSegment> checked(SpringZoomSegment block);

// A new block of the user's (a fresh id) from t for kAddedSeconds, kept inside 0 ... duration
// (moved earlier when it would run past the end), zooming `depth` onto the focus point.
SpringZoomSegment blockAt(double t, double duration, double depth, double focusX, double focusY);

}  // namespace zoom_blocks

}  // namespace lumaquill
