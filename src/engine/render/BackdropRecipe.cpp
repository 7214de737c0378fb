#include "engine/render/BackdropRecipe.h"

namespace lumaquill::render_detail {

namespace {

using Blob = BackdropRecipe::Blob;

BackdropRecipe recipe(int from, int to, float angle, std::array<Blob, 3> blobs, int bandColor,
                      float bandStrength, float bandY, float vignette) {
    BackdropRecipe r;
    r.gradientFrom = from;
    r.gradientTo = to;
    r.gradientAngleDegrees = angle;
    r.blobs = blobs;
    r.bandColor = bandColor;
    r.bandStrength = bandStrength;
    r.bandY = bandY;
    r.vignette = vignette;
    return r;
}

const std::array<BackdropRecipe, 12> kRecipes = [] {
    std::array<BackdropRecipe, 12> r{};
    // Indigo Silk: deep ink with a violet sheen and a silk fold across the middle.
    r[0] = recipe(
        0, 2, 60,
        {{{1, -0.55f, -0.38f, 0.55f, 0.85f}, {1, 0.65f, 0.42f, 0.42f, 0.55f}, {2, 0.0f, 0.5f, 0.6f, 0.5f}}},
        1, 0.38f, 0.04f, 0.5f);
    // Sonoma Violet: magenta and violet fields over a midnight base.
    r[1] = recipe(
        2, 1, 110,
        {{{0, -0.6f, 0.35f, 0.62f, 0.9f}, {1, 0.55f, -0.35f, 0.6f, 0.85f}, {2, 0.15f, 0.62f, 0.45f, 0.55f}}},
        0, 0.0f, 0.0f, 0.35f);
    // Sapphire Mist: bright sapphire with lilac haze.
    r[2] = recipe(
        2, 0, 80,
        {{{1, 0.55f, -0.38f, 0.6f, 0.8f}, {0, -0.55f, 0.3f, 0.55f, 0.75f}, {2, 0.0f, 0.65f, 0.5f, 0.45f}}}, 1,
        0.22f, -0.1f, 0.3f);
    // Aurora Night: a green aurora ribbon over the night sky.
    r[3] =
        recipe(0, 2, 90,
               {{{1, 0.5f, -0.42f, 0.35f, 0.35f}, {0, -0.6f, 0.4f, 0.5f, 0.5f}, {2, 0.0f, 0.6f, 0.6f, 0.6f}}},
               1, 0.85f, -0.14f, 0.5f);
    // Sequoia Coast: slate blues with a pale coastal light.
    r[4] = recipe(
        2, 0, 270,
        {{{1, 0.3f, -0.48f, 0.7f, 0.62f}, {0, -0.62f, 0.42f, 0.5f, 0.6f}, {2, 0.55f, 0.55f, 0.45f, 0.4f}}}, 1,
        0.2f, 0.1f, 0.4f);
    // Pastel Prism: three pastel fields blending into each other.
    r[5] = recipe(
        0, 1, 30,
        {{{2, 0.58f, 0.35f, 0.55f, 0.9f}, {0, -0.62f, -0.3f, 0.5f, 0.7f}, {1, 0.2f, -0.52f, 0.45f, 0.6f}}}, 2,
        0.0f, 0.0f, 0.0f);
    // Canyon Dusk: a low orange glow under brick and plum.
    r[6] = recipe(
        2, 1, 95,
        {{{0, 0.0f, 0.6f, 0.7f, 0.9f}, {1, -0.62f, -0.2f, 0.5f, 0.5f}, {0, 0.7f, 0.25f, 0.35f, 0.45f}}}, 1,
        0.0f, 0.0f, 0.45f);
    // Ember Bloom: glowing ember orange blooming out of magenta.
    r[7] = recipe(
        2, 1, 120,
        {{{0, 0.48f, 0.36f, 0.55f, 0.95f}, {1, -0.5f, -0.36f, 0.6f, 0.7f}, {1, 0.75f, -0.45f, 0.35f, 0.4f}}},
        0, 0.0f, 0.0f, 0.45f);
    // Royal Velvet: velvet purples with a soft fold.
    r[8] = recipe(
        2, 1, 70,
        {{{0, -0.36f, -0.42f, 0.6f, 0.75f}, {0, 0.6f, 0.45f, 0.4f, 0.4f}, {2, 0.6f, -0.5f, 0.4f, 0.4f}}}, 0,
        0.3f, 0.12f, 0.5f);
    // Midnight Wave: a luminous blue wave through the dark.
    r[9] = recipe(
        2, 0, 90,
        {{{0, 0.62f, 0.42f, 0.5f, 0.6f}, {1, -0.6f, -0.45f, 0.4f, 0.35f}, {2, -0.3f, 0.6f, 0.45f, 0.4f}}}, 1,
        0.55f, 0.02f, 0.45f);
    // Obsidian: quiet graphite, lit softly from above.
    r[10] =
        recipe(1, 0, 270,
               {{{0, -0.3f, -0.55f, 0.8f, 0.5f}, {1, 0.6f, 0.5f, 0.5f, 0.3f}, {0, 0.0f, 0.0f, 0.5f, 0.0f}}},
               0, 0.0f, 0.0f, 0.3f);
    // Clean Mist: bright, airy, almost white.
    r[11] =
        recipe(0, 1, 90,
               {{{0, 0.5f, -0.42f, 0.7f, 0.6f}, {1, -0.6f, 0.5f, 0.5f, 0.3f}, {0, 0.0f, 0.0f, 0.5f, 0.0f}}},
               0, 0.0f, 0.0f, 0.15f);
    r[3].bandAmplitude = 0.09f;
    r[3].bandFrequency = 2.3f;
    r[3].bandHalfWidth = 0.13f;
    r[9].bandAmplitude = 0.14f;
    r[9].bandFrequency = 2.0f;
    r[9].bandHalfWidth = 0.16f;
    r[0].bandAmplitude = 0.12f;
    r[0].bandFrequency = 3.0f;
    r[0].bandHalfWidth = 0.09f;
    return r;
}();

}  // namespace

const BackdropRecipe& backdropRecipe(BackdropStyle style) {
    return kRecipes[static_cast<std::size_t>(style)];
}

}  // namespace lumaquill::render_detail
