/*
 * Reports the X11 desktop's displays and windows from a temporary X11Desktop on each query, and
 * builds one X11CaptureStream per filter that queues onto the caller's queue.
 */
#include "engine/capture/x11/X11CapturePlatform.h"

#include "engine/capture/x11/X11CaptureStream.h"
#include "engine/capture/x11/X11Desktop.h"

namespace lumaquill::x11 {

ShareableContent X11CapturePlatform::shareableContent() { return X11Desktop().shareableContent(); }

std::unique_ptr<CaptureStream> X11CapturePlatform::makeStream(const CaptureFilter& filter,
                                                              const StreamConfiguration& configuration,
                                                              SerialQueue& queue) {
    return std::make_unique<X11CaptureStream>(filter, configuration, queue);
}

}  // namespace lumaquill::x11
