#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/capture/CaptureStream.h"

namespace lumaquill::wayland {

// Turns frames that arrive only when the screen changes into a steady sequence: a thread of its
// own hands the newest frame to `deliver` once per interval, stamped with the time of that tick
// (absolute monotonic seconds), the same pixels again while nothing new came. The movie writer
// places frames on its frame-rate grid, so a still screen still fills every frame of the movie.
//
// Threads: offer() from any thread (PipeWire's); deliver runs on the repeater's thread. Before
// the first offer nothing is delivered.
class FrameRepeater {
public:
    // Returns false when the frame could not be taken (the writer is still busy): counted as dropped.
    using Deliver = std::function<bool(const CaptureSample&)>;

    FrameRepeater(double intervalSeconds, Deliver deliver);
    ~FrameRepeater();  // stops
    FrameRepeater(const FrameRepeater&) = delete;
    FrameRepeater& operator=(const FrameRepeater&) = delete;

    // The newest frame (a screen sample); replaces the one held.
    void offer(const CaptureSample& frame);
    void start();
    // Stops ticking and waits for a delivery in progress. Idempotent.
    void stop();

    long long ticksDelivered() const { return delivered_; }
    long long ticksDropped() const { return dropped_; }

private:
    void run();

    double interval_;
    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    CaptureSample latest_;
    bool stopping_ = false;
    std::thread thread_;
    std::atomic<long long> delivered_{0};
    std::atomic<long long> dropped_{0};
};

}  // namespace lumaquill::wayland
