#pragma once

namespace lumaquill {

// A rectangle in normalised capture space: 0..1 across the captured area, y down from the top.
struct NormalizedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double midX() const { return x + width * 0.5; }
    double midY() const { return y + height * 0.5; }

    friend bool operator==(const NormalizedRect&, const NormalizedRect&) = default;
};

}  // namespace lumaquill
