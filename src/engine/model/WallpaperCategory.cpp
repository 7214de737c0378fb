/*
 * Gives each wallpaper category its text value and finds a category from its text.
 */
#include "engine/model/WallpaperCategory.h"

#include "engine/model/RawValue.h"

namespace lumaquill {

std::string_view rawValue(WallpaperCategory category) {
    switch (category) {
        case WallpaperCategory::macOS:
            return "macOS";
        case WallpaperCategory::studio:
            return "Studio";
        case WallpaperCategory::dusk:
            return "Dusk";
        case WallpaperCategory::minimal:
            return "Minimal";
    }
    // Reached only for a value outside the four cases.
    return {};
}

std::optional<WallpaperCategory> wallpaperCategoryFromText(std::string_view text) {
    return caseWithRawValue(allWallpaperCategories, text);
}

}  // namespace lumaquill
