#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/capture/CaptureGeometry.h"
#include "engine/capture/CaptureTargetInfo.h"
#include "engine/model/InteractionEvent.h"

namespace lumaquill {

// What the studio's record command needs from a screen recorder: the capture targets, a start of
// a recording of one target into a movie file, and a stop that hands back the movie and the
// interaction events of the run.
//
// Every operation blocks until it is done and is called on a worker thread, never on the main
// thread; the studio calls one operation at a time. Failures are thrown as exceptions whose
// what() is the text shown to the user unchanged.
class ScreenRecorderInterface {
public:
    struct Recording {
        std::filesystem::path videoURL;
        std::vector<InteractionEvent> events;
    };

    virtual ~ScreenRecorderInterface() = default;

    // Displays first, then windows.
    virtual std::vector<CaptureTargetInfo> listTargets() = 0;
    // Returns once capture runs. Without a target the recorder chooses one. Does nothing while a
    // recording runs or a start or stop is in progress.
    virtual void startRecording(const std::optional<CaptureTargetInfo>& target,
                                const std::filesystem::path& outputURL) = 0;
    // Finishes the movie and returns it with the events recorded since the start.
    virtual Recording stopRecording() = 0;
    // Holds the running recording: nothing captured until resumeRecording() goes into the movie or
    // the events, and the movie continues from where it was paused. Either does nothing when there
    // is nothing to pause or resume. A recorder that cannot pause throws (the default).
    virtual void pauseRecording() { throw std::runtime_error("This recorder cannot pause"); }
    virtual void resumeRecording() { throw std::runtime_error("This recorder cannot pause"); }
    // Clicks and moves at points for which `ignore` answers true never become events (the
    // recording program's own windows). Set before startRecording(); `ignore` runs where the
    // recorder handles its events (the studio's main thread).
    virtual void ignorePointsWhere(std::function<bool(ScreenPoint)> ignore) { (void)ignore; }
    // Where clicks come from and what is missing, when the window system limits it (Wayland);
    // empty when every click is seen. Safe from any thread.
    virtual std::string clickSourceNote() const { return {}; }
    // Whether clicks of the running (or last) recording can name the element under the pointer:
    // the desktop's accessibility switch was on, or was switched on, when it started. Safe from
    // any thread.
    virtual bool elementLookupAvailable() const { return true; }
};

}  // namespace lumaquill
