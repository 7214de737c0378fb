#include "engine/media/DecodedVideoFrame.h"

#include <utility>

namespace lumaquill {

DecodedVideoFrame::DecodedVideoFrame(FramePtr frame, double presentationTime, FramePixelFormat format)
    : frame_(std::move(frame)), presentationTime_(presentationTime), format_(format) {}

}  // namespace lumaquill
