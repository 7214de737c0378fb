#pragma once

#include "engine/model/FillerCutRegion.h"
#include "ui/StudioControl.h"

namespace lumaquill {

// One proposed cut in the audio inspector: a plain button 30 high on a rounded rectangle 7
// (elevatedBg), holding the cut's short badge (cutBadgeInk on cutBadgeBg while the cut is enabled,
// inkMuted on controlBg otherwise) at the left and its length ("-1.4s") at the right.
class FillerCutRow : public StudioControl {
    Q_OBJECT

public:
    static constexpr double rowHeight = 30;

    explicit FillerCutRow(QWidget* parent = nullptr);

    const FillerCutRegion& cut() const { return cut_; }
    void setCut(FillerCutRegion cut);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FillerCutRegion cut_;
};

// "-%.1fs": the length a cut removes ("-1.4s").
QString cutLengthText(double seconds);

}  // namespace lumaquill
