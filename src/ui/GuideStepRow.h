#pragma once

#include "engine/model/SOPStep.h"
#include "ui/StudioControl.h"

namespace lumaquill {

// One step of the guide in the dubs inspector: a plain button with padding h 9 and v 7 on a
// rounded rectangle 8 (elevatedBg), holding the step number (10.5 bold, indigoLight) in an 18 x 18
// indigoSoft circle, then the action title (11.5 semibold, one line) over the detail (10.5
// regular, inkMuted, at most two lines). Its height follows its width.
class GuideStepRow : public StudioControl {
    Q_OBJECT

public:
    explicit GuideStepRow(QWidget* parent = nullptr);

    const SOPStep& step() const { return step_; }
    void setStep(SOPStep step);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The detail's lines at the given row width: at most two, the second elided.
    QStringList detailLines(double rowWidth) const;

    SOPStep step_;
};

}  // namespace lumaquill
