/*
 * Backs each backdrop style with one row of a fixed table, found by the enum's integer value, that
 * holds its display name, category and up to three swatch colours. The name, category and swatch
 * lookups all read through row(), so the table order must match the enum order. Text parsing
 * searches allBackdropStyles through caseWithRawValue. JSON reading reports a non-string or an
 * unknown name as a DecodingError labelled "backdrop".
 */
#include "engine/model/BackdropStyle.h"

#include <nlohmann/json.hpp>

#include "engine/model/DecodingError.h"
#include "engine/model/JsonFields.h"
#include "engine/model/RawValue.h"

namespace lumaquill {

namespace {

// One style's data; only the first swatchCount entries of swatch are used, and the rest stay
// default zeros.
struct StyleRow {
    std::string_view name;
    WallpaperCategory category;
    std::array<RGBColor, 3> swatch;
    std::size_t swatchCount;
};

using C = WallpaperCategory;

// Row i describes the style whose enum value is i, so adding or reordering a style means changing
// the enum, allBackdropStyles and this table together.
constexpr std::array<StyleRow, 12> kStyles{{
    {"Indigo Silk", C::macOS, {{{0.05, 0.04, 0.14}, {0.24, 0.14, 0.56}, {0.08, 0.06, 0.22}}}, 3},
    {"Sonoma Violet", C::macOS, {{{0.84, 0.24, 0.72}, {0.36, 0.20, 0.86}, {0.10, 0.09, 0.30}}}, 3},
    {"Sapphire Mist", C::macOS, {{{0.24, 0.44, 0.92}, {0.54, 0.34, 0.86}, {0.12, 0.18, 0.38}}}, 3},
    {"Aurora Night", C::studio, {{{0.05, 0.14, 0.20}, {0.12, 0.62, 0.46}, {0.04, 0.10, 0.18}}}, 3},
    {"Sequoia Coast", C::dusk, {{{0.16, 0.22, 0.34}, {0.38, 0.46, 0.56}, {0.09, 0.12, 0.18}}}, 3},
    {"Pastel Prism", C::dusk, {{{0.92, 0.46, 0.54}, {0.44, 0.52, 0.94}, {0.26, 0.72, 0.82}}}, 3},
    {"Canyon Dusk", C::dusk, {{{0.86, 0.44, 0.24}, {0.52, 0.20, 0.18}, {0.16, 0.09, 0.14}}}, 3},
    {"Ember Bloom", C::dusk, {{{0.96, 0.36, 0.14}, {0.68, 0.14, 0.36}, {0.14, 0.06, 0.18}}}, 3},
    {"Royal Velvet", C::studio, {{{0.32, 0.14, 0.68}, {0.18, 0.08, 0.44}, {0.06, 0.04, 0.14}}}, 3},
    {"Midnight Wave", C::studio, {{{0.12, 0.20, 0.58}, {0.28, 0.34, 0.84}, {0.05, 0.07, 0.18}}}, 3},
    {"Obsidian", C::minimal, {{{0.11, 0.11, 0.15}, {0.05, 0.05, 0.07}, {}}}, 2},
    {"Clean Mist", C::minimal, {{{0.92, 0.93, 0.96}, {0.82, 0.84, 0.90}, {}}}, 2},
}};

// Indexes by the enum's integer value, e.g. sequoiaCoast (4) reads the "Sequoia Coast" row.
const StyleRow& row(BackdropStyle style) { return kStyles[static_cast<std::size_t>(style)]; }

}  // namespace

std::string_view rawValue(BackdropStyle style) { return row(style).name; }
WallpaperCategory category(BackdropStyle style) { return row(style).category; }
// The shader index is the same integer row() uses, e.g. cleanMist gives 11.
int shaderIndex(BackdropStyle style) { return static_cast<int>(style); }

// The span covers only swatchCount entries, so Obsidian and Clean Mist yield two colours and their
// empty third slot is never exposed.
std::span<const RGBColor> swatchColors(BackdropStyle style) {
    const StyleRow& r = row(style);
    return {r.swatch.data(), r.swatchCount};
}

std::optional<BackdropStyle> backdropStyleFromText(std::string_view text) {
    return caseWithRawValue(allBackdropStyles, text);
}

// Walks allBackdropStyles in order, so the result keeps enum order; a category with no styles
// gives an empty vector.
std::vector<BackdropStyle> backdropStyles(WallpaperCategory wanted) {
    std::vector<BackdropStyle> styles;
    for (auto style : allBackdropStyles) {
        if (category(style) == wanted) styles.push_back(style);
    }
    return styles;
}

void to_json(Json& out, BackdropStyle style) { out = std::string(rawValue(style)); }

void from_json(const Json& in, BackdropStyle& style) {
    style = jsonfields::rawValueFromJson(in, backdropStyleFromText, "backdrop");
}

}  // namespace lumaquill
