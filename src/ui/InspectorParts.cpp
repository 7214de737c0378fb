/*
 * Factory helpers for the pieces the inspector pages share. Widgets and layouts are returned with
 * no parent, for the caller to place; button faces are returned by value for a StudioButton to
 * take.
 */
#include "ui/InspectorParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <cmath>

namespace lumaquill::inspector_parts {

QLabel* label(const QString& text, double size, StudioTheme::Weight weight, const QColor& color,
              bool monospaced) {
    auto* result = new QLabel(text);
    result->setFont(StudioTheme::font(size, weight, monospaced));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    // The disabled state gets the same colour, so a disabled label keeps its colour instead of
    // turning grey.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color);
    result->setPalette(palette);
    // Plain text, so a string that looks like markup is shown exactly as written.
    result->setTextFormat(Qt::PlainText);
    result->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return result;
}

QWidget* divider() {
    auto* rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Auto-fill paints the Window colour over the widget, and that fill is what makes the 1-pixel
    // rule visible.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, StudioTheme::hairline());
    rule->setPalette(palette);
    return rule;
}

StudioButton::Face textButtonFace(const QString& text, double size, StudioTheme::Weight weight,
                                  const QColor& ink) {
    StudioButton::Face face;
    face.text = text;
    face.textSize = size;
    face.textWeight = weight;
    face.ink = ink;
    // Room round the text for the focus ring.
    face.paddingH = 6;
    // Height = 1.4 × the text size, rounded up, + 6. For size 12: 16.8 → 17, + 6 = 23.
    face.height = std::ceil(size * 1.4) + 6;
    return face;
}

StudioButton::Face actionFace(const QString& text, double height, double radius, const QColor& ink,
                              const QColor& fill, const QColor& border) {
    StudioButton::Face face;
    face.text = text;
    face.ink = ink;
    face.fillTop = face.fillBottom = fill;
    face.border = border;
    face.height = height;
    face.radius = radius;
    // No horizontal padding: the button's width comes from the layout it sits in.
    face.paddingH = 0;
    return face;
}

QBoxLayout* spacedRow(QWidget* left, QWidget* right) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(left, 0, Qt::AlignVCenter);
    // The stretch takes all the spare width, which pushes `right` to the far edge.
    row->addStretch(1);
    row->addWidget(right, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace lumaquill::inspector_parts
