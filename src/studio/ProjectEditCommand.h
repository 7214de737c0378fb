#pragma once

#include <QUndoCommand>
#include <cstdint>

#include "studio/ProjectEdit.h"

namespace lumaquill {

class StudioViewModel;

// One step on the studio's undo stack: an edit the user made, with the project's look before and
// after it. Redo puts the after-look back, undo the before-look (StudioViewModel::applyUndoStep).
//
// Only the parts of the look that the step changed are put back, and only where they still hold
// what the step left: a part that something else has replaced since (the clean-up's new proposed
// cuts, for example) is left as it is.
//
// Steps made during one gesture (a slider drag, a split-line drag) merge when they are of the same
// kind, so the whole gesture is one step; a gesture that ends where it began leaves no step.
// Main thread only, like the studio it edits.
class ProjectEditCommand : public QUndoCommand {
public:
    // `gesture` numbers the gesture the edit belongs to; 0 means none (never merged).
    ProjectEditCommand(StudioViewModel& studio, const ProjectEdit& edit, ProjectLook before,
                       ProjectLook after, std::uint64_t gesture);

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

    const ProjectEdit& edit() const { return edit_; }
    const ProjectLook& before() const { return before_; }
    const ProjectLook& after() const { return after_; }

private:
    StudioViewModel& studio_;
    ProjectEdit edit_;
    ProjectLook before_;
    ProjectLook after_;
    std::uint64_t gesture_;
};

// `current` with every part that differs between `from` and `to` set to its `to` value, where
// `current` still holds the `from` value; other parts are kept.
ProjectLook patchLook(ProjectLook current, const ProjectLook& from, const ProjectLook& to);

}  // namespace lumaquill
