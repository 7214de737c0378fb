#pragma once

#include "engine/media/FFmpegHandles.h"

namespace lumaquill {

// The clockwise turn, in degrees (0, 90, 180 or 270), that makes a stream's stored pictures
// upright: its display matrix read to the nearest quarter turn (the matrix states the
// counter-clockwise rotation a player applies). 0 without a display matrix.
int uprightRotation(const AVStream& stream);

// A copy of a decoded picture turned clockwise by 90, 180 or 270 degrees (any other value gives an
// unturned copy), in its own buffers. Takes one-plane BGRA and three-plane YUV 4:2:0 frames; the
// time, colour tags and other properties are kept. A YUV frame without a colour matrix tag is
// tagged with the matrix its unturned size implies (SD sizes BT.601, all else BT.709), so turning
// a picture never changes its colours. Throws MediaError on allocation failure and
// std::invalid_argument for any other pixel format.
FramePtr rotatedFrame(const AVFrame& frame, int clockwiseDegrees);

}  // namespace lumaquill
