#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/capture/CaptureGeometry.h"
#include "engine/capture/CaptureTargetInfo.h"
#include "engine/capture/SerialQueue.h"
#include "engine/capture/ShareableContent.h"

namespace lumaquill {

enum class SampleType { screen = 0, systemAudio = 1, microphone = 2 };

// One time-stamped capture sample. Times are absolute monotonic seconds of the moment the content
// was taken (for audio: of its first sample frame).
struct CaptureSample {
    SampleType type = SampleType::screen;
    double time = 0;
    // Screen: one frame, 32-bit BGRA rows of `stride` bytes.
    int width = 0;
    int height = 0;
    int stride = 0;
    // Audio: interleaved 32-bit float sample frames.
    int channels = 0;
    int sampleRate = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;
    std::shared_ptr<const std::vector<float>> audio;

    bool dataReady() const { return type == SampleType::screen ? bool(pixels) : bool(audio); }
    int frameCount() const { return audio && channels > 0 ? int(audio->size()) / channels : 0; }
};

// What a stream captures: one display's rectangle of the screen or one window.
struct CaptureFilter {
    ScreenRect rect;             // global coordinates of the captured area
    std::uint32_t windowID = 0;  // 0 for a display
};

struct StreamConfiguration {
    int width = 0;  // frame size the samples are written at
    int height = 0;
    double minimumFrameInterval = 1.0 / 60;
    bool showsCursor = false;
    bool capturesAudio = true;
    bool capturesMicrophone = true;
    int sampleRate = 48000;
    int channelCount = 2;
};

// A running capture: samples are handed to the output on the queue given at creation. A screen
// sample that finds the queue still holding the previous one is dropped.
class CaptureStream {
public:
    using Output = std::function<void(const CaptureSample&)>;
    virtual ~CaptureStream() = default;

    // Registers the output for one sample type. Throws CapturePlatformError when the type cannot
    // be delivered (an audio source that cannot be opened).
    virtual void addStreamOutput(SampleType type, Output output) = 0;
    // Starts delivering; throws CapturePlatformError when capture cannot start.
    virtual void startCapture() = 0;
    // Stops delivering and waits until no delivery is in progress. Never fails.
    virtual void stopCapture() = 0;
    // Frames not delivered because the previous one was still waiting to be written.
    virtual long long droppedFrames() const { return 0; }
};

// The screen-capture service: what can be captured, and streams over it.
class CapturePlatform {
public:
    virtual ~CapturePlatform() = default;
    // Throws CapturePlatformError when the window system cannot be asked.
    virtual ShareableContent shareableContent() = 0;
    // The targets a user can choose: by default the on-screen part of shareableContent() as
    // captureTargets() lists it. Throws CapturePlatformError (or the platform's own error).
    virtual std::vector<CaptureTargetInfo> listTargets();
    // The content a recording of `target` draws from, the chosen source first. Platforms that
    // ask the user (the desktop's screen-sharing prompt) do it here and throw RecorderError when
    // the user declines; by default shareableContent().
    virtual ShareableContent contentForRecording(const std::optional<CaptureTargetInfo>& target);
    // Whether streams deliver frames only when the screen changes (the writer then keeps a
    // constant frame rate by repeating frames); by default frames come at the configured rate.
    virtual bool deliversFramesOnChangeOnly() const { return false; }
    virtual std::unique_ptr<CaptureStream> makeStream(const CaptureFilter& filter,
                                                      const StreamConfiguration& configuration,
                                                      SerialQueue& queue) = 0;
};

}  // namespace lumaquill
