#pragma once

#include "engine/model/BackdropStyle.h"
#include "ui/StudioControl.h"

namespace lumaquill {

// One wallpaper in the background inspector's grid: 44 high and as wide as its column, the style's
// swatch colours in a diagonal gradient from the top-leading to the bottom-trailing corner under a
// white glow from the top-trailing corner, on a rounded rectangle 7. The current backdrop has a
// 2-pixel indigoLight outline, the others a 1-pixel white one at opacity 0.1. Its tooltip is the
// style's name.
class BackdropSwatch : public StudioControl {
    Q_OBJECT

public:
    static constexpr double swatchHeight = 44;

    explicit BackdropSwatch(BackdropStyle style, QWidget* parent = nullptr);

    BackdropStyle style() const { return style_; }
    bool isCurrent() const { return current_; }
    void setCurrent(bool current);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BackdropStyle style_;
    bool current_ = false;
};

}  // namespace lumaquill
