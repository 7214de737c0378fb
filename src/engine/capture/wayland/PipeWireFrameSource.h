#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/capture/CaptureStream.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;

namespace lumaquill::wayland {

// Receives the frames of one PipeWire video node (a screen-cast stream of the portal) over a
// PipeWire remote, in shared-memory buffers, and hands each new frame on as a 32-bit BGRA screen
// sample (rows of width × 4 bytes) stamped with its arrival time (absolute monotonic seconds).
// Accepted formats: BGRx/BGRA (copied), RGBx/RGBA, xRGB/ARGB and xBGR/ABGR (reordered).
//
// Threads: PipeWire runs its own loop thread; `sink` is called there, one frame at a time. The
// frame's pixels come from a small pool; a frame that finds every pooled buffer still held
// downstream is not copied (counted in framesSkipped()). start() and stop() from one other thread.
class PipeWireFrameSource {
public:
    using Sink = std::function<void(const CaptureSample&)>;

    // Takes ownership of `pipewireFd` (the portal's remote). Nothing runs until start().
    PipeWireFrameSource(int pipewireFd, std::uint32_t nodeID, Sink sink);
    ~PipeWireFrameSource();  // stops
    PipeWireFrameSource(const PipeWireFrameSource&) = delete;
    PipeWireFrameSource& operator=(const PipeWireFrameSource&) = delete;

    // Connects to the node and waits until it streams or fails. Throws CapturePlatformError with
    // PipeWire's text when the remote, the node or the format negotiation fails, or when nothing
    // streams within `timeoutSeconds`.
    void start(double timeoutSeconds = 10);
    // Disconnects and waits for the loop thread to end. Idempotent; never fails.
    void stop();

    long long framesReceived() const { return received_; }
    long long framesSkipped() const { return skipped_; }
    // The pointer's position in the frame from the cursor metadata, when the portal sends it.
    std::optional<ScreenPoint> cursorPosition() const;

    struct State;  // shared with the loop thread's callbacks

private:
    int fd_ = -1;
    std::uint32_t nodeID_ = 0;
    std::unique_ptr<State> state_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    std::atomic<long long> received_{0};
    std::atomic<long long> skipped_{0};
};

// Copies one frame of a PipeWire video format into BGRA rows of width × 4 bytes, opaque. False
// for a format it does not know. `format` is an spa_video_format value.
bool convertToBgra(std::uint32_t format, const std::uint8_t* source, int sourceStride, int width, int height,
                   std::uint8_t* target);

}  // namespace lumaquill::wayland
