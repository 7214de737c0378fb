/*
 * Tests the look settings. It covers the AspectPreset table of ratios, export sizes and texts, and
 * BackdropStyle shader indices, swatches, texts and category groupings. It also covers
 * SpringZoomSettings JSON: its exact default text, its round trip, required members and ignored
 * extras. Every text lookup is exact and case-sensitive, and failed decoding throws a
 * DecodingError naming the offending member.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/model/AspectPreset.h"
#include "engine/model/BackdropStyle.h"
#include "engine/model/DecodingError.h"
#include "engine/model/SpringZoomSettings.h"

namespace lumaquill {
namespace {

TEST(AspectPreset, TableOfSizesAndTexts) {
    struct Row {
        AspectPreset preset;
        const char* text;
        const char* subtitle;
        double ratio;
        PixelSize normal, uhd;
    };
    // Rows must follow allAspectPresets order. Each ratio is the normal width over height, for
    // example 1920/1080 = 1.777…, and is compared as an exact double.
    const Row rows[] = {
        {AspectPreset::mac16x10, "16:10", "Mac / Product Hunt", 1.6, {2560, 1600}, {3840, 2400}},
        {AspectPreset::wide16x9, "16:9", "YouTube / Docs", 1.7777777777777777, {1920, 1080}, {3840, 2160}},
        {AspectPreset::square1x1, "1:1", "X / LinkedIn", 1.0, {1440, 1440}, {2160, 2160}},
        {AspectPreset::vertical9x16, "9:16", "Reels / Shorts", 0.5625, {1080, 1920}, {2160, 3840}},
    };
    ASSERT_EQ(std::size(rows), allAspectPresets.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(allAspectPresets[i], r.preset);
        EXPECT_EQ(id(r.preset), r.text);
        EXPECT_EQ(subtitle(r.preset), r.subtitle);
        EXPECT_EQ(aspectRatio(r.preset), r.ratio);
        EXPECT_EQ(exportSize(r.preset, false), r.normal);
        EXPECT_EQ(exportSize(r.preset, true), r.uhd);
        EXPECT_EQ(aspectPresetFromText(r.text), r.preset);
        EXPECT_EQ(Json(r.preset).get<AspectPreset>(), r.preset);
    }
    // Only the colon form is accepted.
    EXPECT_FALSE(aspectPresetFromText("16x9"));
    EXPECT_THROW(Json("4:3").get<AspectPreset>(), DecodingError);
}

TEST(BackdropStyle, IndicesCategoriesAndSwatches) {
    for (std::size_t i = 0; i < allBackdropStyles.size(); ++i) {
        BackdropStyle style = allBackdropStyles[i];
        EXPECT_EQ(shaderIndex(style), static_cast<int>(i));
        // A style's shader index is its position in allBackdropStyles. Styles from index 10 on
        // have two swatch colours, earlier ones three.
        EXPECT_EQ(swatchColors(style).size(), i >= 10 ? 2u : 3u);
        EXPECT_EQ(backdropStyleFromText(id(style)), style);
    }
    EXPECT_EQ(shaderIndex(BackdropStyle::cleanMist), 11);
    // The text is the display name, not the enumerator name, and only the display name parses
    // back.
    EXPECT_EQ(id(BackdropStyle::obsidianMatte), "Obsidian");
    EXPECT_FALSE(backdropStyleFromText("obsidianMatte"));
    EXPECT_EQ(swatchColors(BackdropStyle::auroraNight)[1], (RGBColor{0.12, 0.62, 0.46}));
    EXPECT_EQ(swatchColors(BackdropStyle::cleanMist)[1], (RGBColor{0.82, 0.84, 0.90}));

    // Categories list their styles in a fixed order, which the comparison checks.
    EXPECT_EQ(
        backdropStyles(WallpaperCategory::studio),
        (std::vector{BackdropStyle::auroraNight, BackdropStyle::royalVelvet, BackdropStyle::midnightWave}));
    EXPECT_EQ(backdropStyles(WallpaperCategory::dusk),
              (std::vector{BackdropStyle::sequoiaCoast, BackdropStyle::pastelPrism, BackdropStyle::canyonDusk,
                           BackdropStyle::emberBloom}));
    EXPECT_EQ(id(WallpaperCategory::macOS), "macOS");
    EXPECT_EQ(wallpaperCategoryFromText("Minimal"), WallpaperCategory::minimal);
    // Category texts are case-sensitive.
    EXPECT_FALSE(wallpaperCategoryFromText("minimal"));
}

TEST(SpringZoomSettings, DefaultsRoundTripWithDisplayNameBackdrop) {
    SpringZoomSettings defaults;
    Json j = defaults;
    EXPECT_EQ(j["backdrop"], "Indigo Silk");
    // The exact text fixes member order and number formatting: whole doubles such as 145.0 keep
    // their ".0".
    EXPECT_EQ(j.dump(),
              R"({"enabled":true,"maxZoom":1.85,"stiffness":145.0,"damping":22.0,"anticipationSeconds":0.14,)"
              R"("holdSeconds":1.65,"cursorMotionBlur":1.0,"windowPadding":0.095,"cornerRadius":20.0,)"
              R"("backdrop":"Indigo Silk","showCursorReticle":true,"splitPosition":0.48})");
    EXPECT_EQ(Json::parse(j.dump()).get<SpringZoomSettings>(), defaults);

    SpringZoomSettings changed;
    changed.backdrop = BackdropStyle::obsidianMatte;
    changed.enabled = false;
    changed.splitPosition = 0.25;
    EXPECT_EQ(Json(changed).get<SpringZoomSettings>(), changed);
}

TEST(SpringZoomSettings, AllMembersRequiredExtrasIgnored) {
    Json j = SpringZoomSettings{};
    j["unknown"] = 1;
    EXPECT_EQ(j.get<SpringZoomSettings>(), SpringZoomSettings{});

    // A null value marks a member to erase. The others put in a wrong value: an enumerator name
    // where a display name is needed, an integer for a bool, and a string for a number.
    const std::pair<const char*, Json> bad[] = {
        {"splitPosition", nullptr}, {"backdrop", "obsidianMatte"}, {"enabled", 1}, {"maxZoom", "2"}};
    for (const auto& [key, value] : bad) {
        Json broken = SpringZoomSettings{};
        if (value.is_null())
            broken.erase(key);
        else
            broken[key] = value;
        try {
            (void)broken.get<SpringZoomSettings>();
            ADD_FAILURE() << key;
        } catch (const DecodingError& error) {
            EXPECT_NE(error.description().find(key), std::string::npos) << error.description();
        }
    }
}

}  // namespace
}  // namespace lumaquill
