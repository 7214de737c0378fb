/*
 * Wraps one studio edit as an undo-stack command holding the project's look before and after it.
 * redo and undo both go through patchLook, which compares the studio's present look with the
 * step's two snapshots and writes back only the parts the step changed. mergeWith folds later
 * commands of the same gesture and edit kind into the first one, and drops the result when the
 * gesture ends where it began.
 */
#include "studio/ProjectEditCommand.h"

#include "studio/StudioViewModel.h"

namespace lumaquill {

namespace {

// A part is written only when the step changed it and nothing has replaced it since: with
// from=false, to=true and current=false it becomes true, but if current holds something else it is
// kept.
template <class Field>
void patchField(Field& current, const Field& from, const Field& to) {
    if (from != to && current == from) current = to;
}

}  // namespace

ProjectLook patchLook(ProjectLook current, const ProjectLook& from, const ProjectLook& to) {
    // The usual case: nothing else has touched the look since.
    if (current == from) return to;
    // Each listed part is patched on its own, so a part that something else replaced keeps that
    // value while the step's other parts are still put back.
    patchField(current.zoomSettings, from.zoomSettings, to.zoomSettings);
    patchField(current.selectedWallpaperCategory, from.selectedWallpaperCategory,
               to.selectedWallpaperCategory);
    patchField(current.aspectPreset, from.aspectPreset, to.aspectPreset);
    patchField(current.export4K, from.export4K, to.export4K);
    patchField(current.showCaptions, from.showCaptions, to.showCaptions);
    patchField(current.autoCutFillers, from.autoCutFillers, to.autoCutFillers);
    patchField(current.deepFilterEnabled, from.deepFilterEnabled, to.deepFilterEnabled);
    patchField(current.activeLanguageID, from.activeLanguageID, to.activeLanguageID);
    patchField(current.fillerCuts, from.fillerCuts, to.fillerCuts);
    patchField(current.manualCuts, from.manualCuts, to.manualCuts);
    patchField(current.trim, from.trim, to.trim);
    patchField(current.splits, from.splits, to.splits);
    patchField(current.speedRanges, from.speedRanges, to.speedRanges);
    patchField(current.speedSound, from.speedSound, to.speedSound);
    patchField(current.captions, from.captions, to.captions);
    patchField(current.useEnglishDub, from.useEnglishDub, to.useEnglishDub);
    patchField(current.zoomBlocks, from.zoomBlocks, to.zoomBlocks);
    patchField(current.hiddenAutoZooms, from.hiddenAutoZooms, to.hiddenAutoZooms);
    return current;
}

ProjectEditCommand::ProjectEditCommand(StudioViewModel& studio, const ProjectEdit& edit, ProjectLook before,
                                       ProjectLook after, std::uint64_t gesture)
    : QUndoCommand(editName(edit)),
      studio_(studio),
      edit_(edit),
      before_(std::move(before)),
      after_(std::move(after)),
      gesture_(gesture) {}

// Patches the studio's present look rather than storing after_ as it is, so later changes to other
// parts survive a redo.
void ProjectEditCommand::redo() { studio_.applyUndoStep(patchLook(studio_.look(), before_, after_)); }

// The same patch with the roles swapped: parts still holding the after value return to their
// before value.
void ProjectEditCommand::undo() { studio_.applyUndoStep(patchLook(studio_.look(), after_, before_)); }

// The undo stack never tries to merge a command whose id is -1, so edits outside a gesture always
// stay separate steps.
int ProjectEditCommand::id() const {
    // Only edits inside a gesture merge; the kind of edit keeps different kinds apart.
    return gesture_ == 0 ? -1 : static_cast<int>(edit_.index());
}

bool ProjectEditCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = dynamic_cast<const ProjectEditCommand*>(other);
    // Steps from a different gesture, or of a different kind of edit within the same gesture, stay
    // separate.
    if (!next || next->gesture_ != gesture_ || next->edit_.index() != edit_.index()) return false;
    // before_ stays that of the first step and after_ becomes the newest, so a drag from 1.0
    // through 1.3 to 1.5 becomes one step from 1.0 to 1.5.
    after_ = next->after_;
    edit_ = next->edit_;
    // An obsolete command is removed from the stack after the merge, so a drag that returns to its
    // start leaves no step.
    setObsolete(after_ == before_);
    return true;
}

}  // namespace lumaquill
