/*
 * Turns sparse frames into a steady stream. A thread started by start() wakes once per interval
 * and passes a copy of the newest offered frame, restamped with the current monotonic time, to
 * deliver, counting accepted and refused ticks. offer only replaces the held frame under the
 * mutex. stop sets the flag and notifies the condition, so the wait ends early instead of at the
 * next tick.
 */
#include "engine/capture/wayland/FrameRepeater.h"

#include <chrono>

#include "engine/capture/x11/XInputMonitor.h"

namespace lumaquill::wayland {

// An interval of zero or less falls back to 1/60 s.
FrameRepeater::FrameRepeater(double intervalSeconds, Deliver deliver)
    : interval_(intervalSeconds > 0 ? intervalSeconds : 1.0 / 60), deliver_(std::move(deliver)) {}

FrameRepeater::~FrameRepeater() { stop(); }

void FrameRepeater::offer(const CaptureSample& frame) {
    std::lock_guard lock(mutex_);
    latest_ = frame;
}

void FrameRepeater::start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void FrameRepeater::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The join is skipped when stop runs on the repeater's own thread, as from inside deliver,
    // where joining would deadlock.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void FrameRepeater::run() {
    using Clock = std::chrono::steady_clock;
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval_));
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        next += step;
        const auto now = Clock::now();
        if (next < now) next = now;  // running late: no burst to catch up, the writer fills the gap
        // The wait returns true only when stopping_ was set, otherwise it wakes at the tick.
        if (wake_.wait_until(lock, next, [this] { return stopping_; })) break;
        if (!latest_.pixels) continue;
        CaptureSample sample = latest_;
        // The lock is released during delivery, so offer is never blocked by a slow writer.
        lock.unlock();
        sample.time = x11::monotonicSeconds();
        if (deliver_(sample))
            ++delivered_;
        else
            ++dropped_;
        lock.lock();
    }
}

}  // namespace lumaquill::wayland
