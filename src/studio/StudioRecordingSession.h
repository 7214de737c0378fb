#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include "engine/capture/CaptureTargetInfo.h"
#include "engine/capture/ScreenRecorderInterface.h"

namespace lumaquill {

class StudioViewModel;

// The studio's recording: starts the recorder on the chosen target and, when it stops, makes the
// recording the project (the movie imported, its clicks the events and the guide steps). A child
// of the studio state object, which forwards toggleRecording() here and keeps the observable
// fields it changes (isRecording, availableTargets, statusLabel).
//
// A start over unsaved changes first asks to save them (Save / Don't Save / Cancel, as New and
// Open do); Cancel or a failed save leaves everything as it was.
//
// Contract: main thread only. The recorder's blocking calls run on worker threads. A toggle while
// a start or stop is still on its way is ignored; without a recorder the status reads "Screen
// recording is not available". Every outcome ends in one status line: "Recording", "Captured
// <n> clicks" or the recorder's error text. While recording, the status also says when clicks
// cannot name their elements (the desktop's accessibility could not be switched on).
//
// Pause and resume hold the running recording; the paused time is taken out of the movie and the
// events alike and does not count in elapsedSeconds(). Clicks on this program's own visible
// windows never become events.
class StudioRecordingSession : public QObject {
    Q_OBJECT

public:
    explicit StudioRecordingSession(StudioViewModel& studio);

    const std::shared_ptr<ScreenRecorderInterface>& recorder() const { return recorder_; }
    void setRecorder(std::shared_ptr<ScreenRecorderInterface> recorder) { recorder_ = std::move(recorder); }
    bool isToggling() const { return toggling_; }

    void toggle();
    // Starts a recording without asking about unsaved changes: the caller has just asked.
    void startAnswered() {
        changesSettled_ = true;
        toggle();
        changesSettled_ = false;
    }
    // Both do nothing unless a recording runs (and is, or is not, paused) and no start, stop,
    // pause or resume is on its way; the recorder's call runs on a worker, isPaused() and the
    // status ("Paused", "Recording") follow when it is done. A recorder that cannot pause leaves
    // its error text in the status.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    // Seconds recorded so far (paused time left out); 0 when no recording runs.
    double elapsedSeconds() const;

signals:
    void pausedChanged();

private:
    void start(std::optional<std::vector<CaptureTargetInfo>> listed);
    void finish(ScreenRecorderInterface::Recording recording);

    StudioViewModel& studio_;
    std::shared_ptr<ScreenRecorderInterface> recorder_;
    void setPaused(bool paused);
    void holdOrResume(bool hold);

    bool toggling_ = false;
    bool changesSettled_ = false;  // the user has just answered about unsaved changes
    bool paused_ = false;
    QElapsedTimer clock_;         // runs from the start of the recording
    qint64 pausedMs_ = 0;         // closed pauses
    qint64 pauseStartedMs_ = -1;  // the clock's reading at the open pause
};

}  // namespace lumaquill
