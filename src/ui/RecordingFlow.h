#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <optional>
#include <vector>

#include "engine/capture/CaptureTargetInfo.h"
#include "ui/RecordTargetPicker.h"
#include "ui/RecordingPreferences.h"

class QAction;
class QWidget;

namespace lumaquill {

class GlobalShortcut;
class RecordCountdown;
class StudioViewModel;

// What starting a recording looks like in the studio window: the recorder's targets are listed
// (on a worker thread), the target picker asks which one (the last choice preselected and
// remembered), a 3-2-1 countdown runs over it when switched on, and then the studio records.
// While it records, the window is hidden (out of the picture; the studio leaves clicks on its own
// windows out of the events anyway) and two global shortcuts are grabbed: stop (Ctrl+Alt+R) and
// pause/resume (Ctrl+Alt+P), as the pause action does from the menu. When it stops, the window
// comes back where it was.
//
// Without a recorder, or when the recorder lists nothing, the studio is asked to record at once
// (it reports what is wrong, or lets the recorder choose). Main thread only.
class RecordingFlow : public QObject {
    Q_OBJECT

public:
    RecordingFlow(StudioViewModel& studio, QWidget& window,
                  RecordingPreferences preferences = RecordingPreferences());
    ~RecordingFlow() override;

    // Starts the steps above; ignored while a picker or countdown is already up.
    void begin();

    QAction* pauseAction() const { return pause_; }          // "Pause Recording" / "Resume Recording"
    QAction* countdownAction() const { return countdown_; }  // "Countdown Before Recording", checkable
    GlobalShortcut& stopShortcut() const { return *stop_; }
    GlobalShortcut& pauseShortcut() const { return *pauseKey_; }
    RecordTargetPicker* picker() const { return picker_; }  // while shown
    RecordCountdown& countdown() const { return *overlay_; }

    // The screen area of a target (global coordinates); the primary screen's when unknown.
    static QRect areaOf(const CaptureTargetInfo& target);

signals:
    // The picker is shown (tests and screenshots use it).
    void pickerShown(RecordTargetPicker* picker);

private:
    void choose(std::vector<CaptureTargetInfo> targets);
    void recordingChanged();
    void refreshPauseAction();
    void togglePause();

    StudioViewModel& studio_;
    QWidget& window_;
    RecordingPreferences preferences_;
    QPointer<RecordTargetPicker> picker_;
    RecordCountdown* overlay_ = nullptr;
    GlobalShortcut* stop_ = nullptr;
    GlobalShortcut* pauseKey_ = nullptr;
    QAction* pause_ = nullptr;
    QAction* countdown_ = nullptr;
    bool listing_ = false;
    bool answered_ = false;  // the unsaved-changes question was answered for this start
    void startRecording();
    void listTargets();
    bool hidden_ = false;  // by this flow, for the running recording
};

}  // namespace lumaquill
