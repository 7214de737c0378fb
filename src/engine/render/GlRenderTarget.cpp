/*
 * Reads a GL render target's pixels back into caller memory, either as BGRA rows or as three YUV
 * 4:2:0 planes. Every read first checks that the target's context is alive and owned by the
 * calling thread, then binds it through ContextGuard. For YUV, one draw with the yuvPack program
 * turns each 16 x 2 pixel block of the colour texture into one integer texel on each of three
 * attachments: even luma rows, odd luma rows and chroma. readPackedRows reads an attachment back,
 * straight into the plane when its layout allows, else into the target's scratch buffer, and
 * unpackRows scatters scratch rows into the planes.
 */
#include "engine/render/GlRenderTarget.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace lumaquill::render_detail {

namespace {

// Reads the first `rows` rows of a packed YUV attachment (16-byte texels, `texelsAcross` wide)
// into `scratch`, or straight into `dst` (row r at dst + r * rowStep) when the rows line up
// there; returns the rows in scratch, or nullptr once they are in `dst` (or on error, with `ok`).
const std::uint8_t* readPackedRows(GLenum attachment, int texelsAcross, int rows, int rowBytes,
                                   std::uint8_t* dst, std::ptrdiff_t rowStep,
                                   std::vector<std::uint8_t>& scratch, bool& ok) {
    // Selects which of the YUV attachments glReadPixels reads next.
    glReadBuffer(attachment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // A direct read needs rows with no partial texel, a destination step that is a whole number of
    // 16-byte texels and a 4-byte-aligned destination for the unsigned ints. E.g. width 1920 gives
    // 120 texels, exactly 1920 bytes, and a luma step of 3840 divides by 16, so it reads directly;
    // width 1000 does not.
    const bool direct = dst != nullptr && rowBytes == 16 * texelsAcross && rowStep % 16 == 0 &&
                        reinterpret_cast<std::uintptr_t>(dst) % 4 == 0;
    if (direct) {
        // The row length is counted in texels, so GL skips rowStep bytes between rows; with step
        // 3840 that is 240 texels, landing each row two image rows down.
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(rowStep / 16));
        glReadPixels(0, 0, texelsAcross, rows, GL_RGBA_INTEGER, GL_UNSIGNED_INT, dst);
        // Pack state belongs to the whole context, so it is reset for later reads that expect
        // tight rows.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        ok = glGetError() == GL_NO_ERROR;
        return nullptr;
    }
    // The scratch holds tight rows of whole texels and keeps its capacity between reads.
    scratch.resize(static_cast<std::size_t>(texelsAcross) * 16 * static_cast<std::size_t>(rows));
    glReadPixels(0, 0, texelsAcross, rows, GL_RGBA_INTEGER, GL_UNSIGNED_INT, scratch.data());
    ok = glGetError() == GL_NO_ERROR;
    // On error ok is false and nothing is returned; callers test ok before the pointer.
    return ok ? scratch.data() : nullptr;
}

// One plane's rows from packed texels: `bytesPerTexel` bytes at `texelOffset` of each texel.
void unpackRows(const std::uint8_t* packed, int texelsAcross, int rows, int rowBytes, int texelOffset,
                int bytesPerTexel, std::uint8_t* dst, std::ptrdiff_t rowStep) {
    // Bytes in one packed row, which also include the partial texel past rowBytes.
    const std::size_t texelRow = static_cast<std::size_t>(texelsAcross) * 16;
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* src = packed + texelRow * static_cast<std::size_t>(row);
        std::uint8_t* out = dst + rowStep * row;
        // Counts texels whose wanted bytes fit entirely in the plane row; e.g. chroma width 959
        // with 8 bytes per texel gives 119 whole texels.
        const int whole = rowBytes / bytesPerTexel;
        if (bytesPerTexel == 8) {
            // A fixed-size copy per texel compiles to one 8-byte move.
            for (int texel = 0; texel < whole; ++texel) {
                // Chroma texels carry U in bytes 0 to 7 and V in 8 to 15, so each plane takes
                // every other 8 bytes.
                std::memcpy(out + 8 * texel, src + 16 * texel + texelOffset, 8);
            }
        } else {
            // Luma texels are all plane bytes, so a row's whole texels are contiguous and copy at
            // once.
            std::memcpy(out, src + texelOffset, static_cast<std::size_t>(whole * bytesPerTexel));
        }
        // The last partial texel: chroma width 959 leaves 959 - 952 = 7 bytes, taken from texel
        // 119.
        const int tail = rowBytes - whole * bytesPerTexel;
        if (tail > 0) {
            std::memcpy(out + whole * bytesPerTexel, src + 16 * whole + texelOffset,
                        static_cast<std::size_t>(tail));
        }
    }
}

}  // namespace

// True only with a context object, a live EGL context, and the calling thread as its owner.
bool GlRenderTarget::usableHere() const {
    return context && context->context != EGL_NO_CONTEXT && context->owner == std::this_thread::get_id();
}

bool GlRenderTarget::readBGRA(std::uint8_t* dst, int stride) const {
    if (!usableHere()) return false;
    // ContextGuard binds the target's context for the read; if binding fails the read fails.
    ContextGuard guard(core->display, context->context);
    return guard.ok() && readSurfaceBGRA(surface, dst, stride);
}

bool GlRenderTarget::readYUV420P(std::uint8_t* y, int yStride, std::uint8_t* u, int uStride, std::uint8_t* v,
                                 int vStride) const {
    if (!usableHere()) return false;
    ContextGuard guard(core->display, context->context);
    // The YUV attachments are made on the first YUV read and kept on the surface.
    if (!guard.ok() || !surface.ensureYuvTargets()) return false;
    const int width = surface.width;
    const int height = surface.height;
    // Chroma rounds up, so odd sizes keep their last column and row: width 1919 gives 960.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    // Null planes or strides shorter than a row fail the read before anything is drawn.
    if (y == nullptr || u == nullptr || v == nullptr || yStride < width || uStride < chromaWidth ||
        vStride < chromaWidth) {
        return false;
    }
    // One texel covers 16 pixels across, rounding up (1919 gives 120), and two image rows down, so
    // the rows of blocks equal the chroma rows.
    const int blocksAcross = (width + 15) / 16;
    const int blocksDown = chromaHeight;

    // One pass: every fragment converts a 16 x 2 block into both luma rows and its chroma.
    glDisable(GL_SCISSOR_TEST);
    // With blending and scissoring off, the packed values land unchanged over the whole block
    // grid.
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, surface.color.get());
    glBindFramebuffer(GL_FRAMEBUFFER, surface.yuvFramebuffer.get());
    // The viewport is the block grid, not the image size.
    glViewport(0, 0, blocksAcross, blocksDown);
    glUseProgram(core->yuvPack);
    // One triangle of three vertices covers the viewport.
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // The target's own scratch, reused across reads to avoid a new allocation per frame.
    std::vector<std::uint8_t>& scratch = readScratch;
    bool ok = true;
    // Each luma attachment holds every other image row, so its rows go two stride steps apart.
    const std::ptrdiff_t lumaStep = 2 * static_cast<std::ptrdiff_t>(yStride);
    const struct {
        GLenum attachment;
        int rows;
        std::uint8_t* dst;
    } lumaRows[] = {{GL_COLOR_ATTACHMENT0, (height + 1) / 2, y},
                    {GL_COLOR_ATTACHMENT1, height / 2, y + yStride}};
    for (const auto& part : lumaRows) {
        // An image one row high has no odd rows, so that read is skipped.
        if (part.rows == 0) continue;
        const std::uint8_t* packed =
            readPackedRows(part.attachment, blocksAcross, part.rows, width, part.dst, lumaStep, scratch, ok);
        if (!ok) return false;
        // A pointer comes back only when the rows went to scratch; a direct read already filled
        // the plane.
        if (packed) unpackRows(packed, blocksAcross, part.rows, width, 0, 16, part.dst, lumaStep);
    }
    const std::uint8_t* packed =
        readPackedRows(GL_COLOR_ATTACHMENT2, blocksAcross, blocksDown, chromaWidth, nullptr, 0, scratch, ok);
    if (!ok || packed == nullptr) return false;
    // U takes bytes 0 to 7 of each texel and V bytes 8 to 15, each into its own stride.
    unpackRows(packed, blocksAcross, blocksDown, chromaWidth, 0, 8, u, uStride);
    unpackRows(packed, blocksAcross, blocksDown, chromaWidth, 8, 8, v, vStride);
    return true;
}

}  // namespace lumaquill::render_detail
