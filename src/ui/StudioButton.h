#pragma once

#include <QColor>
#include <optional>

#include "ui/StudioControl.h"
#include "ui/StudioSymbol.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

// A plain button in the studio look: no platform chrome, the whole face is the hit area. The face
// is a row of an optional dot, an optional symbol, the text and an optional trailing symbol on a
// rounded rectangle; its owner sets a new face whenever the state it shows changes.
class StudioButton : public StudioControl {
    Q_OBJECT

public:
    struct Symbol {
        StudioSymbol symbol;
        double size = 11;
        StudioTheme::Weight weight = StudioTheme::Weight::semibold;
    };

    struct Face {
        std::optional<QColor> dot;  // a filled circle before everything else
        double dotSize = 7;
        std::optional<Symbol> leading;
        QString text;
        double textSize = 12.5;
        StudioTheme::Weight textWeight = StudioTheme::Weight::medium;
        bool monospaced = false;
        std::optional<Symbol> trailing;
        double spacing = 6;
        QColor ink;
        QColor fillTop = Qt::transparent;  // equal top and bottom: a plain fill
        QColor fillBottom = Qt::transparent;
        QColor border = Qt::transparent;
        double radius = 7;
        bool capsule = false;  // fully rounded ends (a circle when the face is square); radius unused
        double paddingH = 12;
        double height = 30;
        // Progress 0..1 drawn as a thin bar along the bottom inside the face; none when absent.
        std::optional<double> progress;
    };

    explicit StudioButton(QWidget* parent = nullptr);

    const Face& face() const { return face_; }
    void setFace(Face face);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Face face_;
};

}  // namespace lumaquill
