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
    if (!isTransitioning_.compare_exchange_strong(expected, true)) return;
    FlagReset transitioning(isTransitioning_);

    ShareableContent content;
    try {
        content = capture_->contentForRecording(target);
    } catch (const RecorderError&) {
        throw;  // the platform's own account (a declined screen-sharing prompt)
    } catch (const std::exception&) {
        throw RecorderError::permissionDenied();
    }

    // The source: the target's window while it is on screen, else the first display.
    CaptureFilter filter;
    CaptureSize size;
    const ShareableWindow* window = nullptr;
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
    if (size.width <= 0 || size.height <= 0) throw RecorderError::noTargetAvailable();

    // The file: its folder made, an old file removed.
    if (outputURL.has_parent_path()) std::filesystem::create_directories(outputURL.parent_path());
    std::error_code ignored;
    std::filesystem::remove(outputURL, ignored);

    auto writer = std::make_unique<MovieWriter>(outputURL);
    MovieWriter::VideoSettings video{size.width, size.height, 16'000'000, 60};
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
    auto output = [this](const CaptureSample& sample) { this->stream(sample); };
    stream->addStreamOutput(SampleType::screen, output);
    // An audio source that cannot be opened leaves its track out; the recording goes on without it.
    try {
        stream->addStreamOutput(SampleType::systemAudio, output);
        writer->addAudioInput(SampleType::systemAudio, MovieWriter::AudioSettings{48000, 2, 192'000});
    } catch (const CapturePlatformError&) {
    }
    try {
        stream->addStreamOutput(SampleType::microphone, output);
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
    sampleQueue_.sync([&] {
        stream_ = std::move(stream);
        isRecording_ = true;
        captureStartTime_ = x11::monotonicSeconds();
    });
}

void ScreenRecorder::stream(const CaptureSample& sample) {
    if (!isRecording_ || !sample.dataReady() || !writer_ || writer_->status() != MovieWriter::Status::writing)
        return;
    if (!sessionStarted_) {
        writer_->startSession(sample.time);
        sessionStarted_ = true;
        sessionStartTime_ = sample.time;
    }
    writer_->append(sample);
}

ScreenRecorderInterface::Recording ScreenRecorder::stopRecording() {
    bool expected = false;
    if (!isTransitioning_.compare_exchange_strong(expected, true))
        throw RecorderError::writerFailed("Recorder busy");
    FlagReset transitioning(isTransitioning_);

    std::unique_ptr<CaptureStream> stream;
    double stopTime = 0;
    sampleQueue_.sync([&] {
        isRecording_ = false;
        stream = std::move(stream_);
        stopTime = x11::monotonicSeconds();
    });

    Recording recording;
    recording.events = tracker_.stop();

    long long dropped = 0;
    if (stream) {
        stream->stopCapture();
        dropped = stream->droppedFrames();
    }

    std::unique_ptr<MovieWriter> writer;
    bool started = false;
    double firstSampleDelay = 0;
    double capturedSpan = 0;
    sampleQueue_.sync([&] {
        if (sessionStarted_) {
            firstSampleDelay = sessionStartTime_ - captureStartTime_;
            capturedSpan = stopTime - sessionStartTime_;
        }
        if (writer_) {
            // Where frames come only on change, the last picture lasts until the stop.
            if (sessionStarted_) writer_->extendVideo(stopTime);
            for (SampleType type : {SampleType::screen, SampleType::systemAudio, SampleType::microphone})
                writer_->markAsFinished(type);
        }
        writer = std::move(writer_);
        started = sessionStarted_;
        sessionStarted_ = false;
    });
    stream.reset();

    if (writer && writer->status() == MovieWriter::Status::writing) {
        if (started)
            writer->finishWriting();
        else
            writer->cancelWriting();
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

    // A movie that could not be written (a full disk) is a failed recording, not a short one.
    if (writer && writer->status() == MovieWriter::Status::failed) {
        throw RecorderError::writerFailed(writer->error().empty() ? "Recording writer failed"
                                                                  : writer->error());
    }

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

ScreenRecorder::Statistics ScreenRecorder::lastStatistics() const {
    std::lock_guard lock(statisticsMutex_);
    return statistics_;
}

}  // namespace lumaquill
