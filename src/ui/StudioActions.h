#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <functional>

#include "studio/PreviewCompareMode.h"

class QAction;
class QWidget;

namespace lumaquill {

class StudioViewModel;
class StudioButton;

// The studio's long-running commands, each as one QAction: the menu bar, the toolbar and the
// inspector buttons all trigger the same action, and the action is enabled from the studio's
// state, with the reason in its tooltip when it is not.
enum class StudioAction {
    toggleRecording,         // toggleRecording()
    exportMP4,               // exportCurrentMP4(false)
    export4KMP4,             // exportCurrentMP4(true)
    exportAs,                // the "Export As…" sheet (ExportAsSheet), then exportAs(choice)
    exportAllNineLanguages,  // exportAllNineLanguages()
    exportSOPGuide,          // exportSOPMarkdown()
    exportCaptions,          // exportCaptions()
    cancelExport,            // cancelExport()
    runLocalAudioClean,      // runLocalAudioClean()
    transcribeVoice,         // transcribeVoice()
    generateActiveDub,       // generateLocalDubs(false)
    generateAllNineDubs,     // generateLocalDubs(true)
};

inline constexpr std::array<StudioAction, 12> allStudioActions{
    StudioAction::toggleRecording,        StudioAction::exportMP4,       StudioAction::export4KMP4,
    StudioAction::exportAllNineLanguages, StudioAction::exportSOPGuide,  StudioAction::cancelExport,
    StudioAction::runLocalAudioClean,     StudioAction::transcribeVoice, StudioAction::generateActiveDub,
    StudioAction::generateAllNineDubs,    StudioAction::exportCaptions,  StudioAction::exportAs};

// The video export command's name, which says what the export shows: "Export MP4…" /
// "Export 4K UHD MP4…" in the studio mode, "Export A/B Split MP4…" and "Export Original MP4…"
// (and their 4K UHD forms) in the compare modes, whose picture the export then has.
QString exportCommandTitle(PreviewCompareMode mode, bool uhd);

// One set per studio state object, made on first use as its child and shared by every view of it.
// Main thread only.
class StudioActions : public QObject {
    Q_OBJECT

public:
    static StudioActions& of(StudioViewModel& studio);

    QAction* action(StudioAction which) const { return actions_[static_cast<std::size_t>(which)]; }
    void trigger(StudioAction which) const;

    // Whether the studio's state allows the command now, and if not, why (the tooltip).
    struct Availability {
        bool enabled = true;
        QString reason;
        friend bool operator==(const Availability&, const Availability&) = default;
    };
    static Availability availability(StudioAction which, const StudioViewModel& studio);

    // A custom-painted button that stands for an action: enabled with it, triggering it on a click,
    // its tooltip the reason the action is unavailable (else the button's own tooltip).
    static void bind(StudioButton* button, QAction* action);

    // What starting a recording does: by default the studio starts at once; a window sets its
    // own flow (a target picker and a countdown) that ends in StudioViewModel::toggleRecording().
    // Stopping always goes straight to the studio. Empty restores the default.
    void setRecordingStarter(std::function<void()> starter) { recordingStarter_ = std::move(starter); }

private:
    explicit StudioActions(StudioViewModel& studio);
    void refresh();

    StudioViewModel& studio_;
    std::array<QAction*, allStudioActions.size()> actions_{};
    std::function<void()> recordingStarter_;
};

}  // namespace lumaquill
