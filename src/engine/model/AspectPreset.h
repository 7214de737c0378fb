#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/model/Json.h"

namespace lumaquill {

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Output shapes; the text value and the id are the same text ("16:10", ...).
enum class AspectPreset { mac16x10, wide16x9, square1x1, vertical9x16 };

inline constexpr std::array<AspectPreset, 4> allAspectPresets{
    AspectPreset::mac16x10, AspectPreset::wide16x9, AspectPreset::square1x1, AspectPreset::vertical9x16};

std::string_view rawValue(AspectPreset preset);
inline std::string_view id(AspectPreset preset) { return rawValue(preset); }
std::string_view subtitle(AspectPreset preset);
double aspectRatio(AspectPreset preset);  // width / height
PixelSize exportSize(AspectPreset preset, bool is4K);
// `shape` scaled to `width` pixels across: the height keeps the aspect, rounded to the nearest
// even number (at least 2). The width should be even (4:2:0 pictures).
PixelSize sizeAtWidth(PixelSize shape, int width);
std::optional<AspectPreset> aspectPresetFromText(std::string_view text);

void to_json(Json& out, AspectPreset preset);
void from_json(const Json& in, AspectPreset& preset);

}  // namespace lumaquill
