/*
 * Builds the Background inspector page: wallpaper category chips, a four-column grid of backdrop
 * swatches, the padding slider with its reset button, the aspect-ratio buttons, and the auto-zoom
 * switch with its depth slider. Each control only sends one edit to the StudioViewModel. Three of
 * the model's change signals call refresh, which rewrites every chip and aspect face, the current
 * swatch, both sliders and the two value labels from the model. The widget arrays are filled in
 * the order of the matching all* arrays and are later looked up by casting an enum to an index.
 */
#include "ui/BackgroundInspector.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "studio/EditLimits.h"
#include "studio/StudioViewModel.h"
#include "ui/BackdropSwatch.h"
#include "ui/IndigoToggleRow.h"
#include "ui/InspectorParts.h"
#include "ui/StudioButton.h"
#include "ui/StudioSlider.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;
namespace parts = inspector_parts;

constexpr int kPageSpacing = 16;

// Turns a UTF-8 raw name into display text for the chips, the aspect buttons and the aspect
// subtitle.
QString text(std::string_view raw) {
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

// Returns a vertical layout with no margins and no parent; it gains one when it is added to the
// page.
QVBoxLayout* group(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// One decimal and a multiplication sign, so 2.34 gives "2.3×".
QString zoomDepthText(double maxZoom) { return QString::number(maxZoom, 'f', 1) + QStringLiteral("×"); }

BackgroundInspector::BackgroundInspector(StudioViewModel& studio, QWidget* parent)
    : QWidget(parent), studio_(studio) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(kPageSpacing);

    page->addWidget(
        parts::label(QStringLiteral("Wallpaper"), 13, Weight::semibold, StudioTheme::inkPrimary()));

    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(5);
    // Chip i stands for allWallpaperCategories[i]. Each lambda captures the category itself, so a
    // click never depends on the index.
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const WallpaperCategory category = allWallpaperCategories[i];
        chips_[i] = new StudioButton;
        chips_[i]->setAccessibleName(text(rawValue(category)));
        connect(chips_[i], &StudioButton::clicked, this, [this, category] { chooseCategory(category); });
        chipRow->addWidget(chips_[i]);
    }
    chipRow->addStretch(1);
    page->addLayout(chipRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(7);
    for (std::size_t i = 0; i < swatches_.size(); ++i) {
        const BackdropStyle style = allBackdropStyles[i];
        swatches_[i] = new BackdropSwatch(style);
        connect(swatches_[i], &BackdropSwatch::clicked, this, [this, style] { chooseBackdrop(style); });
        // Four swatches per row, so swatch 5 lands in row 1, column 1.
        grid->addWidget(swatches_[i], static_cast<int>(i / 4), static_cast<int>(i % 4));
    }
    // Equal stretch makes the four columns share the width, and each swatch then fills its column.
    for (int column = 0; column < 4; ++column) grid->setColumnStretch(column, 1);
    page->addLayout(grid);

    page->addWidget(parts::divider());

    auto* paddingGroup = group(6);
    reset_ = new StudioButton;
    reset_->setFace(
        parts::textButtonFace(QStringLiteral("Reset"), 11.5, Weight::medium, StudioTheme::inkMuted()));
    reset_->setAccessibleName(QStringLiteral("Reset"));
    connect(reset_, &StudioButton::clicked, this, &BackgroundInspector::reset);
    paddingGroup->addLayout(parts::spacedRow(
        parts::label(QStringLiteral("Padding"), 12.5, Weight::medium, StudioTheme::inkSecondary()), reset_));
    // The slider works in percent, so the limits are scaled by 100 and each moved value is divided
    // back: 12.5 becomes a padding of 0.125.
    padding_ =
        new StudioSlider(edit_limits::windowPadding.low * 100, edit_limits::windowPadding.high * 100, 0.05);
    padding_->setAccessibleName(QStringLiteral("Padding"));
    connect(padding_, &StudioSlider::valueMoved, this,
            [this](double percent) { studio_.edit(edits::SetWindowPadding{percent / 100.0}); });
    // A drag of the slider is one undo step.
    connect(padding_, &StudioSlider::gestureStarted, &studio_, &StudioViewModel::beginEditGesture);
    connect(padding_, &StudioSlider::gestureFinished, &studio_, &StudioViewModel::endEditGesture);
    paddingGroup->addWidget(padding_);
    page->addLayout(paddingGroup);

    page->addWidget(parts::divider());

    auto* aspectGroup = group(6);
    aspectSubtitle_ = parts::label(QString(), 10.5, Weight::medium, StudioTheme::inkMuted());
    // The subtitle beside "Aspect Ratio" starts empty and is filled in refresh from the current
    // preset.
    aspectGroup->addLayout(parts::spacedRow(
        parts::label(QStringLiteral("Aspect Ratio"), 12.5, Weight::medium, StudioTheme::inkSecondary()),
        aspectSubtitle_));
    auto* aspectRow = new QHBoxLayout;
    aspectRow->setSpacing(5);
    for (std::size_t i = 0; i < aspects_.size(); ++i) {
        const AspectPreset preset = allAspectPresets[i];
        aspects_[i] = new StudioButton;
        aspects_[i]->setAccessibleName(text(rawValue(preset)));
        // With the size hint ignored and a stretch of 1 each, the aspect buttons split the row
        // equally whatever their label widths.
        aspects_[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(aspects_[i], &StudioButton::clicked, this,
                [this, preset] { studio_.edit(edits::SetAspectPreset{preset}); });
        aspectRow->addWidget(aspects_[i], 1);
    }
    aspectGroup->addLayout(aspectRow);
    page->addLayout(aspectGroup);

    page->addWidget(parts::divider());

    autoZoom_ = new IndigoToggleRow(QStringLiteral("Auto-Zoom Clicks"));
    connect(autoZoom_, &IndigoToggleRow::flipped, this,
            [this](bool on) { studio_.edit(edits::SetAutoZoom{on}); });
    page->addWidget(autoZoom_);

    auto* zoomGroup = group(5);
    zoomValue_ = parts::label(QString(), 11.5, Weight::semibold, StudioTheme::inkPrimary(), true);
    zoomGroup->addLayout(parts::spacedRow(
        parts::label(QStringLiteral("Zoom Depth"), 12, Weight::medium, StudioTheme::inkSecondary()),
        zoomValue_));
    zoom_ = new StudioSlider(edit_limits::zoomDepth.low, edit_limits::zoomDepth.high, 0.01);
    zoom_->setAccessibleName(QStringLiteral("Zoom Depth"));
    connect(zoom_, &StudioSlider::valueMoved, this,
            [this](double value) { studio_.edit(edits::SetZoomDepth{value}); });
    connect(zoom_, &StudioSlider::gestureStarted, &studio_, &StudioViewModel::beginEditGesture);
    connect(zoom_, &StudioSlider::gestureFinished, &studio_, &StudioViewModel::endEditGesture);
    zoomGroup->addWidget(zoom_);
    page->addLayout(zoomGroup);

    // Padding and backdrop are read from zoomSettings, so zoomSettingsChanged also covers the
    // swatches and the padding slider.
    for (auto signal :
         {&StudioViewModel::zoomSettingsChanged, &StudioViewModel::selectedWallpaperCategoryChanged,
          &StudioViewModel::aspectPresetChanged}) {
        connect(&studio_, signal, this, &BackgroundInspector::refresh);
    }
    refresh();
}

StudioButton* BackgroundInspector::categoryChip(WallpaperCategory category) const {
    // The cast indexes chips_ by the enum's value. This matches only while allWallpaperCategories
    // lists the categories in enum declaration order. The same holds for swatches_ with
    // allBackdropStyles and for aspects_ with allAspectPresets.
    return chips_[static_cast<std::size_t>(category)];
}

BackdropSwatch* BackgroundInspector::swatch(BackdropStyle style) const {
    return swatches_[static_cast<std::size_t>(style)];
}

StudioButton* BackgroundInspector::aspectButton(AspectPreset preset) const {
    return aspects_[static_cast<std::size_t>(preset)];
}

void BackgroundInspector::chooseCategory(WallpaperCategory category) {
    studio_.edit(edits::ChooseWallpaperCategory{category});
}

void BackgroundInspector::chooseBackdrop(BackdropStyle style) { studio_.edit(edits::ChooseBackdrop{style}); }

// Sends a single ResetFraming edit; what it resets is decided by the view model, not by this page.
void BackgroundInspector::reset() { studio_.edit(edits::ResetFraming{}); }

void BackgroundInspector::refresh() {
    using Face = StudioButton::Face;
    const SpringZoomSettings& settings = studio_.zoomSettings();
    // The selected chip gets semibold primary ink on controlBg with a strong hairline. The others
    // are medium weight, muted and on elevatedBg.
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const WallpaperCategory category = allWallpaperCategories[i];
        const bool selected = studio_.selectedWallpaperCategory() == category;
        Face face;
        face.text = text(rawValue(category));
        face.textSize = 11;
        face.textWeight = selected ? Weight::semibold : Weight::medium;
        face.ink = selected ? StudioTheme::inkPrimary() : StudioTheme::inkMuted();
        face.paddingH = 9;
        face.height = 26;
        face.radius = 6;
        face.fillTop = face.fillBottom = selected ? StudioTheme::controlBg() : StudioTheme::elevatedBg();
        face.border = selected ? StudioTheme::hairlineStrong() : StudioTheme::hairline();
        chips_[i]->setFace(face);
    }
    // Only the swatch whose style equals settings.backdrop is marked current; all the others are
    // cleared.
    for (BackdropSwatch* swatch : swatches_) swatch->setCurrent(swatch->style() == settings.backdrop);

    // The stored fraction goes back to percent, so 0.125 shows as 12.5.
    padding_->setCurrentValue(settings.windowPadding * 100.0);
    aspectSubtitle_->setText(text(subtitle(studio_.aspectPreset())));
    for (std::size_t i = 0; i < aspects_.size(); ++i) {
        const AspectPreset preset = allAspectPresets[i];
        const bool selected = studio_.aspectPreset() == preset;
        Face face;
        face.text = text(rawValue(preset));
        face.textSize = 11;
        // Aspect labels are monospaced; the selected one is white on indigo with an indigoLight
        // border.
        face.monospaced = true;
        face.textWeight = selected ? Weight::semibold : Weight::medium;
        face.ink = selected ? QColor(Qt::white) : StudioTheme::inkMuted();
        face.paddingH = 0;
        face.height = 26;
        face.radius = 6;
        face.fillTop = face.fillBottom = selected ? StudioTheme::indigo() : StudioTheme::elevatedBg();
        face.border = selected ? StudioTheme::indigoLight() : StudioTheme::hairline();
        aspects_[i]->setFace(face);
    }

    autoZoom_->setOn(settings.enabled);
    // The label and the slider both follow maxZoom, so during a drag the label updates when
    // zoomSettingsChanged arrives.
    zoomValue_->setText(zoomDepthText(settings.maxZoom));
    zoom_->setCurrentValue(settings.maxZoom);
}

}  // namespace lumaquill
