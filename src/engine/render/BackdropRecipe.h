#pragma once

// Internal to the render library: how each backdrop style arranges its swatch colours.

#include <array>

#include "engine/model/BackdropStyle.h"

namespace lumaquill::render_detail {

// Positions are in units of the output's shorter side, measured from the frame centre (y down).
// Colour indices refer to the style's swatch colours; every colour on screen is a mix of them.
struct BackdropRecipe {
    struct Blob {
        int color = 0;
        float x = 0, y = 0;
        float radius = 0.5f;
        float strength = 0;
    };
    int gradientFrom = 0;
    int gradientTo = 1;
    float gradientAngleDegrees = 90;  // direction in which the gradient runs (0 = to the right)
    float gradientSlope = 0.9f;
    std::array<Blob, 3> blobs{};
    int bandColor = 0;
    float bandStrength = 0;
    float bandY = 0;
    float bandAmplitude = 0.1f;
    float bandFrequency = 2.5f;
    float bandHalfWidth = 0.12f;
    float vignette = 0.4f;  // pull towards the darkest swatch colour at the edges
};

const BackdropRecipe& backdropRecipe(BackdropStyle style);

}  // namespace lumaquill::render_detail
