#pragma once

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
// <n> clicks" or the recorder's error text.
class StudioRecordingSession : public QObject {
    Q_OBJECT

public:
    explicit StudioRecordingSession(StudioViewModel& studio);

    const std::shared_ptr<ScreenRecorderInterface>& recorder() const { return recorder_; }
    void setRecorder(std::shared_ptr<ScreenRecorderInterface> recorder) { recorder_ = std::move(recorder); }
    bool isToggling() const { return toggling_; }

    void toggle();

private:
    void start(std::optional<std::vector<CaptureTargetInfo>> listed);
    void finish(ScreenRecorderInterface::Recording recording);

    StudioViewModel& studio_;
    std::shared_ptr<ScreenRecorderInterface> recorder_;
    bool toggling_ = false;
    bool changesSettled_ = false;  // the user has just answered about unsaved changes
};

}  // namespace lumaquill
