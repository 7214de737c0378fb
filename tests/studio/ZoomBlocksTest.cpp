// Zoom blocks by hand: the user's blocks beside the automatic ones, kept when the automatic ones
// are built again, and the camera following them.

#include <QUndoStack>
#include <algorithm>

#include "studio/StudioFixture.h"
#include "studio/StudioViewModel.h"
#include "studio/ZoomBlocks.h"

namespace lumaquill {
namespace {

using test::StudioTest;
using test::zoomBlock;

const SpringZoomSegment* findBlock(const StudioViewModel& studio, const Uuid& id) {
    const auto& segments = studio.zoomSegments();
    const auto hit =
        std::find_if(segments.begin(), segments.end(), [&](const auto& s) { return s.id == id; });
    return hit == segments.end() ? nullptr : &*hit;
}

std::vector<Uuid> idsOf(const std::vector<SpringZoomSegment>& segments) {
    std::vector<Uuid> ids;
    for (const SpringZoomSegment& s : segments) ids.push_back(s.id);
    return ids;
}

// Editing an automatic block makes it the user's; deleting one hides it; a rebuild of the automatic
// blocks (a new Zoom Depth) moves neither, and "Reset Zooms to Automatic" brings back what the
// solver builds.
TEST_F(StudioTest, EditedAndDeletedAutomaticBlocksStayAsTheUserLeftThem) {
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    const std::vector<SpringZoomSegment> automatic = studio.zoomSegments();
    ASSERT_GE(automatic.size(), 3u);
    // The same take builds the same ids.
    studio.rebuildTimeline();
    EXPECT_EQ(idsOf(studio.zoomSegments()), idsOf(automatic));

    SpringZoomSegment moved = automatic[0];
    moved.startTime += 0.3;
    moved.endTime += 0.3;
    ASSERT_TRUE(studio.edit(edits::SetZoomBlock{moved, edits::ZoomBlockChange::move}));
    ASSERT_TRUE(studio.edit(edits::RemoveZoomBlock{automatic[1].id}));
    studio.setSelectedZoomBlock(automatic[1].id);
    EXPECT_FALSE(studio.selectedZoomBlock()) << "a block that is gone cannot stay selected";

    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const SpringZoomSegment* own = findBlock(studio, moved.id);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(*own, moved);
        EXPECT_TRUE(studio.timeline().isManualZoom(moved.id));
        EXPECT_EQ(findBlock(studio, automatic[1].id), nullptr);
        EXPECT_EQ(studio.zoomSegments().size(), automatic.size() - 1);
    };
    check("after the edits");
    ASSERT_TRUE(studio.edit(edits::SetZoomDepth{2.5}));
    check("after the automatic blocks were built again");
    ASSERT_NE(findBlock(studio, automatic[2].id), nullptr);
    const SpringZoomSegment rebuilt = *findBlock(studio, automatic[2].id);  // edits replace the list
    EXPECT_FALSE(studio.timeline().isManualZoom(rebuilt.id));

    // A block of the user's over an automatic one takes its place while they overlap.
    const SpringZoomSegment over = zoomBlock(Uuid::random(), rebuilt.startTime, rebuilt.startTime + 0.5, 3.0);
    ASSERT_TRUE(studio.edit(edits::AddZoomBlock{over}));
    EXPECT_EQ(findBlock(studio, rebuilt.id), nullptr);
    EXPECT_NE(findBlock(studio, over.id), nullptr);

    ASSERT_TRUE(studio.edit(edits::ResetZoomsToAutomatic{}));
    EXPECT_TRUE(studio.zoomBlocks().empty());
    EXPECT_TRUE(studio.hiddenAutoZooms().empty());
    EXPECT_EQ(idsOf(studio.zoomSegments()), idsOf(automatic));
    EXPECT_NE(studio.zoomSegments(), automatic) << "the automatic blocks have the new depth";
    studio.undoStack().undo();
    EXPECT_NE(findBlock(studio, over.id), nullptr);
}

// The camera zooms into the user's block, onto its focus point (kept so the view stays inside
// the picture), with or without auto-zoom, and rests outside it.
TEST_F(StudioTest, TheCameraFollowsTheUsersBlock) {
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    studio.setEvents({});
    studio.setDuration(3.0);
    ASSERT_TRUE(studio.zoomSegments().empty());
    ASSERT_TRUE(studio.edit(edits::AddZoomBlock{zoomBlock(Uuid::random(), 0.5, 2.5, 2.5, 0.1, 0.6)}));
    for (bool autoZoom : {true, false}) {
        SCOPED_TRACE(autoZoom ? "auto-zoom on" : "auto-zoom off");
        studio.edit(edits::SetAutoZoom{autoZoom});
        const CameraTimeline& baked = studio.timeline().bakedTimeline();
        const CameraFrameState inside = baked.frames[baked.indexAt(2.0)];
        EXPECT_NEAR(inside.zoom, 2.5, 0.02);
        EXPECT_NEAR(inside.centerX, 0.2, 0.01);  // 0.1 kept at half the view's width, 0.5 / 2.5
        EXPECT_NEAR(inside.centerY, 0.6, 0.01);
        EXPECT_FLOAT_EQ(baked.frames[baked.indexAt(0.4)].zoom, 1.0f);
        EXPECT_LT(baked.frames.back().zoom, 1.1f);
    }
}

// A block added at the playhead lasts two seconds from it, moved earlier near the end, and takes
// the depth and focus it is given within their limits.
TEST(ZoomBlockAt, StaysInsideTheTake) {
    const struct {
        double t, duration, start, end;
    } cases[] = {{1.0, 10, 1.0, 3.0},
                 {9.5, 10, 8.0, 10.0},
                 {-4, 10, 0, 2.0},
                 {0.5, 1.0, 0, 1.0},
                 {std::nan(""), 10, 0, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const SpringZoomSegment block = zoom_blocks::blockAt(c.t, c.duration, 9.0, -1, std::nan(""));
        EXPECT_DOUBLE_EQ(block.startTime, c.start);
        EXPECT_DOUBLE_EQ(block.endTime, c.end);
        EXPECT_DOUBLE_EQ(block.targetZoom, 4.0);
        EXPECT_DOUBLE_EQ(block.targetX, 0.0);
        EXPECT_DOUBLE_EQ(block.targetY, 0.5);
        EXPECT_TRUE(zoom_blocks::checked(block).has_value());
    }
}

}  // namespace
}  // namespace lumaquill
