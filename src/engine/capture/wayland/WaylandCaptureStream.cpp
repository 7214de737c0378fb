/*
 * Runs one portal screen cast as a capture stream. startCapture feeds the first PipeWire stream of
 * the cast into a FrameRepeater, which sends the newest frame on every interval into the video
 * lane of the sample queue, and then starts the PulseAudio sources that addStreamOutput built.
 * Audio outputs must be added before startCapture. The screen output is copied into the repeater
 * at start, so one set later is not seen. stopCapture, also run by the destructor, tears the
 * pieces down under a mutex and drops the portal session, which ends the cast.
 */
#include "engine/capture/wayland/WaylandCaptureStream.h"

#include "engine/capture/RecorderError.h"

namespace lumaquill::wayland {

namespace {
// Video and audio use separate lanes of the sample queue, each with its own limit of waiting
// items.
constexpr int kVideoLane = 0;
constexpr int kAudioLane = 1;
constexpr std::size_t kAudioBacklog = 400;  // chunks (about four seconds) waiting at most
}  // namespace

WaylandCaptureStream::WaylandCaptureStream(std::unique_ptr<PortalSession> session,
                                           const StreamConfiguration& configuration, SerialQueue& queue,
                                           std::shared_ptr<CastCursor> cursor, ScreenPoint origin)
    : session_(std::move(session)),
      configuration_(configuration),
      queue_(queue),
      cursor_(std::move(cursor)),
      origin_(origin) {}

WaylandCaptureStream::~WaylandCaptureStream() { stopCapture(); }

void WaylandCaptureStream::addStreamOutput(SampleType type, Output output) {
    if (type == SampleType::screen) {
        screenOutput_ = std::move(output);
        return;
    }
    // Every type other than screen is treated as audio: systemAudio picks the system source and
    // any other type picks the microphone.
    const bool system = type == SampleType::systemAudio;
    // This throws before any source is created when that kind of audio is off in the
    // configuration.
    if ((system && !configuration_.capturesAudio) || (!system && !configuration_.capturesMicrophone))
        throw CapturePlatformError("Audio capture is off");
    // The microphone is always mono, while system audio uses the configured channel count: 2
    // channels at 48000 Hz gives samples with channels 2 and sampleRate 48000.
    const int channels = system ? configuration_.channelCount : 1;
    const int rate = configuration_.sampleRate;
    SerialQueue* queue = &queue_;
    // Called by the PulseAudio source with each chunk, it wraps the chunk and its time in a sample
    // and queues it in the audio lane, where at most 400 may wait.
    auto deliver = [queue, type, channels, rate, output = std::move(output)](
                       double time, std::shared_ptr<const std::vector<float>> frames) {
        CaptureSample sample;
        sample.type = type;
        sample.time = time;
        sample.channels = channels;
        sample.sampleRate = rate;
        sample.audio = std::move(frames);
        queue->asyncInLane(kAudioLane, kAudioBacklog, [output, sample] { output(sample); });
    };
    auto source = std::make_unique<pulse::PulseAudioSource>(
        system ? pulse::PulseAudioSource::kSystemAudio : pulse::PulseAudioSource::kMicrophone, rate, channels,
        std::move(deliver));
    (system ? systemAudio_ : microphone_) = std::move(source);
}

void WaylandCaptureStream::startCapture() {
    // A second start does nothing while a frame source exists.
    if (source_) return;
    // This requires a session handed over with at least one PipeWire stream, and only the first
    // stream is received.
    if (!session_ || session_->streams().empty()) throw CapturePlatformError("No screen cast was started");
    SerialQueue* queue = &queue_;
    Output output = screenOutput_;
    // Each tick goes into the video lane with room for one. The sink returns false when no screen
    // output was set or the lane is full, and the repeater counts that tick as dropped.
    repeater_ = std::make_unique<FrameRepeater>(
        configuration_.minimumFrameInterval, [queue, output](const CaptureSample& sample) {
            return output && queue->asyncInLane(kVideoLane, 1, [output, sample] { output(sample); });
        });
    // PipeWire's callback reaches the repeater through this raw pointer. stopCapture stops the
    // source before the repeater, so frames stop arriving first.
    FrameRepeater* repeater = repeater_.get();
    source_ = std::make_unique<PipeWireFrameSource>(
        session_->duplicatePipeWireFd(), session_->streams().front().nodeID,
        [repeater](const CaptureSample& frame) { repeater->offer(frame); });
    // On failure both are dropped, so the early return above does not block a later attempt.
    try {
        source_->start();
    } catch (...) {
        source_.reset();
        repeater_.reset();
        throw;
    }
    // The repeater starts only once PipeWire's stream has started, and nothing is delivered before
    // the first frame arrives.
    repeater_->start();
    // The cursor is attached only when the portal sends cursor metadata, and it is given a reader
    // of the source's pointer together with the cast's global origin.
    if (cursor_ && session_->cursorMode() == kCursorMetadata) {
        PipeWireFrameSource* source = source_.get();
        cursor_->attach([source] { return source->cursorPosition(); }, origin_);
    }
    if (systemAudio_) systemAudio_->start();
    if (microphone_) microphone_->start();
}

void WaylandCaptureStream::stopCapture() {
    // The mutex keeps a stop from the destructor and a stop from another thread from overlapping.
    // Every step checks for null, so a repeated stop does only what is left to do.
    std::lock_guard lock(stopMutex_);
    // The cursor is detached before the source its reader points to is stopped.
    if (cursor_) cursor_->detach();
    if (source_) source_->stop();
    if (repeater_) repeater_->stop();
    if (systemAudio_) systemAudio_->stop();
    if (microphone_) microphone_->stop();
    // Only the audio sources and the session are destroyed. The frame source and repeater stay, so
    // the counters below can still be read after a stop.
    systemAudio_.reset();
    microphone_.reset();
    session_.reset();  // ends the cast
}

// The counters read zero before startCapture. Dropped frames are repeater ticks that the video
// lane refused or that had no output.
long long WaylandCaptureStream::droppedFrames() const { return repeater_ ? repeater_->ticksDropped() : 0; }
long long WaylandCaptureStream::framesReceived() const { return source_ ? source_->framesReceived() : 0; }
long long WaylandCaptureStream::framesDelivered() const {
    return repeater_ ? repeater_->ticksDelivered() : 0;
}
std::optional<ScreenPoint> WaylandCaptureStream::cursorPosition() const {
    return source_ ? source_->cursorPosition() : std::nullopt;
}

}  // namespace lumaquill::wayland
