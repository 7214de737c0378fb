#pragma once

#include "ui/SoftShadow.h"
#include "ui/StudioControl.h"

class QVariantAnimation;

namespace lumaquill {

// One tappable switch row: the title at the left (12.5 medium, inkSecondary) and at the right a
// capsule switch 36 x 20, indigo when on and controlBg when off, holding a white 15 x 15 knob inset
// 2.5 with a soft shadow. The whole row, spaces included, is the hit area.
//
// The row shows a value it does not own: a tap announces the flipped value with `flipped` and the
// owner writes it back with setOn. A change while the row is visible slides the knob and blends the
// fill together, on a spring (response 0.22 s, damping fraction 0.84).
class IndigoToggleRow : public StudioControl {
    Q_OBJECT

public:
    static constexpr double switchWidth = 36;
    static constexpr double switchHeight = 20;
    static constexpr double knobSize = 15;
    static constexpr double knobInset = 2.5;

    explicit IndigoToggleRow(const QString& title, QWidget* parent = nullptr);
    ~IndigoToggleRow() override;

    bool isOn() const { return on_; }
    void setOn(bool on);
    // Where the knob is drawn now: 0 at the left end, 1 at the right end.
    double knobPosition() const { return knob_; }
    // The switch's capsule in the row's coordinates.
    QRectF switchRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The row was tapped; `on` is the value the switch asks for.
    void flipped(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
    double knob_ = 0;
    QVariantAnimation* animation_ = nullptr;
    SoftShadow shadow_;
};

}  // namespace lumaquill
