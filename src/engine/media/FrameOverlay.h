#pragma once

#include <QImage>
#include <cstdint>

namespace lumaquill {

// A picture laid over an exported frame after it is composited (a burned-in caption): `image` is
// premultiplied ARGB (any format is converted when blended), its top-left corner at (`x`, `y`) in
// the frame's pixels. Parts outside the frame are left out.
struct FrameOverlay {
    QImage image;
    int x = 0;
    int y = 0;
};

// Blends the overlay over a planar YUV 4:2:0 frame (BT.709, limited range, as the export writes
// it: Y width x height, U and V ceil(width/2) x ceil(height/2)), "source over" in the frame's own
// YUV values: each luma sample takes its pixel's colour, each chroma sample its 2x2 block's mean.
void blendOverlay(const FrameOverlay& overlay, int width, int height, std::uint8_t* y, int yStride,
                  std::uint8_t* u, int uStride, std::uint8_t* v, int vStride);

}  // namespace lumaquill
