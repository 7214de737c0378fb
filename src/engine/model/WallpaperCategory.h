/*
 * Lists the wallpaper categories and the functions that turn them into text and back. A category's
 * id is its text value.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lumaquill {

// Text value and id are the same text.
enum class WallpaperCategory { macOS, studio, dusk, minimal };

// The search order used by wallpaperCategoryFromText, which returns the first category whose text
// matches.
inline constexpr std::array<WallpaperCategory, 4> allWallpaperCategories{
    WallpaperCategory::macOS, WallpaperCategory::studio, WallpaperCategory::dusk, WallpaperCategory::minimal};

std::string_view rawValue(WallpaperCategory category);
// Returns the same text as rawValue.
inline std::string_view id(WallpaperCategory category) { return rawValue(category); }
std::optional<WallpaperCategory> wallpaperCategoryFromText(std::string_view text);

}  // namespace lumaquill
