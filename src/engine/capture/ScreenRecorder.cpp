/*
 * Runs one screen recording at a time. startRecording picks an on-screen window or the first
 * display, claims the output path, sets up a MovieWriter and a capture stream with optional audio
 * tracks, and starts the input tracker. Samples then reach stream() on sampleQueue_, are shifted
 * onto a timeline with the pauses removed, and are appended. stopRecording collects the tracker's
 * events, stops capture, finishes or cancels the writer, keeps statistics, and replaces an
 * existing movie only with a completed one that has frames. isTransitioning_ keeps a start and a
 * stop from overlapping, and statisticsMutex_ guards the values read from other threads.
 */
#include "engine/capture/ScreenRecorder.h"

#include <system_error>
#include <utility>

#include "engine/capture/CaptureTargets.h"
#include "engine/capture/RecorderError.h"
#include "engine/capture/x11/X11CapturePlatform.h"
#include "engine/capture/x11/X11TrackerPlatform.h"
#include "engine/capture/x11/XInputMonitor.h"

namespace lumaquill {

namespace {

// Clears a flag when the scope ends, however it ends.
class FlagReset {
public:
    explicit FlagReset(std::atomic<bool>& flag) : flag_(flag) {}
    // Stores false on return and on a throw alike, so a failed start or stop never leaves
    // isTransitioning_ set and later calls blocked.
    ~FlagReset() { flag_ = false; }
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;

private:
    std::atomic<bool>& flag_;
};

}  // namespace

ScreenRecorder::ScreenRecorder(std::shared_ptr<CapturePlatform> capture,
                               std::shared_ptr<TrackerPlatform> input, TaskPoster poster)
    : capture_(std::move(capture)), tracker_(std::move(input), std::move(poster)) {}

std::shared_ptr<ScreenRecorder> ScreenRecorder::makeForX11(TaskPoster poster) {
    return std::make_shared<ScreenRecorder>(std::make_shared<x11::X11CapturePlatform>(),
                                            std::make_shared<x11::X11TrackerPlatform>(), std::move(poster));
}

ScreenRecorder::~ScreenRecorder() {
    bool recording = false;
    sampleQueue_.sync([&] { recording = isRecording_; });
    // A start or stop still running on another thread is left alone. Afterwards the stream is
    // stopped in case stopRecording did not run, because its output callback holds a raw `this`.
    if (recording && !isTransitioning_) {
        try {
            stopRecording();
        } catch (const std::exception&) {
            // Nothing is left to report to.
        }
    }
    if (stream_) stream_->stopCapture();
    stream_.reset();
}

std::vector<CaptureTargetInfo> ScreenRecorder::listTargets() {
    // The same answer as a recording gives when the window system cannot be reached; a platform's
    // own error (the Wayland portal's) is passed on.
    try {
        return capture_->listTargets();
    } catch (const CapturePlatformError&) {
        throw RecorderError::permissionDenied();
    }
}

void ScreenRecorder::startRecording(const std::optional<CaptureTargetInfo>& target,
                                    const std::filesystem::path& outputURL) {
    bool recording = false;
    sampleQueue_.sync([&] { recording = isRecording_; });
    if (recording) return;
    bool expected = false;
    // Only one caller wins the compare-exchange; a start that overlaps another start or a stop
    // returns without doing anything.
    if (!isTransitioning_.compare_exchange_strong(expected, true)) return;
    FlagReset transitioning(isTransitioning_);

    ShareableContent content;
    try {
        content = capture_->contentForRecording(target);
    } catch (const RecorderError&) {
        throw;  // the platform's own account (a declined screen-sharing prompt)
    } catch (const std::exception&) {
        // Any other failure to read the screen's content is reported the same way as an
        // unreachable window system.
        throw RecorderError::permissionDenied();
    }

    // The source: the target's window while it is on screen, else the first display.
    CaptureFilter filter;
    CaptureSize size;
    const ShareableWindow* window = nullptr;
    // A window is used only while it is listed and on screen; a target whose window has gone off
    // screen falls back to the first display.
    if (target && target->windowID) {
        for (const ShareableWindow& candidate : content.windows) {
            if (candidate.onScreen && candidate.id == *target->windowID) {
                window = &candidate;
                break;
            }
        }
    }
    if (window) {
        filter = CaptureFilter{window->frame, window->id};
        size = captureSize(true, window->pointWidth(), window->pointHeight(), window->pixelRatio);
    } else {
        if (content.displays.empty()) throw RecorderError::noTargetAvailable();
        const ShareableDisplay& display = content.displays.front();
        filter = CaptureFilter{display.frame, 0};
        size = captureSize(false, display.pointWidth(), display.pointHeight(), display.pixelRatio);
    }
    // A zero-sized window or display yields nothing to encode, so it counts as no target.
    if (size.width <= 0 || size.height <= 0) throw RecorderError::noTargetAvailable();

    // The file: its folder made, the path claimed; an existing movie is replaced only at the end.
    if (outputURL.has_parent_path()) std::filesystem::create_directories(outputURL.parent_path());
    // Claimed before anything is written, so a second recording to the same path fails here with
    // outputInUse. Until capture starts, the lock sits in a local, and any throw releases it.
    auto pathLock = std::make_unique<RecordingPathLock>(outputURL);
    std::unique_ptr<AtomicFile> replacement;
    std::error_code missing;
    // With an error_code, a missing path gives not-found instead of throwing. A symlink is seen as
    // itself, so it is refused as not a regular file.
    const std::filesystem::file_status existing = std::filesystem::symlink_status(outputURL, missing);
    if (std::filesystem::exists(existing)) {
        if (!std::filesystem::is_regular_file(existing))
            throw RecorderError::outputNotAFile(outputURL.string());
        replacement = std::make_unique<AtomicFile>(outputURL);
    }

    // With a movie already at the path, the writer writes to the AtomicFile's path instead, and
    // the old movie stays in place.
    auto writer = std::make_unique<MovieWriter>(replacement ? replacement->path() : outputURL);
    MovieWriter::VideoSettings video{size.width, size.height, 16'000'000, 60};
    // When the platform sends frames only on change, they are repeated onto the 60 fps grid so the
    // track keeps a constant rate.
    video.repeatsFrames = capture_->deliversFramesOnChangeOnly();
    if (!writer->addVideoInput(video)) throw RecorderError::writerFailed("Cannot add video input");

    StreamConfiguration configuration;
    configuration.width = size.width;
    configuration.height = size.height;
    configuration.minimumFrameInterval = 1.0 / 60;
    configuration.showsCursor = false;
    configuration.capturesAudio = true;
    configuration.capturesMicrophone = true;
    configuration.sampleRate = 48000;
    configuration.channelCount = 2;

    std::unique_ptr<CaptureStream> stream = capture_->makeStream(filter, configuration, sampleQueue_);
    // Every sample type goes through stream(). The lambda captures `this` raw, so the stream must
    // stop before the recorder is destroyed.
    auto output = [this](const CaptureSample& sample) { this->stream(sample); };
    stream->addStreamOutput(SampleType::screen, output);
    // An audio source that cannot be opened leaves its track out; the recording goes on without it.
    try {
        stream->addStreamOutput(SampleType::systemAudio, output);
        // The stream output is added first; if it throws, the track is never added for a source
        // that cannot deliver.
        writer->addAudioInput(SampleType::systemAudio, MovieWriter::AudioSettings{48000, 2, 192'000});
    } catch (const CapturePlatformError&) {
    }
    try {
        stream->addStreamOutput(SampleType::microphone, output);
        // The microphone track is mono at 128 kb/s, unlike the stereo system-audio track.
        writer->addAudioInput(SampleType::microphone, MovieWriter::AudioSettings{48000, 1, 128'000});
    } catch (const CapturePlatformError&) {
    }

    outputURL_ = outputURL;
    sessionStarted_ = false;
    writer_ = std::move(writer);
    if (!writer_->startWriting()) {
        throw RecorderError::writerFailed(writer_->error().empty() ? "Recording writer failed to start"
                                                                   : writer_->error());
    }

    // Whether the accessibility switch is on is read once here and kept for
    // elementLookupAvailable().
    auto accessibility = std::make_unique<atspi::AccessibilitySwitch>();
    {
        std::lock_guard lock(statisticsMutex_);
        elementLookup_ = accessibility->isOn();
    }
    tracker_.start(filter.rect);
    try {
        stream->startCapture();
    } catch (...) {
        tracker_.stop();
        writer_->cancelWriting();
        writer_.reset();
        sessionStarted_ = false;
        throw;
    }
    // The lock, the replacement and the switch are kept only once capture runs. On any earlier
    // throw, their locals free the path and drop the AtomicFile.
    pathLock_ = std::move(pathLock);
    replacement_ = std::move(replacement);
    accessibility_ = std::move(accessibility);
    // Published on the sample queue, so stream() sees stream_, isRecording_, a cleared pause list
    // and the start time together.
    sampleQueue_.sync([&] {
        stream_ = std::move(stream);
        isRecording_ = true;
        paused_.clear();
        captureStartTime_ = x11::monotonicSeconds();
    });
}

void ScreenRecorder::stream(const CaptureSample& sample) {
    // Drops samples that are not ready, that arrive outside a recording, or that arrive after the
    // writer has left the writing state.
    if (!isRecording_ || !sample.dataReady() || !writer_ || writer_->status() != MovieWriter::Status::writing)
        return;
    // Example: after a pause from 5 to 8, a sample at 12 is appended at 9, and one at 6 is
    // dropped.
    const std::optional<double> time = paused_.withoutPauses(sample.time);
    if (!time) return;  // captured while paused
    // The first kept sample becomes movie time 0; sessionStartTime_ is on the same pause-free
    // timeline.
    if (!sessionStarted_) {
        writer_->startSession(*time);
        sessionStarted_ = true;
        sessionStartTime_ = *time;
    }
    // The sample is copied only when a pause has moved its time.
    if (*time == sample.time) {
        writer_->append(sample);
    } else {
        CaptureSample moved = sample;
        moved.time = *time;
        writer_->append(moved);
    }
}

void ScreenRecorder::pauseRecording() {
    bool paused = false;
    // paused_ changes only on the sample queue, where stream() reads it; the tracker is paused
    // outside, and only if the state actually changed.
    sampleQueue_.sync([&] {
        if (!isRecording_ || paused_.isPaused()) return;
        paused_.pause(x11::monotonicSeconds());
        paused = true;
    });
    if (paused) tracker_.pause();
}

void ScreenRecorder::resumeRecording() {
    bool resumed = false;
    sampleQueue_.sync([&] {
        if (!isRecording_ || !paused_.isPaused()) return;
        paused_.resume(x11::monotonicSeconds());
        resumed = true;
    });
    if (resumed) tracker_.resume();
}

ScreenRecorderInterface::Recording ScreenRecorder::stopRecording() {
    bool expected = false;
    // Unlike startRecording, a stop that overlaps a start or another stop is reported as an error
    // rather than ignored.
    if (!isTransitioning_.compare_exchange_strong(expected, true))
        throw RecorderError::writerFailed("Recorder busy");
    FlagReset transitioning(isTransitioning_);

    std::unique_ptr<CaptureStream> stream;
    double stopTime = 0;
    // Clearing isRecording_ on the queue first makes stream() ignore any sample still queued while
    // capture shuts down.
    sampleQueue_.sync([&] {
        isRecording_ = false;
        stream = std::move(stream_);
        stopTime = x11::monotonicSeconds();
    });

    Recording recording;
    recording.events = tracker_.stop();
    accessibility_.reset();

    long long dropped = 0;
    if (stream) {
        stream->stopCapture();
        // Read after stopCapture, so the count includes the frames lost during shutdown.
        dropped = stream->droppedFrames();
    }

    std::unique_ptr<MovieWriter> writer;
    bool started = false;
    double firstSampleDelay = 0;
    double capturedSpan = 0;
    sampleQueue_.sync([&] {
        // The stop on the movie's timeline: the paused time (a pause still open included) taken out.
        const double movieStop = stopTime - paused_.pausedBefore(stopTime);
        // Example: capture starts at 100, the first kept sample is at 100.5, and the stop comes at
        // 110 after 2 paused seconds. Then movieStop is 108, firstSampleDelay is 0.5, and
        // capturedSpan is 7.5.
        if (sessionStarted_) {
            firstSampleDelay = sessionStartTime_ - captureStartTime_;
            capturedSpan = movieStop - sessionStartTime_;
        }
        if (writer_) {
            // Where frames come only on change, the last picture lasts until the stop.
            if (sessionStarted_) writer_->extendVideo(movieStop);
            for (SampleType type : {SampleType::screen, SampleType::systemAudio, SampleType::microphone})
                writer_->markAsFinished(type);
        }
        // The writer is taken on the queue, so no later sample can reach it.
        writer = std::move(writer_);
        started = sessionStarted_;
        sessionStarted_ = false;
    });
    stream.reset();

    if (writer && writer->status() == MovieWriter::Status::writing) {
        // A writer that never got a sample has nothing to play, so it is cancelled, which removes
        // its file, instead of finished.
        if (started)
            writer->finishWriting();
        else
            writer->cancelWriting();
        // Statistics are replaced only when the writer was still writing; otherwise the previous
        // statistics_ remain.
        Statistics statistics;
        statistics.framesWritten = writer->videoFramesWritten();
        statistics.framesDropped = dropped;
        statistics.videoDuration = writer->videoEndTime();
        if (writer->hasInput(SampleType::systemAudio))
            statistics.systemAudioDuration = writer->audioEndTime(SampleType::systemAudio);
        if (writer->hasInput(SampleType::microphone))
            statistics.microphoneDuration = writer->audioEndTime(SampleType::microphone);
        statistics.systemAudioDrift = writer->audioDrift(SampleType::systemAudio);
        statistics.microphoneDrift = writer->audioDrift(SampleType::microphone);
        statistics.firstSampleDelay = firstSampleDelay;
        statistics.capturedSpan = capturedSpan;
        std::lock_guard lock(statisticsMutex_);
        statistics_ = statistics;
    }

    // The path is free again when this ends, however it ends; an existing movie is replaced only
    // by a finished one with a frame (else the new one is removed with its AtomicFile).
    std::unique_ptr<RecordingPathLock> pathLock = std::move(pathLock_);
    std::unique_ptr<AtomicFile> replacement = std::move(replacement_);

    // A movie that could not be written (a full disk) is a failed recording, not a short one.
    if (writer && writer->status() == MovieWriter::Status::failed) {
        throw RecorderError::writerFailed(writer->error().empty() ? "Recording writer failed"
                                                                  : writer->error());
    }
    // A stop before any sample leaves the writer cancelled, so the old movie stays and the
    // AtomicFile is dropped here.
    if (replacement && writer && writer->status() == MovieWriter::Status::completed &&
        writer->videoFramesWritten() > 0)
        replacement->commit();

    // outputURL_ is empty when no start has reached this far; the fallback path is returned then.
    recording.videoURL = outputURL_.value_or(std::filesystem::path(kFallbackMovie));
    return recording;
}

bool ScreenRecorder::isRecording() {
    bool recording = false;
    sampleQueue_.sync([&] { recording = isRecording_; });
    return recording;
}

std::string ScreenRecorder::clickSourceNote() const {
    std::lock_guard lock(statisticsMutex_);
    return clickSourceNote_;
}

void ScreenRecorder::setClickSourceNote(std::string note) {
    std::lock_guard lock(statisticsMutex_);
    clickSourceNote_ = std::move(note);
}

bool ScreenRecorder::elementLookupAvailable() const {
    std::lock_guard lock(statisticsMutex_);
    return elementLookup_;
}

// Returns a copy, so it can be read from any thread while a stop updates the stored values under
// the same mutex.
ScreenRecorder::Statistics ScreenRecorder::lastStatistics() const {
    std::lock_guard lock(statisticsMutex_);
    return statistics_;
}

}  // namespace lumaquill
