#pragma once

#include <QString>
#include <string>
#include <variant>
#include <vector>

#include "engine/camera/SpringZoomSegment.h"
#include "engine/model/AspectPreset.h"
#include "engine/model/BackdropStyle.h"
#include "engine/model/CaptionSegment.h"
#include "engine/model/FillerCutRegion.h"
#include "engine/model/ManualCut.h"
#include "engine/model/SpeedRange.h"
#include "engine/model/SpeedSound.h"
#include "engine/model/SpringZoomSettings.h"
#include "engine/model/TrimRange.h"
#include "engine/model/WallpaperCategory.h"

namespace lumaquill {

// The part of a project that the user's edit commands change. A value: an undo step can keep the
// state before and after an edit and put either back.
struct ProjectLook {
    SpringZoomSettings zoomSettings;
    WallpaperCategory selectedWallpaperCategory = WallpaperCategory::macOS;
    AspectPreset aspectPreset = AspectPreset::mac16x10;
    bool export4K = false;
    bool showCaptions = true;
    bool autoCutFillers = true;
    bool deepFilterEnabled = true;
    QString activeLanguageID = QStringLiteral("en");
    std::vector<FillerCutRegion> fillerCuts;
    // The user's own cuts and trim, in seconds of the recording.
    std::vector<ManualCut> manualCuts;
    TrimRange trim;
    // Where the user split the clip (seconds of the recording, ascending), the ranges that play
    // faster (in time order, not overlapping) and what their sound does.
    std::vector<double> splits;
    std::vector<SpeedRange> speedRanges;
    SpeedSound speedSound = SpeedSound::keepPitch;
    CaptionTracks captions;
    // The English export speaks the English dub instead of the user's own (cleaned) voice.
    bool useEnglishDub = false;
    // The user's own zoom blocks (in start order) and the automatic ones they edited or deleted
    // (zoom_blocks).
    std::vector<SpringZoomSegment> zoomBlocks;
    std::vector<Uuid> hiddenAutoZooms;

    friend bool operator==(const ProjectLook&, const ProjectLook&) = default;
};

// The edit commands. Each one is a value naming what the user asked for; applyEdit() turns a look
// into the next one, keeping every number inside its EditLimit.
namespace edits {
struct SetZoomDepth {
    double value;
};
struct SetWindowPadding {
    double value;
};
struct SetSplitPosition {
    double value;
};
struct SetAutoZoom {
    bool on;
};
// The backdrop, and its category as the highlighted one.
struct ChooseBackdrop {
    BackdropStyle style;
};
// The category, and its first style as the backdrop.
struct ChooseWallpaperCategory {
    WallpaperCategory category;
};
// "Default Studio", "Tight Zoom", "Minimal Dark" or "Clean Light"; another name changes nothing.
struct ApplyPreset {
    QString name;
};
// Padding and Zoom Depth back to their defaults.
struct ResetFraming {};
struct SetAspectPreset {
    AspectPreset preset;
};
struct SetExport4K {
    bool on;
};
struct SetShowCaptions {
    bool on;
};
struct SetAutoCutFillers {
    bool on;
};
struct SetStudioVoice {
    bool on;
};
// One proposed cut on or off; an index past the list changes nothing.
struct SetCutEnabled {
    std::size_t index;
    bool enabled;
};
struct SetActiveLanguage {
    QString id;
};
// The kept part starts at `time` (seconds; below 0 reads as 0). A time that is not a number, or
// that would leave less than edit_limits::kMinimumKeptSeconds before the trimmed end, changes
// nothing.
struct TrimStartTo {
    double time;
};
// The kept part ends at `time` (seconds). A time that is not finite, or that would leave less than
// edit_limits::kMinimumKeptSeconds after the trimmed start, changes nothing.
struct TrimEndTo {
    double time;
};
// The whole take is kept again.
struct ResetTrim {};
// Adds the cut (its id is the caller's); a cut shorter than edit_limits::kMinimumCutSeconds, or
// with times that are not finite, changes nothing. The start and end are put in order.
struct AddManualCut {
    ManualCut cut;
};
// The manual cut with this id on or off; an unknown id changes nothing.
struct SetManualCutEnabled {
    Uuid id;
    bool enabled;
};
// Removes the manual cut with this id; an unknown id changes nothing.
struct RemoveManualCut {
    Uuid id;
};
// A split of the clip at `time` (seconds), dividing it into parts the user can select. A time that
// is not finite or not after 0, or within edit_limits::kMinimumCutSeconds of a split there already,
// changes nothing.
struct SplitClip {
    double time;
};
// The range from startTime to endTime (put in order) plays at `speed`, one of SpeedRange::choices;
// speed 1 ("Normal Speed") plays it as recorded again. Ranges already there keep their parts outside
// it; touching ranges of one speed become one. Another speed, times that are not finite or a range
// shorter than edit_limits::kMinimumCutSeconds change nothing.
struct SetSpeed {
    double startTime;
    double endTime;
    double speed;
};
// What sped-up ranges above 2x do with their sound.
struct SetSpeedSound {
    SpeedSound choice;
};
// Caption edits name a language's list and a segment by its index; an index past the list changes
// nothing. Times are seconds on the recording.
struct SetCaptionText {
    std::string lang;
    std::size_t index;
    std::string text;
};
// New times, kept between the neighbours' times; times that leave no length change nothing.
struct SetCaptionTimes {
    std::string lang;
    std::size_t index;
    double startTime;
    double endTime;
};
// Two segments at time `at` (strictly inside the segment), the words shared in proportion to the
// times; a time outside changes nothing.
struct SplitCaption {
    std::string lang;
    std::size_t index;
    double at;
};
// The segment and the next one as one: the first's start, the second's end, the texts joined by a
// space.
struct JoinCaptions {
    std::string lang;
    std::size_t index;
};
// A language's whole list (a transcript, an imported file, pasted lines); an empty list removes
// the language's captions. Segments are sorted by start time.
struct SetCaptionScript {
    std::string lang;
    std::vector<CaptionSegment> segments;
};
// An empty language filled with the English segments for the user to translate; a language that
// has segments keeps them.
struct CopyEnglishCaptions {
    std::string lang;
};
// The English export's sound: the English dub (on) or the user's own voice (off).
struct SetUseEnglishDub {
    bool on;
};
// Adds a zoom block of the user's (its id is the caller's), brought within its limits
// (zoom_blocks::checked); a block that cannot be changes nothing.
struct AddZoomBlock {
    SpringZoomSegment block;
};
// What a change of a zoom block is called in the Edit menu.
enum class ZoomBlockChange { move, resize, depth, focus };
// The zoom block with block.id becomes `block` (brought within its limits; one that cannot be
// changes nothing). The user's own block is replaced; an automatic one becomes the user's, under
// the same id, and the automatic one is hidden.
struct SetZoomBlock {
    SpringZoomSegment block;
    ZoomBlockChange change;
};
// Deletes the user's zoom block with this id, or hides the automatic one.
struct RemoveZoomBlock {
    Uuid id;
};
// The automatic zoom blocks as the solver builds them, and none of the user's.
struct ResetZoomsToAutomatic {};
}  // namespace edits

using ProjectEdit =
    std::variant<edits::SetZoomDepth, edits::SetWindowPadding, edits::SetSplitPosition, edits::SetAutoZoom,
                 edits::ChooseBackdrop, edits::ChooseWallpaperCategory, edits::ApplyPreset,
                 edits::ResetFraming, edits::SetAspectPreset, edits::SetExport4K, edits::SetShowCaptions,
                 edits::SetAutoCutFillers, edits::SetStudioVoice, edits::SetCutEnabled,
                 edits::SetActiveLanguage, edits::TrimStartTo, edits::TrimEndTo, edits::ResetTrim,
                 edits::AddManualCut, edits::SetManualCutEnabled, edits::RemoveManualCut,
                 edits::SetCaptionText, edits::SetCaptionTimes, edits::SplitCaption, edits::JoinCaptions,
                 edits::SetCaptionScript, edits::CopyEnglishCaptions, edits::SplitClip, edits::SetSpeed,
                 edits::SetSpeedSound, edits::SetUseEnglishDub, edits::AddZoomBlock, edits::SetZoomBlock,
                 edits::RemoveZoomBlock, edits::ResetZoomsToAutomatic>;

// What the edit is called in the Edit menu ("Undo Zoom Depth").
QString editName(const ProjectEdit& edit);

// The look after the edit. Pure; an edit that changes nothing returns the look unchanged.
ProjectLook applyEdit(ProjectLook look, const ProjectEdit& edit);

// The look presets, in menu order.
const std::vector<QString>& presetNames();

}  // namespace lumaquill
