#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
    // Where clicks come from and what is missing, when the window system limits it (Wayland);
    // empty when every click is seen. Safe from any thread.
    virtual std::string clickSourceNote() const { return {}; }
};

}  // namespace lumaquill
