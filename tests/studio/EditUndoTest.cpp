// The undo stack of the user's edits: every edit undone and redone, gestures as one step, steps
// that meet data something else replaced, and the unsaved mark following the stack.

#include <QAction>
#include <QSignalSpy>
#include <QUndoStack>
#include <functional>

#include "studio/ProjectEditCommand.h"
#include "studio/StudioFixture.h"
#include "studio/StudioViewModel.h"

namespace lumaquill {
namespace {

using test::StudioTest;

ManualCut manualCut(double start, double end, bool enabled = true) {
    return ManualCut{Uuid::random(), start, end, enabled};
}

// Every edit in turn on one studio: each moves the look as applyEdit says and is named in the
// stack; undoing them all walks back through every state in reverse, redoing walks forward again.
TEST_F(StudioTest, EveryEditUndoesAndRedoesInOrder) {
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    ASSERT_FALSE(studio.fillerCuts().empty());
    const ManualCut cut = manualCut(3.0, 4.5);
    const SpringZoomSegment zoom = test::zoomBlock(Uuid::random(), 1.0, 2.0, 2.0);
    SpringZoomSegment movedZoom = zoom;
    movedZoom.startTime = 1.5;
    movedZoom.endTime = 2.5;
    ASSERT_FALSE(studio.zoomSegments().empty());
    SpringZoomSegment automaticZoom = studio.zoomSegments().back();
    automaticZoom.targetX = 0.2;
    struct Case {
        const char* undoText;
        ProjectEdit edit;
    };
    const Case cases[] = {
        {"Undo Zoom Depth", edits::SetZoomDepth{2.2}},
        {"Undo Padding", edits::SetWindowPadding{0.1}},
        {"Undo Split Position", edits::SetSplitPosition{0.3}},
        {"Undo Auto-Zoom Clicks", edits::SetAutoZoom{false}},
        {"Undo Backdrop", edits::ChooseBackdrop{BackdropStyle::canyonDusk}},
        {"Undo Backdrop", edits::ChooseWallpaperCategory{WallpaperCategory::macOS}},
        {"Undo Tight Zoom", edits::ApplyPreset{QStringLiteral("Tight Zoom")}},
        {"Undo Reset Framing", edits::ResetFraming{}},
        {"Undo Aspect Ratio", edits::SetAspectPreset{AspectPreset::vertical9x16}},
        {"Undo 4K Export", edits::SetExport4K{true}},
        {"Undo Show Captions", edits::SetShowCaptions{false}},
        {"Undo Auto-Cut Pauses", edits::SetAutoCutFillers{false}},
        {"Undo Studio Voice", edits::SetStudioVoice{false}},
        {"Undo Cut", edits::SetCutEnabled{0, false}},
        {"Undo Language", edits::SetActiveLanguage{QStringLiteral("de")}},
        {"Undo Trim Start", edits::TrimStartTo{1.5}},
        {"Undo Trim End", edits::TrimEndTo{17.0}},
        {"Undo Cut", edits::AddManualCut{cut}},
        {"Undo Cut", edits::SetManualCutEnabled{cut.id, false}},
        {"Undo Delete Cut", edits::RemoveManualCut{cut.id}},
        {"Undo Reset Trim", edits::ResetTrim{}},
        {"Undo Split at Playhead", edits::SplitClip{4.0}},
        {"Undo Speed", edits::SetSpeed{4.0, 6.0, 2}},
        {"Undo Speed", edits::SetSpeed{5.0, 6.0, 8}},
        {"Undo Speed Sound", edits::SetSpeedSound{SpeedSound::muteAbove2x}},
        {"Undo Normal Speed", edits::SetSpeed{4.0, 6.0, 1}},
        {"Undo English Voice", edits::SetUseEnglishDub{true}},
        {"Undo Add Zoom", edits::AddZoomBlock{zoom}},
        {"Undo Move Zoom", edits::SetZoomBlock{movedZoom, edits::ZoomBlockChange::move}},
        {"Undo Zoom Focus", edits::SetZoomBlock{automaticZoom, edits::ZoomBlockChange::focus}},
        {"Undo Delete Zoom", edits::RemoveZoomBlock{zoom.id}},
        {"Undo Reset Zooms to Automatic", edits::ResetZoomsToAutomatic{}},
    };
    QUndoStack& stack = studio.undoStack();
    std::unique_ptr<QAction> undo(stack.createUndoAction(nullptr, QStringLiteral("Undo")));
    std::vector<ProjectLook> states = {studio.look()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.undoText);
        const ProjectLook expected = applyEdit(states.back(), c.edit);
        ASSERT_NE(expected, states.back()) << "each case must change something";
        EXPECT_TRUE(studio.edit(c.edit));
        EXPECT_EQ(studio.look(), expected);
        EXPECT_EQ(undo->text(), QString::fromLatin1(c.undoText));
        states.push_back(expected);
    }
    ASSERT_EQ(stack.count(), static_cast<int>(std::size(cases)));

    for (std::size_t i = std::size(cases); i > 0; --i) {
        SCOPED_TRACE(cases[i - 1].undoText);
        stack.undo();
        EXPECT_EQ(studio.look(), states[i - 1]);
    }
    EXPECT_FALSE(stack.canUndo());
    for (std::size_t i = 1; i <= std::size(cases); ++i) {
        SCOPED_TRACE(cases[i - 1].undoText);
        stack.redo();
        EXPECT_EQ(studio.look(), states[i]);
    }
    // An edit that changes nothing leaves no step.
    EXPECT_FALSE(studio.edit(edits::SetExport4K{true}));
    EXPECT_EQ(stack.count(), static_cast<int>(std::size(cases)));
}

// An undo reaches the derived values before anyone is told: the export timeline after undoing a
// trim is the whole take again when timelineChanged arrives.
TEST_F(StudioTest, UndoAnnouncesWithTheDerivedValuesCurrent) {
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    studio.edit(edits::SetAutoCutFillers{false});
    const std::size_t whole = studio.exportTimeline().size();
    ASSERT_TRUE(studio.edit(edits::TrimStartTo{2.0}));
    EXPECT_EQ(studio.exportTimeline().size(), whole - 120);

    std::vector<std::size_t> seen;
    QObject::connect(&studio, &StudioViewModel::timelineChanged,
                     [&] { seen.push_back(studio.exportTimeline().size()); });
    studio.undoStack().undo();
    EXPECT_EQ(seen, std::vector<std::size_t>{whole});
    studio.undoStack().redo();
    EXPECT_EQ(seen, (std::vector<std::size_t>{whole, whole - 120}));
}

// A drag is one step: edits of one kind inside a gesture merge; another kind, or the same kind
// outside a gesture, makes its own step; a drag that ends where it began leaves none.
TEST_F(StudioTest, AGestureIsOneUndoStep) {
    struct Case {
        const char* name;
        bool gesture;
        std::vector<ProjectEdit> edits;
        int steps;
    };
    const Case cases[] = {
        {"slider drag",
         true,
         {edits::SetZoomDepth{1.5}, edits::SetZoomDepth{1.7}, edits::SetZoomDepth{2.0}},
         1},
        {"two kinds", true, {edits::SetZoomDepth{1.5}, edits::SetWindowPadding{0.1}}, 2},
        {"no gesture", false, {edits::SetZoomDepth{1.5}, edits::SetZoomDepth{1.7}}, 2},
        {"back where it began",
         true,
         {edits::SetZoomDepth{1.5}, edits::SetZoomDepth{SpringZoomSettings{}.maxZoom}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudioViewModel studio(std::nullopt, false, std::nullopt);
        const ProjectLook start = studio.look();
        ProjectLook expected = start;
        if (c.gesture) studio.beginEditGesture();
        for (const ProjectEdit& edit : c.edits) {
            studio.edit(edit);
            expected = applyEdit(expected, edit);
        }
        studio.endEditGesture();
        EXPECT_EQ(studio.undoStack().count(), c.steps);
        EXPECT_EQ(studio.look(), expected);
        while (studio.undoStack().canUndo()) studio.undoStack().undo();
        EXPECT_EQ(studio.look(), start);
    }

    // Two drags one after the other are two steps.
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    for (double value : {1.5, 2.0}) {
        studio.beginEditGesture();
        studio.edit(edits::SetZoomDepth{value});
        studio.endEditGesture();
    }
    EXPECT_EQ(studio.undoStack().count(), 2);
}

// A step puts back only what it changed, and only where nothing else has replaced it since: the
// clean-up's new proposals survive the undo of a switched-off proposal, and the user's manual cuts
// survive new proposals.
TEST_F(StudioTest, UndoLeavesWhatSomethingElseReplacedSince) {
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    const ManualCut mine = manualCut(5, 6);
    studio.edit(edits::AddManualCut{mine});
    studio.edit(edits::SetCutEnabled{0, false});
    studio.edit(edits::SetZoomDepth{2.0});
    const std::vector<FillerCutRegion> proposals = {{Uuid::random(), 8, 9, "uh", CutReason::filler, true}};
    studio.setFillerCuts(proposals);  // a new clean-up

    studio.undoStack().undo();  // the zoom
    studio.undoStack().undo();  // the switched-off proposal, which is no longer there
    EXPECT_EQ(studio.zoomSettings().maxZoom, SpringZoomSettings{}.maxZoom);
    EXPECT_EQ(studio.fillerCuts(), proposals);
    EXPECT_EQ(studio.manualCuts(), std::vector<ManualCut>{mine});
    studio.undoStack().undo();
    EXPECT_TRUE(studio.manualCuts().empty());
    EXPECT_EQ(studio.fillerCuts(), proposals);

    // patchLook itself: parts the step changed follow it where they still hold its start; a part it
    // changed that moved elsewhere since, and parts it did not change, are kept.
    ProjectLook from;
    ProjectLook to = from;
    to.export4K = true;
    to.aspectPreset = AspectPreset::square1x1;
    ProjectLook current = from;
    current.aspectPreset = AspectPreset::vertical9x16;
    current.activeLanguageID = QStringLiteral("fr");
    const ProjectLook patched = patchLook(current, from, to);
    EXPECT_TRUE(patched.export4K);
    EXPECT_EQ(patched.aspectPreset, AspectPreset::vertical9x16);
    EXPECT_EQ(patched.activeLanguageID, QStringLiteral("fr"));
}

}  // namespace
}  // namespace lumaquill
