/*
 * Shades the held frame into the caller's rows as B, G, R, A or YUV 4:2:0 planes, returning false
 * and writing nothing off the owning thread, with no frame, or with null or too-short rows.
 */
#include "engine/render/CpuRenderTarget.h"

namespace lumaquill::render_detail {

bool CpuRenderTarget::readBGRA(std::uint8_t* dst, int stride) const {
    if (!usableHere() || !frame || dst == nullptr || stride < 4 * width()) return false;
    frame->renderBGRA(*pool, dst, stride);
    return true;
}

bool CpuRenderTarget::readYUV420P(std::uint8_t* y, int yStride, std::uint8_t* u, int uStride, std::uint8_t* v,
                                  int vStride) const {
    // Half the width rounded up: 5 pixels need 3 chroma bytes per row.
    const int chromaWidth = (width() + 1) / 2;
    if (!usableHere() || !frame || y == nullptr || u == nullptr || v == nullptr || yStride < width() ||
        uStride < chromaWidth || vStride < chromaWidth) {
        return false;
    }
    frame->renderYUV420P(*pool, y, yStride, u, uStride, v, vStride, &memory);
    return true;
}

}  // namespace lumaquill::render_detail
