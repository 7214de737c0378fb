#pragma once

#include <vector>

#include "engine/camera/CameraTimeline.h"
#include "engine/media/ExportFormat.h"
#include "engine/model/AspectPreset.h"
#include "engine/model/Json.h"

namespace lumaquill {

// How big the exported picture is: the aspect preset's standard size, its 4K UHD size, or a
// width of the user's with the preset's aspect.
enum class ExportSizeChoice { preset, uhd4K, width };

// What "Export As…" writes: the format, frame rate, quality and size the user chose, kept with
// the project. The default is the studio's own MP4 (H.264, 60 fps, high, the preset's size).
struct ExportChoice {
    // The widths a user may type (even: the pictures are 4:2:0).
    static constexpr int minWidth = 128;
    static constexpr int maxWidth = 3840;

    ExportFormat format = ExportFormat::mp4;
    int fps = CameraTimeline::studioFps;
    ExportQuality quality = ExportQuality::high;
    ExportSizeChoice size = ExportSizeChoice::preset;
    int width = kAnimatedImageWidth;  // used when `size` is width

    friend bool operator==(const ExportChoice&, const ExportChoice&) = default;
};

// The choice a format starts from: videos at the studio's rate and the preset's size, animated
// images at kAnimatedImageFps and kAnimatedImageWidth; the quality is high.
ExportChoice defaultExportChoice(ExportFormat format);

// The choice moved to another format, keeping the quality. Moving between a video and an animated
// image starts from the new kind's default rate and size; otherwise they are kept.
ExportChoice withFormat(const ExportChoice& choice, ExportFormat format);

// The frame rates offered for a format: 24, 30 and 60 for videos; for animated images 15, 24, 30
// and kMaxAnimatedImageFps (their cap).
std::vector<int> offeredFrameRates(ExportFormat format);

// What the export runs with: the encoding, the frame rate written (exportFrameRate: animated images
// capped) and the picture's size for the preset.
VideoEncoding exportEncoding(const ExportChoice& choice);
int exportFrameRate(const ExportChoice& choice);
PixelSize exportPixelSize(const ExportChoice& choice, AspectPreset preset);

// The rough size in bytes of an export of `seconds` (estimatedBytesPerSecond at the choice's
// size and rate).
double estimatedExportBytes(const ExportChoice& choice, AspectPreset preset, double seconds);

// JSON: {"format": "webm", "fps": 30, "quality": "medium", "size": "preset" | "4k" | "width",
// "width": 960}. Reading throws DecodingError for unknown names, a rate not in
// kExportFrameRates, or a width that is odd or outside minWidth..maxWidth.
void to_json(Json& out, const ExportChoice& choice);
void from_json(const Json& in, ExportChoice& choice);

}  // namespace lumaquill
