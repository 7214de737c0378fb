/*
 * Maps each export format to its name, file extension and FFmpeg muxer through one table, parses
 * names back, and chooses encoder settings and a size estimate for each format at each quality.
 * Quality is turned into an index 0 to 2 into three-entry arrays, so the enum's order high,
 * medium, small must match kQualityNames and every per-quality array here.
 */
#include "engine/media/ExportFormat.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace lumaquill {

namespace {

struct FormatRow {
    ExportFormat format;
    std::string_view name;
    std::string_view extension;
    const char* container;
};

// Every ExportFormat value needs a row: row() dereferences the search result without checking for
// the end.
constexpr std::array kFormats{
    FormatRow{ExportFormat::mp4, "mp4", ".mp4", "mp4"},
    FormatRow{ExportFormat::hevc, "hevc", ".mp4", "mp4"},
    FormatRow{ExportFormat::webm, "webm", ".webm", "webm"},
    FormatRow{ExportFormat::av1, "av1", ".mp4", "mp4"},
    FormatRow{ExportFormat::gif, "gif", ".gif", "gif"},
    FormatRow{ExportFormat::webp, "webp", ".webp", "webp"},
};

const FormatRow& row(ExportFormat format) {
    return *std::find_if(kFormats.begin(), kFormats.end(),
                         [&](const FormatRow& r) { return r.format == format; });
}

// Indexed by the ExportQuality value, so these names must follow the enum's order.
constexpr std::array<std::string_view, 3> kQualityNames{"high", "medium", "small"};

int qualityIndex(ExportQuality quality) { return static_cast<int>(quality); }

}  // namespace

std::string_view exportFormatName(ExportFormat format) { return row(format).name; }

std::optional<ExportFormat> parseExportFormat(std::string_view text) {
    for (const FormatRow& r : kFormats)
        if (r.name == text) return r.format;
    return std::nullopt;
}

std::string_view exportQualityName(ExportQuality quality) { return kQualityNames[qualityIndex(quality)]; }

std::optional<ExportQuality> parseExportQuality(std::string_view text) {
    // The position of the match becomes the enum value: "medium", at index 1, gives
    // ExportQuality::medium.
    for (std::size_t i = 0; i < kQualityNames.size(); ++i)
        if (kQualityNames[i] == text) return static_cast<ExportQuality>(i);
    return std::nullopt;
}

std::string_view exportFileExtension(ExportFormat format) { return row(format).extension; }

const char* exportContainerName(ExportFormat format) { return row(format).container; }

bool isAnimatedImageFormat(ExportFormat format) {
    return format == ExportFormat::gif || format == ExportFormat::webp;
}

bool exportCarriesSound(ExportFormat format) { return !isAnimatedImageFormat(format); }

bool isExportFrameRate(int fps) {
    return std::find(std::begin(kExportFrameRates), std::end(kExportFrameRates), fps) !=
           std::end(kExportFrameRates);
}

// Videos take the wanted rate as given, or else the studio's rate. Animated images default to 15
// and are capped, so a wanted 60 gives 50.
int exportFrameRate(ExportFormat format, std::optional<int> wanted, int studioFps) {
    if (!isAnimatedImageFormat(format)) return wanted.value_or(studioFps);
    return std::min(wanted.value_or(kAnimatedImageFps), kMaxAnimatedImageFps);
}

VideoCodecSettings softwareCodecSettings(const VideoEncoding& encoding) {
    const int q = qualityIndex(encoding.quality);
    switch (encoding.format) {
        case ExportFormat::mp4: {
            // High is the studio's long-standing rate; the others halve it step by step.
            constexpr std::array<std::int64_t, 3> rates{12'000'000, 6'000'000, 3'000'000};
            // The only case with a bit rate; constantQuality -1 marks the factor as unused. Medium
            // gives 6,000,000 bits per second.
            return {"libx264", rates[q], -1, {{"preset", "veryfast"}, {"profile", "high"}}};
        }
        case ExportFormat::hevc: {
            constexpr std::array<int, 3> crf{24, 28, 32};
            // bitRate 0 selects constant quality. A larger factor gives a smaller file, so the
            // values rise from high to small.
            return {"libx265", 0, crf[q], {{"preset", "veryfast"}, {"x265-params", "log-level=none"}}};
        }
        case ExportFormat::webm: {
            constexpr std::array<int, 3> crf{31, 36, 41};
            return {"libvpx-vp9",
                    0,
                    crf[q],
                    {{"deadline", "good"}, {"cpu-used", "5"}, {"row-mt", "1"}, {"tile-columns", "2"}}};
        }
        case ExportFormat::av1: {
            constexpr std::array<int, 3> crf{30, 38, 46};
            return {"libsvtav1", 0, crf[q], {{"preset", "10"}}};
        }
        case ExportFormat::gif: {
            constexpr std::array<const char*, 3> colors{"256", "128", "64"};
            constexpr std::array<const char*, 3> dither{"sierra2_4a", "sierra2_4a", "bayer"};
            // GIF has neither a bit rate nor a quality factor; its options go to the palette
            // filters, and only small quality switches to bayer dithering.
            return {"gif", 0, -1, {{"max_colors", colors[q]}, {"dither", dither[q]}}};
        }
        case ExportFormat::webp: {
            constexpr std::array<const char*, 3> quality{"85", "70", "50"};
            return {"libwebp_anim",
                    0,
                    -1,
                    {{"quality", quality[q]}, {"lossless", "0"}, {"compression_level", "4"}}};
        }
    }
    // Reached only for a value outside the enumeration; the encoder name is then empty.
    return {};
}

double estimatedBytesPerSecond(const VideoEncoding& encoding, int width, int height, int fps) {
    const VideoCodecSettings settings = softwareCodecSettings(encoding);
    // mp4 is the only bit-rate format, so its estimate is bits over 8: at high quality, 12,000,000
    // / 8 gives 1,500,000 bytes per second.
    if (settings.bitRate > 0) return static_cast<double>(settings.bitRate) / 8.0;
    // Bits per pixel of each frame, as the constant-quality encoders spend them on UI demos.
    const int q = qualityIndex(encoding.quality);
    constexpr std::array<double, 3> hevc{0.030, 0.016, 0.008};
    constexpr std::array<double, 3> vp9{0.035, 0.018, 0.009};
    constexpr std::array<double, 3> av1{0.030, 0.015, 0.007};
    constexpr std::array<double, 3> gif{0.60, 0.45, 0.30};
    constexpr std::array<double, 3> webp{0.12, 0.08, 0.05};
    double bitsPerPixel = 0;
    switch (encoding.format) {
        case ExportFormat::hevc:
            bitsPerPixel = hevc[q];
            break;
        case ExportFormat::webm:
            bitsPerPixel = vp9[q];
            break;
        case ExportFormat::av1:
            bitsPerPixel = av1[q];
            break;
        case ExportFormat::gif:
            bitsPerPixel = gif[q];
            break;
        case ExportFormat::webp:
            bitsPerPixel = webp[q];
            break;
        // mp4 has already returned above; this case only keeps the switch complete.
        case ExportFormat::mp4:
            break;
    }
    // Example: hevc at medium quality, 1920x1080 and 30 fps gives 0.016 × 2,073,600 × 30 / 8 =
    // 124,416 bytes per second.
    return bitsPerPixel * width * height * fps / 8.0;
}

}  // namespace lumaquill
