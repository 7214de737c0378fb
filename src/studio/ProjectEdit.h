#pragma once

#include <QString>
#include <variant>
#include <vector>

#include "engine/model/AspectPreset.h"
#include "engine/model/BackdropStyle.h"
#include "engine/model/FillerCutRegion.h"
#include "engine/model/SpringZoomSettings.h"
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
}  // namespace edits

using ProjectEdit = std::variant<edits::SetZoomDepth, edits::SetWindowPadding, edits::SetSplitPosition,
                                 edits::SetAutoZoom, edits::ChooseBackdrop, edits::ChooseWallpaperCategory,
                                 edits::ApplyPreset, edits::ResetFraming, edits::SetAspectPreset,
                                 edits::SetExport4K, edits::SetShowCaptions, edits::SetAutoCutFillers,
                                 edits::SetStudioVoice, edits::SetCutEnabled, edits::SetActiveLanguage>;

// What the edit is called in the Edit menu ("Undo Zoom Depth").
QString editName(const ProjectEdit& edit);

// The look after the edit. Pure; an edit that changes nothing returns the look unchanged.
ProjectLook applyEdit(ProjectLook look, const ProjectEdit& edit);

// The look presets, in menu order.
const std::vector<QString>& presetNames();

}  // namespace lumaquill
