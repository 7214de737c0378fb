/*
 * Blends a premultiplied ARGB picture into the Y, U and V planes of a 4:2:0 frame in place,
 * clipped to the frame. Luma is blended per pixel and chroma per 2x2 block. Both go through one
 * lookup that treats samples outside the clipped area as transparent.
 */
#include "engine/media/FrameOverlay.h"

#include <algorithm>
#include <cmath>

namespace lumaquill {

namespace {

// BT.709 luma weights; limited range puts Y in 16..235 and the colour differences in 16..240.
constexpr double kR = 0.2126, kG = 0.7152, kB = 0.0722;
// Maps a 0..255 luma onto the limited range's 219 steps, so an opaque white pixel gives 16 + 219 =
// 235.
constexpr double kLumaScale = 219.0 / 255.0;

std::uint8_t clampByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

void blendOverlay(const FrameOverlay& overlay, int width, int height, std::uint8_t* y, int yStride,
                  std::uint8_t* u, int uStride, std::uint8_t* v, int vStride) {
    if (overlay.image.isNull()) return;
    // The formulas below expect colour already multiplied by alpha, so other formats are converted
    // first.
    const QImage image = overlay.image.format() == QImage::Format_ARGB32_Premultiplied
                             ? overlay.image
                             : overlay.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int left = std::max(overlay.x, 0);
    const int top = std::max(overlay.y, 0);
    // Clipping example: x = -10 with a 30-pixel-wide image in a 100-wide frame gives columns
    // 0..19.
    const int right = std::min(overlay.x + image.width(), width);
    const int bottom = std::min(overlay.y + image.height(), height);
    if (left >= right || top >= bottom) return;

    // The overlay's pixel at frame position (fx, fy); transparent outside it.
    const auto pixel = [&](int fx, int fy) -> QRgb {
        if (fx < left || fx >= right || fy < top || fy >= bottom) return 0;
        return reinterpret_cast<const QRgb*>(image.constScanLine(fy - overlay.y))[fx - overlay.x];
    };

    for (int fy = top; fy < bottom; ++fy) {
        std::uint8_t* row = y + static_cast<std::ptrdiff_t>(fy) * yStride;
        for (int fx = left; fx < right; ++fx) {
            const QRgb p = pixel(fx, fy);
            const int alpha = qAlpha(p);
            if (alpha == 0) continue;
            const double a = alpha / 255.0;
            const double luma = kR * qRed(p) + kG * qGreen(p) + kB * qBlue(p);  // premultiplied
            row[fx] = clampByte(row[fx] * (1 - a) + 16 * a + kLumaScale * luma);
        }
    }

    // Chroma: the mean of each 2x2 block's premultiplied colour and coverage.
    for (int cy = top / 2; cy <= (bottom - 1) / 2; ++cy) {
        std::uint8_t* uRow = u + static_cast<std::ptrdiff_t>(cy) * uStride;
        std::uint8_t* vRow = v + static_cast<std::ptrdiff_t>(cy) * vStride;
        // Covers every chroma column that touches the clipped area. With left = 3 the first block
        // is cx = 1, whose column 2 lies outside and adds no coverage.
        for (int cx = left / 2; cx <= (right - 1) / 2; ++cx) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int k = 0; k < 4; ++k) {
                const QRgb p = pixel(2 * cx + (k & 1), 2 * cy + (k >> 1));
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
                a += qAlpha(p);
            }
            if (a == 0) continue;
            r /= 4 * 255.0, g /= 4 * 255.0, b /= 4 * 255.0, a /= 4 * 255.0;
            const double luma = kR * r + kG * g + kB * b;
            // The divisors are 2(1 - kB) and 2(1 - kR), which keep cb and cr within -0.5..0.5 at
            // full coverage.
            const double cb = (b - luma) / 1.8556;  // premultiplied: scales with the coverage
            const double cr = (r - luma) / 1.5748;
            // 224 spans the chroma range 16..240 around 128: an opaque pure-blue block gives cb =
            // 0.5, so 128 + 112 = 240.
            uRow[cx] = clampByte(uRow[cx] * (1 - a) + 128 * a + 224 * cb);
            vRow[cx] = clampByte(vRow[cx] * (1 - a) + 128 * a + 224 * cr);
        }
    }
}

}  // namespace lumaquill
