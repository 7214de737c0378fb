#include "engine/model/WallpaperCategory.h"

namespace lumaquill {

std::string_view rawValue(WallpaperCategory category) {
    switch (category) {
        case WallpaperCategory::macOS: return "macOS";
        case WallpaperCategory::studio: return "Studio";
        case WallpaperCategory::dusk: return "Dusk";
        case WallpaperCategory::minimal: return "Minimal";
    }
    return {};
}

std::optional<WallpaperCategory> wallpaperCategoryFromText(std::string_view text) {
    for (auto category : allWallpaperCategories) {
        if (rawValue(category) == text) return category;
    }
    return std::nullopt;
}

}  // namespace lumaquill
