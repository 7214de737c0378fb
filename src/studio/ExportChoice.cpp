/*
 * Derives what an export runs with from the user's ExportChoice, and reads and writes that choice
 * as JSON. Format changes go through withFormat, which resets rate and size when crossing between
 * video and animated image. The encoding, frame rate, pixel size and byte estimate are each
 * computed from the choice on demand. Reading checks every member and throws DecodingError at the
 * first bad one.
 */
#include "studio/ExportChoice.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/model/DecodingError.h"
#include "engine/model/JsonFields.h"

namespace lumaquill {

namespace jf = jsonfields;

namespace {

// Indexed by ExportSizeChoice's value, so the order must match the enum: preset, uhd4K, width.
constexpr std::array<std::string_view, 3> kSizeNames{"preset", "4k", "width"};

// The enumerator whose index holds the name, e.g. "4k" gives uhd4K; an unknown name gives nothing.
std::optional<ExportSizeChoice> parseSizeChoice(std::string_view text) {
    for (std::size_t i = 0; i < kSizeNames.size(); ++i)
        if (kSizeNames[i] == text) return static_cast<ExportSizeChoice>(i);
    return std::nullopt;
}

}  // namespace

ExportChoice defaultExportChoice(ExportFormat format) {
    ExportChoice choice;
    choice.format = format;
    // Videos keep the struct's defaults; animated images switch to their own rate and a
    // width-based size.
    if (isAnimatedImageFormat(format)) {
        choice.fps = kAnimatedImageFps;
        choice.size = ExportSizeChoice::width;
        choice.width = kAnimatedImageWidth;
    }
    return choice;
}

ExportChoice withFormat(const ExportChoice& choice, ExportFormat format) {
    // E.g. mp4 to gif resets fps and size to the animated defaults but keeps quality; mp4 to webm
    // changes only the format.
    if (isAnimatedImageFormat(format) != isAnimatedImageFormat(choice.format)) {
        ExportChoice moved = defaultExportChoice(format);
        moved.quality = choice.quality;
        return moved;
    }
    ExportChoice moved = choice;
    moved.format = format;
    return moved;
}

std::vector<int> offeredFrameRates(ExportFormat format) {
    // The first entry is the animated default rate and the last the animated cap.
    if (isAnimatedImageFormat(format)) return {kAnimatedImageFps, 24, 30, kMaxAnimatedImageFps};
    return {24, 30, 60};
}

VideoEncoding exportEncoding(const ExportChoice& choice) {
    return VideoEncoding{choice.format, choice.quality};
}

int exportFrameRate(const ExportChoice& choice) {
    // The studio rate goes along so the three-argument overload can decide the written rate,
    // capping animated images.
    return exportFrameRate(choice.format, choice.fps, CameraTimeline::studioFps);
}

PixelSize exportPixelSize(const ExportChoice& choice, AspectPreset preset) {
    switch (choice.size) {
        case ExportSizeChoice::preset:
            return exportSize(preset, false);
        case ExportSizeChoice::uhd4K:
            return exportSize(preset, true);
        case ExportSizeChoice::width:
            // The preset's standard size scaled to the chosen width, keeping the preset's aspect.
            return sizeAtWidth(exportSize(preset, false), choice.width);
    }
    // Reached only for a size value outside the enum; falls back to the preset's standard size.
    return exportSize(preset, false);
}

double estimatedExportBytes(const ExportChoice& choice, AspectPreset preset, double seconds) {
    const PixelSize size = exportPixelSize(choice, preset);
    // A negative duration counts as zero.
    return estimatedBytesPerSecond(exportEncoding(choice), size.width, size.height, exportFrameRate(choice)) *
           std::max(seconds, 0.0);
}

void to_json(Json& out, const ExportChoice& choice) {
    out = Json{{"format", std::string(exportFormatName(choice.format))},
               {"fps", choice.fps},
               {"quality", std::string(exportQualityName(choice.quality))},
               {"size", std::string(kSizeNames[static_cast<std::size_t>(choice.size)])},
               {"width", choice.width}};
}

void from_json(const Json& in, ExportChoice& choice) {
    jf::requireObject(in, "the export choice");
    choice.format = jf::enumeration(
        in, "format", [](std::string_view text) { return parseExportFormat(text); },
        "mp4, hevc, webm, av1, gif, webp");
    const std::int64_t fps = jf::integer(in, "fps");
    // The second test rejects values that change when narrowed to int: e.g. 4294967326 narrows to
    // 30 and would otherwise pass.
    if (!isExportFrameRate(static_cast<int>(fps)) || fps != static_cast<int>(fps))
        throw DecodingError("member \"fps\" is not a frame rate the export offers (" + std::to_string(fps) +
                            ")");
    choice.fps = static_cast<int>(fps);
    choice.quality = jf::enumeration(
        in, "quality", [](std::string_view text) { return parseExportQuality(text); }, "high, medium, small");
    choice.size = jf::enumeration(in, "size", parseSizeChoice, "preset, 4k, width");
    const std::int64_t width = jf::integer(in, "width");
    // Widths must be even and within 128 to 3840; e.g. 961 fails for being odd, 3842 for being too
    // large.
    if (width < ExportChoice::minWidth || width > ExportChoice::maxWidth || width % 2 != 0) {
        throw DecodingError("member \"width\" must be an even number of pixels from " +
                            std::to_string(ExportChoice::minWidth) + " to " +
                            std::to_string(ExportChoice::maxWidth) + " (" + std::to_string(width) + ")");
    }
    // The range check above keeps the narrowing exact.
    choice.width = static_cast<int>(width);
}

}  // namespace lumaquill
