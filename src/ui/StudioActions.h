#pragma once

#include <QObject>
#include <QString>
#include <array>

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
    exportAllNineLanguages,  // exportAllNineLanguages()
    exportSOPGuide,          // exportSOPMarkdown()
    exportCaptions,          // exportCaptions()
    cancelExport,            // cancelExport()
    runLocalAudioClean,      // runLocalAudioClean()
    transcribeVoice,         // transcribeVoice()
    generateActiveDub,       // generateLocalDubs(false)
    generateAllNineDubs,     // generateLocalDubs(true)
};

inline constexpr std::array<StudioAction, 11> allStudioActions{
    StudioAction::toggleRecording,        StudioAction::exportMP4,       StudioAction::export4KMP4,
    StudioAction::exportAllNineLanguages, StudioAction::exportSOPGuide,  StudioAction::cancelExport,
    StudioAction::runLocalAudioClean,     StudioAction::transcribeVoice, StudioAction::generateActiveDub,
    StudioAction::generateAllNineDubs,    StudioAction::exportCaptions};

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

private:
    explicit StudioActions(StudioViewModel& studio);
    void refresh();

    StudioViewModel& studio_;
    std::array<QAction*, allStudioActions.size()> actions_{};
};

}  // namespace lumaquill
