#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/capture/AccessibilityTracker.h"
#include "engine/capture/CaptureStream.h"
#include "engine/capture/MovieWriter.h"
#include "engine/capture/PausedSpans.h"
#include "engine/capture/RecordingPathLock.h"
#include "engine/capture/ScreenRecorderInterface.h"
#include "engine/capture/SerialQueue.h"
#include "engine/capture/atspi/AccessibilitySwitch.h"
#include "engine/common/AtomicFile.h"

namespace lumaquill {

// Records one display or one window, with system audio and the microphone, into a QuickTime movie,
// and runs the accessibility tracker over the captured area meanwhile.
//
// Every operation blocks and is meant for a worker thread (ScreenRecorderInterface). Samples arrive
// on the serial queue "com.vesk.lumaquill.capture"; the recording flag and the hand-over of the
// stream and the writer change only on that queue, so no sample is written while they change.
//
// The movie path is claimed for the length of a recording (RecordingPathLock: a second recording
// to it fails at once). Something there that is not a regular file is refused; a regular file is
// replaced only when the recording ends with at least one frame (the movie is written beside it
// and renamed over it), else it stays as it was. A new path is written in place, so a process
// killed while recording leaves a movie that plays up to its last fragment.
//
// The desktop's accessibility switch is held on while recording (atspi::AccessibilitySwitch).
//
// Failures: RecorderError (its own cases), CapturePlatformError (the window system),
// std::filesystem::filesystem_error (the output folder) and MediaError (the movie file), each with
// its own text.
class ScreenRecorder : public ScreenRecorderInterface {
public:
    // Figures of the last finished recording.
    struct Statistics {
        long long framesWritten = 0;
        long long framesDropped = 0;
        double videoDuration = 0;  // seconds of movie time up to the end of the last frame
        std::optional<double> systemAudioDuration;
        std::optional<double> microphoneDuration;
        std::optional<double> systemAudioDrift;  // MovieWriter::audioDrift at the end
        std::optional<double> microphoneDrift;
        // Seconds from the moment capture ran to the first sample (the movie's time 0), and from
        // there to the stop: the span the movie stands for.
        double firstSampleDelay = 0;
        double capturedSpan = 0;
    };

    static constexpr const char* kFallbackMovie = "/tmp/lumaquill-capture.mov";

    // The tracker's handlers run through `poster` (the studio's main thread); see AccessibilityTracker.
    ScreenRecorder(std::shared_ptr<CapturePlatform> capture, std::shared_ptr<TrackerPlatform> input,
                   TaskPoster poster = {});
    // A recorder on this machine's X11 display, PulseAudio server and accessibility bus.
    static std::shared_ptr<ScreenRecorder> makeForX11(TaskPoster poster = {});
    ~ScreenRecorder() override;  // finishes a running recording

    // A window system that cannot be reached is RecorderError::permissionDenied, as for a start.
    std::vector<CaptureTargetInfo> listTargets() override;
    void startRecording(const std::optional<CaptureTargetInfo>& target,
                        const std::filesystem::path& outputURL) override;
    Recording stopRecording() override;
    // Paused time is left out of the movie and the events alike: samples captured while paused
    // are dropped and later ones move back by the paused time, so the movie runs on without a gap.
    void pauseRecording() override;
    void resumeRecording() override;
    void ignorePointsWhere(std::function<bool(ScreenPoint)> ignore) override {
        tracker_.setIgnoredPoints(std::move(ignore));
    }

    std::string clickSourceNote() const override;
    bool elementLookupAvailable() const override;
    void setClickSourceNote(std::string note);

    AccessibilityTracker& tracker() { return tracker_; }
    bool isRecording();
    Statistics lastStatistics() const;

private:
    // The capture stream's output, on the sample queue.
    void stream(const CaptureSample& sample);

    std::shared_ptr<CapturePlatform> capture_;
    std::unique_ptr<CaptureStream> stream_;
    std::unique_ptr<MovieWriter> writer_;
    bool sessionStarted_ = false;
    double captureStartTime_ = 0;  // set before capture runs, read on the sample queue
    double sessionStartTime_ = 0;  // the sample queue's
    AccessibilityTracker tracker_;
    std::optional<std::filesystem::path> outputURL_;
    std::unique_ptr<RecordingPathLock> pathLock_;
    std::unique_ptr<AtomicFile> replacement_;  // the movie beside an existing file it will replace
    std::unique_ptr<atspi::AccessibilitySwitch> accessibility_;
    bool elementLookup_ = true;  // guarded by statisticsMutex_
    std::atomic<bool> isTransitioning_{false};
    bool isRecording_ = false;  // changed and read on the sample queue
    PausedSpans paused_;        // the sample queue's
    mutable std::mutex statisticsMutex_;
    Statistics statistics_;
    std::string clickSourceNote_;  // guarded by statisticsMutex_
    SerialQueue sampleQueue_{
        "com.vesk.lumaquill.capture"};  // last: its pending samples run first on destruction
};

}  // namespace lumaquill
