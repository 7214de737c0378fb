// Zoom blocks edited by hand: on the deck's zoom lane with the mouse and the keys, and their focus
// point on the preview.

#include <QAction>
#include <QMenu>
#include <QUndoStack>
#include <algorithm>

#include "ui/CinemaStage.h"
#include "ui/PreviewView.h"
#include "ui/TimelineDeck.h"
#include "ui/TimelineDeckActions.h"
#include "ui/TimelineDeckGeometry.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

using G = TimelineDeckGeometry;

const int kLaneY = static_cast<int>(G::zoomLaneTop + G::zoomLaneHeight / 2);

class ZoomLaneWidget : public ::testing::Test {
protected:
    void SetUp() override {
        studio = test::makeStudio();
        studio->setEvents({});  // no automatic blocks unless a test makes them
        studio->setDuration(20);
        deck = std::make_unique<TimelineDeck>(*studio);
        deck->resize(800, static_cast<int>(G::contentHeight));  // 40 pixels per second
        deck->show();
        deck->setFocus();
    }

    SpringZoomSegment onlyBlock() const {
        EXPECT_EQ(studio->zoomSegments().size(), 1u);
        return studio->zoomSegments().empty() ? SpringZoomSegment{} : studio->zoomSegments().front();
    }

    void drag(int fromX, int toX) {
        QTest::mousePress(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(fromX, kLaneY));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(deck.get(), QPoint(fromX + (toX - fromX) * step / 4, kLaneY));
        QTest::mouseRelease(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(toX, kLaneY));
    }

    std::unique_ptr<StudioViewModel> studio;
    std::unique_ptr<TimelineDeck> deck;
};

// Z adds a block at the playhead and selects it; dragging it moves it, dragging an end resizes it,
// Up and Down change its depth and Delete removes it, every change one undo step; Escape lets go.
TEST_F(ZoomLaneWidget, KeysAndDragsEditTheUsersBlock) {
    studio->setCurrentTime(5.0);
    QTest::keyClick(deck.get(), Qt::Key_Z);
    const SpringZoomSegment added = onlyBlock();
    EXPECT_DOUBLE_EQ(added.startTime, 5.0);
    EXPECT_DOUBLE_EQ(added.endTime, 7.0);
    EXPECT_DOUBLE_EQ(added.targetZoom, studio->zoomSettings().maxZoom);
    EXPECT_EQ(studio->selectedZoomBlock(), added.id);
    EXPECT_TRUE(studio->timeline().isManualZoom(added.id));
    // Z again inside the block selects it rather than stacking another one.
    studio->setSelectedZoomBlock(std::nullopt);
    studio->setCurrentTime(6.0);
    QTest::keyClick(deck.get(), Qt::Key_Z);
    EXPECT_EQ(studio->zoomSegments().size(), 1u);
    EXPECT_EQ(studio->selectedZoomBlock(), added.id);

    const G g = deck->deckGeometry();
    const int middle = static_cast<int>(g.position(6.0));
    drag(middle, middle + 80);  // two seconds later
    EXPECT_NEAR(onlyBlock().startTime, 7.0, 1e-9);
    EXPECT_NEAR(onlyBlock().endTime, 9.0, 1e-9);
    EXPECT_DOUBLE_EQ(studio->currentTime(), g.scrubTime(middle)) << "the playhead stays at the press";

    const int rightEnd = static_cast<int>(TimelineZoomLane::blockRect(g, onlyBlock()).right()) - 2;
    drag(rightEnd, rightEnd + 40);
    EXPECT_NEAR(onlyBlock().startTime, 7.0, 1e-9);
    EXPECT_NEAR(onlyBlock().endTime, 10.0, 1e-9);
    // Dragged far past the start, the block keeps its least length.
    const int leftEnd = static_cast<int>(g.position(7.0)) + 2;
    drag(leftEnd, leftEnd + 400);
    EXPECT_NEAR(onlyBlock().endTime - onlyBlock().startTime, 0.25, 1e-9);
    // And moved past the end, it stops at the end of the take.
    drag(static_cast<int>(g.position(onlyBlock().startTime)) + 40, 900);
    EXPECT_NEAR(onlyBlock().endTime, 20.0, 1e-9);

    QTest::keyClick(deck.get(), Qt::Key_Up);
    QTest::keyClick(deck.get(), Qt::Key_Up);
    EXPECT_NEAR(onlyBlock().targetZoom, studio->zoomSettings().maxZoom + 0.2, 1e-9);
    QTest::keyClick(deck.get(), Qt::Key_Down);
    EXPECT_NEAR(onlyBlock().targetZoom, studio->zoomSettings().maxZoom + 0.1, 1e-9);
    EXPECT_EQ(studio->undoStack().count(), 8);  // add, 4 drags, 3 depth steps
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("Zoom Block Depth"));

    QTest::keyClick(deck.get(), Qt::Key_Delete);
    EXPECT_TRUE(studio->zoomSegments().empty());
    EXPECT_FALSE(studio->selectedZoomBlock());
    studio->undoStack().undo();
    EXPECT_EQ(studio->zoomSegments().size(), 1u);
    studio->setSelectedZoomBlock(added.id);
    QTest::keyClick(deck.get(), Qt::Key_Escape);
    EXPECT_FALSE(studio->selectedZoomBlock());
    // Without a selected block Delete cuts nothing and deletes nothing.
    QTest::keyClick(deck.get(), Qt::Key_Delete);
    EXPECT_EQ(studio->zoomSegments().size(), 1u);
    EXPECT_TRUE(studio->manualCuts().empty());
}

// An automatic block dragged becomes the user's under its own id, in one undo step, and is drawn
// in the user's colour; undo gives the automatic one back. A click on the lane between blocks lets
// go of the selection; a range selected on the clip does too.
TEST_F(ZoomLaneWidget, DraggingAnAutomaticBlockMakesItTheUsers) {
    InteractionEvent click;
    click.id = Uuid::random();
    click.kind = InteractionKind::click;
    click.t = 4.0;
    click.x = 0.3;
    click.y = 0.3;
    studio->setEvents({click});
    const SpringZoomSegment automatic = onlyBlock();
    ASSERT_FALSE(studio->timeline().isManualZoom(automatic.id));
    const G g = deck->deckGeometry();
    const QRectF rect = TimelineZoomLane::blockRect(g, automatic);
    const QColor autoColour = deck->grab().toImage().pixelColor(rect.center().toPoint() + QPoint(0, 10));

    const int x = static_cast<int>(rect.center().x());
    drag(x, x + 40);
    const SpringZoomSegment own = onlyBlock();
    EXPECT_EQ(own.id, automatic.id);
    EXPECT_TRUE(studio->timeline().isManualZoom(own.id));
    EXPECT_NEAR(own.startTime, automatic.startTime + 1.0, 1e-9);
    EXPECT_EQ(studio->undoStack().count(), 1);
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("Move Zoom"));
    const QRectF moved = TimelineZoomLane::blockRect(g, own);
    EXPECT_NE(deck->grab().toImage().pixelColor(moved.center().toPoint() + QPoint(0, 10)), autoColour);

    QTest::mouseClick(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(700, kLaneY));
    EXPECT_FALSE(studio->selectedZoomBlock());
    studio->setSelectedZoomBlock(own.id);
    deck->setSelection(std::pair{1.0, 2.0});
    EXPECT_FALSE(studio->selectedZoomBlock());

    studio->undoStack().undo();
    EXPECT_EQ(onlyBlock(), automatic);
    EXPECT_FALSE(studio->timeline().isManualZoom(automatic.id));
    // The deck's zoom commands: Reset is offered once the zooms were changed.
    TimelineDeckActions& actions = deck->actions();
    EXPECT_FALSE(actions.resetZoomsAction()->isEnabled());
    studio->undoStack().redo();
    EXPECT_TRUE(actions.resetZoomsAction()->isEnabled());
    actions.resetZoomsAction()->trigger();
    EXPECT_EQ(onlyBlock(), automatic);
}

// With a block selected the preview shows the whole window and a click or drag there chooses the
// block's focus point (one undo step per drag); without one, the preview's camera is the playhead's.
TEST(ZoomFocus, ChosenOnThePreviewWhileABlockIsSelected) {
    auto studio = test::makeStudio();
    studio->setEvents({});
    studio->setDuration(10);
    SpringZoomSegment block;
    block.id = Uuid::random();
    block.startTime = 2;
    block.endTime = 6;
    block.targetZoom = 2;
    ASSERT_TRUE(studio->edit(edits::AddZoomBlock{block}));
    studio->setCurrentTime(5);
    CinemaStage stage(*studio, false);
    stage.resize(900, 600);
    stage.show();
    PreviewView* preview = stage.preview();
    const QPoint centre = preview->rect().center();

    // Not selected: a press on the preview changes nothing of the block.
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, centre + QPoint(100, 0));
    EXPECT_EQ(studio->undoStack().count(), 1);

    studio->setSelectedZoomBlock(block.id);
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    const SpringZoomSegment corner = studio->zoomSegments().front();
    EXPECT_DOUBLE_EQ(corner.targetX, 0.0);  // outside the window: kept on its edge
    EXPECT_DOUBLE_EQ(corner.targetY, 0.0);

    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(preview, centre + QPoint(50, 20));
    QTest::mouseMove(preview, centre + QPoint(100, 40));
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, centre + QPoint(100, 40));
    const SpringZoomSegment dragged = studio->zoomSegments().front();
    EXPECT_GT(dragged.targetX, 0.55);
    EXPECT_LT(dragged.targetX, 0.75);
    EXPECT_GT(dragged.targetY, 0.52);
    EXPECT_LT(dragged.targetY, 0.65);
    EXPECT_EQ(studio->undoStack().count(), 3);  // add, the click, the drag
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("Zoom Focus"));
    // The camera at the playhead follows the block (the preview itself shows the whole window).
    EXPECT_NEAR(studio->currentCameraState().centerX, dragged.targetX, 0.02);
}

}  // namespace
}  // namespace lumaquill
