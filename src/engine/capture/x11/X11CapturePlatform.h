#pragma once

#include "engine/capture/CaptureStream.h"

namespace lumaquill::x11 {

// The screen-capture service on X11: the desktop's displays and windows (X11Desktop) and streams
// that read them (X11CaptureStream).
class X11CapturePlatform : public CapturePlatform {
public:
    ShareableContent shareableContent() override;
    std::unique_ptr<CaptureStream> makeStream(const CaptureFilter& filter,
                                              const StreamConfiguration& configuration,
                                              SerialQueue& queue) override;
};

}  // namespace lumaquill::x11
