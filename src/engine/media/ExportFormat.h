#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumaquill {

// The kinds of file a video export can write, each with its codec and container:
//   mp4   H.264 (libx264) in MP4, AAC sound — the default;
//   hevc  H.265 (libx265) in MP4 (tagged "hvc1"), AAC sound;
//   webm  VP9 (libvpx-vp9) in WebM, Opus sound;
//   av1   AV1 (libsvtav1) in MP4, AAC sound;
//   gif   animated GIF (FFmpeg's gif encoder on a palette made per export), no sound;
//   webp  animated WebP (libwebp_anim), no sound.
enum class ExportFormat { mp4, hevc, webm, av1, gif, webp };

// How much of the picture an export keeps against the size of its file.
enum class ExportQuality { high, medium, small };

// What an export is encoded as. The default is the studio's MP4 at its one bit rate.
struct VideoEncoding {
    ExportFormat format = ExportFormat::mp4;
    ExportQuality quality = ExportQuality::high;

    friend bool operator==(const VideoEncoding&, const VideoEncoding&) = default;
};

// The lower-case names used on the command line and in project files ("mp4", "high", ...), and
// back; none for any other text (case matters).
std::string_view exportFormatName(ExportFormat format);
std::optional<ExportFormat> parseExportFormat(std::string_view text);
std::string_view exportQualityName(ExportQuality quality);
std::optional<ExportQuality> parseExportQuality(std::string_view text);

// The file name extension for a format, with its dot (".mp4", ".webm", ".gif", ...).
std::string_view exportFileExtension(ExportFormat format);
// The FFmpeg muxer that writes the format ("mp4", "webm", "gif", "webp").
const char* exportContainerName(ExportFormat format);
// Whether the format carries sound at all (GIF and WebP do not).
bool exportCarriesSound(ExportFormat format);
// The picture formats: the ones drawn from a palette or as still images (GIF, WebP).
bool isAnimatedImageFormat(ExportFormat format);

// Frame rates the export offers (frames per second). Animated images are limited to
// kMaxAnimatedImageFps (a GIF counts time in hundredths of a second) and default to
// kAnimatedImageFps; videos default to the studio's own rate.
inline constexpr int kExportFrameRates[] = {15, 24, 30, 50, 60};
inline constexpr int kMaxAnimatedImageFps = 50;
inline constexpr int kAnimatedImageFps = 15;
// The default width of an animated image, in pixels (the height follows the aspect).
inline constexpr int kAnimatedImageWidth = 960;
bool isExportFrameRate(int fps);
// The rate an export of this format runs at when `wanted` is asked for (nothing: the format's
// default): animated images are capped at kMaxAnimatedImageFps.
int exportFrameRate(ExportFormat format, std::optional<int> wanted, int studioFps);

// One software encoder's settings for a format at a quality: either an average bit rate with a
// one-second buffer (bitRate > 0) or a constant-quality factor in the encoder's own scale
// (constantQuality >= 0), plus the encoder's own options. For GIF the "options" are the palette
// filters' (max_colors, dither).
struct VideoCodecSettings {
    const char* encoder = "";
    std::int64_t bitRate = 0;
    int constantQuality = -1;
    std::vector<std::pair<std::string, std::string>> options;
};
VideoCodecSettings softwareCodecSettings(const VideoEncoding& encoding);

// Rough bytes per second of a file of this encoding at this size and rate, for showing an
// estimate before exporting (measured on UI demos; real files of busy pictures come out larger).
double estimatedBytesPerSecond(const VideoEncoding& encoding, int width, int height, int fps);

}  // namespace lumaquill
