#pragma once

#include <QWidget>
#include <array>

#include "engine/model/AspectPreset.h"
#include "engine/model/BackdropStyle.h"
#include "engine/model/WallpaperCategory.h"

class QLabel;

namespace lumaquill {

class BackdropSwatch;
class IndigoToggleRow;
class StudioButton;
class StudioSlider;
class StudioViewModel;

// The inspector's "Background" page, top to bottom: the "Wallpaper" heading, one chip per
// wallpaper category, the grid of all twelve backdrops (four columns), the window padding in
// percent with "Reset", the aspect presets, the "Auto-Zoom Clicks" switch and the zoom depth.
//
// What rebuilds the timeline: "Reset", the auto-zoom switch and the zoom depth slider. Choosing a
// category, a backdrop, the padding or an aspect preset does not. A category chip also makes the
// first backdrop of that category current; a backdrop makes its category current.
class BackgroundInspector : public QWidget {
    Q_OBJECT

public:
    explicit BackgroundInspector(StudioViewModel& studio, QWidget* parent = nullptr);

    StudioButton* categoryChip(WallpaperCategory category) const;
    BackdropSwatch* swatch(BackdropStyle style) const;
    StudioButton* resetButton() const { return reset_; }
    StudioSlider* paddingSlider() const { return padding_; }
    QLabel* aspectSubtitle() const { return aspectSubtitle_; }
    StudioButton* aspectButton(AspectPreset preset) const;
    IndigoToggleRow* autoZoomRow() const { return autoZoom_; }
    QLabel* zoomValue() const { return zoomValue_; }
    StudioSlider* zoomSlider() const { return zoom_; }

    // Re-reads every value the page shows from the studio.
    void refresh();

private:
    void chooseCategory(WallpaperCategory category);
    void chooseBackdrop(BackdropStyle style);
    void reset();

    StudioViewModel& studio_;
    std::array<StudioButton*, 4> chips_{};
    std::array<BackdropSwatch*, 12> swatches_{};
    StudioButton* reset_ = nullptr;
    StudioSlider* padding_ = nullptr;
    QLabel* aspectSubtitle_ = nullptr;
    std::array<StudioButton*, 4> aspects_{};
    IndigoToggleRow* autoZoom_ = nullptr;
    QLabel* zoomValue_ = nullptr;
    StudioSlider* zoom_ = nullptr;
};

// "%.1f×": the zoom depth with one decimal and the multiplication sign ("1.9×").
QString zoomDepthText(double maxZoom);

}  // namespace lumaquill
