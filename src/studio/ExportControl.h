#pragma once

#include <atomic>
#include <functional>

#include "engine/media/Mp4Export.h"

namespace lumaquill {

// Shared between the studio (main thread) and one running video export (its worker thread): the
// cancel request and the progress report.
struct ExportControl {
    // Set on the main thread; the export stops at its next frame or step with
    // ExportCancelledError.
    std::atomic<bool> cancel{false};
    // Called on the export's thread with the part done so far, 0 ... 1, never decreasing.
    std::function<void(double fraction)> progress;

    void report(double fraction) const {
        if (progress) progress(fraction);
    }
    void throwIfCancelled() const {
        if (cancel.load()) throw ExportCancelledError();
    }
};

}  // namespace lumaquill
