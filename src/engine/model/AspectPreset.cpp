/*
 * Maps each aspect preset to its text key, a display subtitle, a width-to-height ratio and fixed
 * export sizes, and reads presets back from that text or from JSON. Each switch has a fallback
 * return after it for values outside the enumeration.
 */
#include "engine/model/AspectPreset.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/model/DecodingError.h"
#include "engine/model/JsonFields.h"
#include "engine/model/RawValue.h"

namespace lumaquill {

std::string_view rawValue(AspectPreset preset) {
    switch (preset) {
        case AspectPreset::mac16x10:
            return "16:10";
        case AspectPreset::wide16x9:
            return "16:9";
        case AspectPreset::square1x1:
            return "1:1";
        case AspectPreset::vertical9x16:
            return "9:16";
    }
    return {};
}

std::string_view subtitle(AspectPreset preset) {
    switch (preset) {
        case AspectPreset::mac16x10:
            return "Mac / Product Hunt";
        case AspectPreset::wide16x9:
            return "YouTube / Docs";
        case AspectPreset::square1x1:
            return "X / LinkedIn";
        case AspectPreset::vertical9x16:
            return "Reels / Shorts";
    }
    return {};
}

double aspectRatio(AspectPreset preset) {
    switch (preset) {
        case AspectPreset::mac16x10:
            // 1.6 and 0.5625 are 16/10 and 9/16 written out.
            return 1.6;
        case AspectPreset::wide16x9:
            return 16.0 / 9.0;
        case AspectPreset::square1x1:
            return 1.0;
        case AspectPreset::vertical9x16:
            return 0.5625;
    }
    return 1.0;
}

// Keeps the shape's proportions at the given width and rounds the height to the nearest even
// number, at least 2. For example, shape 16 × 9 at width 1000 gives 562.5 / 2 = 281.25, rounded to
// 281, so height 562. A shape without a width gives height 2.
PixelSize sizeAtWidth(PixelSize shape, int width) {
    if (shape.width <= 0) return {width, 2};
    const double height = static_cast<double>(width) * shape.height / shape.width;
    return {width, std::max(2, 2 * static_cast<int>(std::lround(height / 2.0)))};
}

PixelSize exportSize(AspectPreset preset, bool is4K) {
    switch (preset) {
        case AspectPreset::mac16x10:
            // All sizes have even sides and keep the preset's ratio; for example, 3840 / 2400 is
            // 1.6.
            return is4K ? PixelSize{3840, 2400} : PixelSize{2560, 1600};
        case AspectPreset::wide16x9:
            return is4K ? PixelSize{3840, 2160} : PixelSize{1920, 1080};
        case AspectPreset::square1x1:
            return is4K ? PixelSize{2160, 2160} : PixelSize{1440, 1440};
        case AspectPreset::vertical9x16:
            return is4K ? PixelSize{2160, 3840} : PixelSize{1080, 1920};
    }
    return {};
}

std::optional<AspectPreset> aspectPresetFromText(std::string_view text) {
    return caseWithRawValue(allAspectPresets, text);
}

// JSON stores a preset as its rawValue text, which from_json reads back through
// aspectPresetFromText.
void to_json(Json& out, AspectPreset preset) { out = std::string(rawValue(preset)); }

void from_json(const Json& in, AspectPreset& preset) {
    preset = jsonfields::rawValueFromJson(in, aspectPresetFromText, "aspect preset");
}

}  // namespace lumaquill
