#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumaquill::pulse {

// Records one PulseAudio source (PipeWire's pulse server works the same) as interleaved 32-bit
// float frames at a fixed rate and channel count; the server converts and remixes.
//
// The client never starts a server. Chunks are handed to the callback on the client's own thread,
// each with the monotonic time (seconds) at which its first frame was captured.
class PulseAudioSource {
public:
    using Chunk = std::function<void(double time, std::shared_ptr<const std::vector<float>> frames)>;

    // "@DEFAULT_MONITOR@" (what the default sink plays) and "@DEFAULT_SOURCE@" (the microphone).
    static constexpr const char* kSystemAudio = "@DEFAULT_MONITOR@";
    static constexpr const char* kMicrophone = "@DEFAULT_SOURCE@";

    // Connects and opens the source, paused. Throws CapturePlatformError with the server's text
    // when there is no server or the source cannot be opened (within about two seconds).
    PulseAudioSource(const std::string& device, int sampleRate, int channels, Chunk chunk);
    ~PulseAudioSource();  // stops; no callback runs after it returns
    PulseAudioSource(const PulseAudioSource&) = delete;
    PulseAudioSource& operator=(const PulseAudioSource&) = delete;

    void start();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumaquill::pulse
