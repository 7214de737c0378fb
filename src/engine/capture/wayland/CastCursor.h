#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "engine/capture/CaptureGeometry.h"

namespace lumaquill::wayland {

// The pointer's position as the running screen cast reports it in its cursor metadata, shared by
// the cast's stream (which sets where to read it while it runs) and the tracker (which asks).
// Portals that embed the cursor instead (wlroots) never report one. Thread-safe.
class CastCursor {
public:
    // Where the stream reads the position (in the cast's pixels), and the cast's global origin.
    void attach(std::function<std::optional<ScreenPoint>()> read, ScreenPoint origin) {
        std::lock_guard lock(mutex_);
        read_ = std::move(read);
        origin_ = origin;
    }
    // The stream stops: nothing to read any more. Returns once no read is in progress.
    void detach() {
        std::lock_guard lock(mutex_);
        read_ = nullptr;
    }
    // The pointer's global position, when the running cast knows it.
    std::optional<ScreenPoint> position() {
        std::lock_guard lock(mutex_);
        if (!read_) return std::nullopt;
        const std::optional<ScreenPoint> inCast = read_();
        if (!inCast) return std::nullopt;
        return ScreenPoint{origin_.x + inCast->x, origin_.y + inCast->y};
    }

private:
    std::mutex mutex_;
    std::function<std::optional<ScreenPoint>()> read_;
    ScreenPoint origin_;
};

}  // namespace lumaquill::wayland
