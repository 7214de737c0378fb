#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "engine/model/AspectPreset.h"
#include "studio/ExportChoice.h"

class QLabel;
class QSpinBox;
class QWidget;

namespace lumaquill {

class StudioButton;
class StudioViewModel;

// The "Export As…" sheet: 480 wide, its height following the content. A header (title and
// subtitle), then rows of chips for the format, the frame rate, the quality and the size (the
// preset's size, 4K UHD or a width typed beside the last chip), the estimated file size for the
// export's length, and "Cancel" and "Export…". Accepting it leaves the choice in choice().
class ExportAsSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 480;

    ExportAsSheet(const ExportChoice& initial, AspectPreset preset, double seconds,
                  QWidget* parent = nullptr);

    // Shows a sheet with the studio's export choice, window-modal over `host`'s window, and
    // deleted when it closes; "Export…" hands the choice to StudioViewModel::exportAs once the
    // sheet has gone.
    static ExportAsSheet* present(StudioViewModel& studio, QWidget* host);

    const ExportChoice& choice() const { return choice_; }

    StudioButton* formatChip(ExportFormat format) const { return formats_[static_cast<std::size_t>(format)]; }
    // The frame rate chips, in offeredFrameRates order for the chosen format.
    const std::vector<StudioButton*>& rateChips() const { return rates_; }
    StudioButton* qualityChip(ExportQuality quality) const {
        return qualities_[static_cast<std::size_t>(quality)];
    }
    StudioButton* sizeChip(ExportSizeChoice size) const { return sizes_[static_cast<std::size_t>(size)]; }
    QSpinBox* widthField() const { return width_; }
    // "About 14 MB" and the line under it ("1920×1200 · 60 fps · 0:19").
    QLabel* estimateLabel() const { return estimate_; }
    QLabel* estimateDetailLabel() const { return estimateDetail_; }
    StudioButton* exportButton() const { return export_; }
    StudioButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildBody();
    void choose(const ExportChoice& choice);
    void rebuildRates();
    void refresh();

    ExportChoice choice_;
    AspectPreset preset_;
    double seconds_;

    std::array<StudioButton*, 6> formats_{};
    QWidget* rateRow_ = nullptr;
    std::vector<StudioButton*> rates_;
    std::array<StudioButton*, 3> qualities_{};
    std::array<StudioButton*, 3> sizes_{};
    QSpinBox* width_ = nullptr;
    QLabel* estimate_ = nullptr;
    QLabel* estimateDetail_ = nullptr;
    StudioButton* cancel_ = nullptr;
    StudioButton* export_ = nullptr;
};

// The byte count as the sheet shows it: "About 850 KB", "About 4.2 MB", "About 38 MB",
// "About 1.3 GB" (decimal units).
QString estimatedSizeText(double bytes);

}  // namespace lumaquill
