#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/model/Json.h"
#include "engine/model/WallpaperCategory.h"

namespace lumaquill {

// An opaque sRGB colour, components in 0..1.
struct RGBColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const RGBColor&, const RGBColor&) = default;
};

// The twelve wallpapers, in shader-index order. Text value and id are the display name.
enum class BackdropStyle {
    indigoSilk,
    sonomaViolet,
    sapphireMist,
    auroraNight,
    sequoiaCoast,
    pastelPrism,
    canyonDusk,
    emberBloom,
    royalVelvet,
    midnightWave,
    obsidianMatte,
    cleanMist,
};

inline constexpr std::array<BackdropStyle, 12> allBackdropStyles{
    BackdropStyle::indigoSilk,   BackdropStyle::sonomaViolet,  BackdropStyle::sapphireMist,
    BackdropStyle::auroraNight,  BackdropStyle::sequoiaCoast,  BackdropStyle::pastelPrism,
    BackdropStyle::canyonDusk,   BackdropStyle::emberBloom,    BackdropStyle::royalVelvet,
    BackdropStyle::midnightWave, BackdropStyle::obsidianMatte, BackdropStyle::cleanMist};

std::string_view rawValue(BackdropStyle style);
inline std::string_view id(BackdropStyle style) { return rawValue(style); }
WallpaperCategory category(BackdropStyle style);
int shaderIndex(BackdropStyle style);
// Three colours for most styles, two for obsidianMatte and cleanMist.
std::span<const RGBColor> swatchColors(BackdropStyle style);
// Only the exact display names succeed ("Obsidian", not "obsidianMatte").
std::optional<BackdropStyle> backdropStyleFromText(std::string_view text);
// The styles of one category, in style order.
std::vector<BackdropStyle> backdropStyles(WallpaperCategory category);

void to_json(Json& out, BackdropStyle style);
void from_json(const Json& in, BackdropStyle& style);

}  // namespace lumaquill
