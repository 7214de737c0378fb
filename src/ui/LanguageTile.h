#pragma once

#include "engine/model/DubLanguage.h"
#include "ui/StudioControl.h"

namespace lumaquill {

// One dub language in the dubs inspector's grid: a plain button 42 high and as wide as its column,
// the language id in upper case (11 bold) over its native name (10 medium, one line), on a rounded
// rectangle 8. The active language is white on indigo with an indigoLight border; the others are
// inkPrimary and inkMuted on elevatedBg with a hairline border.
class LanguageTile : public StudioControl {
    Q_OBJECT

public:
    static constexpr double tileHeight = 42;

    explicit LanguageTile(QWidget* parent = nullptr);

    const DubLanguage& language() const { return language_; }
    void setLanguage(DubLanguage language);
    bool isActive() const { return active_; }
    void setActive(bool active);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DubLanguage language_;
    bool active_ = false;
};

}  // namespace lumaquill
