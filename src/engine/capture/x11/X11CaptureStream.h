#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/capture/CaptureStream.h"
#include "engine/capture/pulse/PulseAudioSource.h"

namespace lumaquill::x11 {

// A capture stream on X11: frames are read with MIT-SHM at the configured interval on a thread of
// the stream's own. A display is read from the root window. A window is read from its own pixmap
// while a compositing manager runs (so windows covering it stay out), else from its place on the
// root window; it is followed where it moves and, once it is gone, its last place is read on; system audio
// and the microphone come from PulseAudio. Samples go to the outputs on the given queue; a frame that finds
// the previous one still waiting there is not read at all (counted in droppedFrames()). The cursor is never
// in the frames.
class X11CaptureStream : public CaptureStream {
public:
    // Throws CapturePlatformError when the display cannot be opened.
    X11CaptureStream(const CaptureFilter& filter, const StreamConfiguration& configuration,
                     SerialQueue& queue);
    ~X11CaptureStream() override;

    void addStreamOutput(SampleType type, Output output) override;
    void startCapture() override;
    void stopCapture() override;

    long long deliveredFrames() const { return delivered_; }
    long long droppedFrames() const override { return dropped_; }

private:
    void grabLoop();

    CaptureFilter filter_;
    StreamConfiguration configuration_;
    SerialQueue& queue_;
    Output screenOutput_;
    std::unique_ptr<pulse::PulseAudioSource> systemAudio_;
    std::unique_ptr<pulse::PulseAudioSource> microphone_;
    std::thread grabber_;
    std::mutex stopMutex_;
    std::atomic<bool> stopping_{false};
    std::atomic<long long> delivered_{0};
    std::atomic<long long> dropped_{0};
};

}  // namespace lumaquill::x11
