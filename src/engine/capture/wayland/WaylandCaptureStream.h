#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/capture/CaptureStream.h"
#include "engine/capture/pulse/PulseAudioSource.h"
#include "engine/capture/wayland/CastCursor.h"
#include "engine/capture/wayland/FrameRepeater.h"
#include "engine/capture/wayland/PipeWireFrameSource.h"
#include "engine/capture/wayland/PortalScreenCast.h"

namespace lumaquill::wayland {

// A capture stream on Wayland: the frames of a started portal screen cast, received from PipeWire
// when the screen changes and handed to the screen output once per frame interval (the newest
// frame again while nothing changed; see FrameRepeater). System audio and the microphone come from
// PulseAudio (PipeWire's PulseAudio service on such desktops), as on X11. The stream owns the
// portal session: the cast ends when the stream is destroyed.
//
// Nothing is delivered before PipeWire's first frame. On wlroots that comes with the first change
// of the screen after the cast started (its portal copies the output on damage): a screen that
// never changes gives no frame at all.
//
// Threads: frames arrive on PipeWire's thread, are repeated on the repeater's thread and queued on
// the sample queue (lane of one waiting frame: a tick that finds it full is dropped and counted).
class WaylandCaptureStream : public CaptureStream {
public:
    // `cursor` (may be null) is told where to read the cast's pointer while the stream runs;
    // `origin` is the cast's global position.
    WaylandCaptureStream(std::unique_ptr<PortalSession> session, const StreamConfiguration& configuration,
                         SerialQueue& queue, std::shared_ptr<CastCursor> cursor = {},
                         ScreenPoint origin = {});
    ~WaylandCaptureStream() override;

    void addStreamOutput(SampleType type, Output output) override;
    // Throws CapturePlatformError with PipeWire's text when the cast's stream cannot be received.
    void startCapture() override;
    void stopCapture() override;
    long long droppedFrames() const override;

    // Distinct frames that came from PipeWire (screen changes), and ticks handed to the output.
    long long framesReceived() const;
    long long framesDelivered() const;
    std::optional<ScreenPoint> cursorPosition() const;

private:
    std::unique_ptr<PortalSession> session_;
    StreamConfiguration configuration_;
    SerialQueue& queue_;
    Output screenOutput_;
    std::unique_ptr<FrameRepeater> repeater_;
    std::unique_ptr<PipeWireFrameSource> source_;
    std::unique_ptr<pulse::PulseAudioSource> systemAudio_;
    std::unique_ptr<pulse::PulseAudioSource> microphone_;
    std::shared_ptr<CastCursor> cursor_;
    ScreenPoint origin_;
    std::mutex stopMutex_;
};

}  // namespace lumaquill::wayland
