#pragma once

#include <QColor>
#include <QString>

#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"

class QBoxLayout;
class QLabel;
class QWidget;

namespace lumaquill::inspector_parts {

// The building blocks the inspector pages share.

// One line of text in the studio font.
QLabel* label(const QString& text, double size, StudioTheme::Weight weight, const QColor& color,
              bool monospaced = false);
// A hairline rule across the page.
QWidget* divider();
// A plain text button: the text alone, no fill, no border, with a little room round it.
StudioButton::Face textButtonFace(const QString& text, double size, StudioTheme::Weight weight,
                                  const QColor& ink);
// A full-width action button of the given height on a rounded rectangle.
StudioButton::Face actionFace(const QString& text, double height, double radius, const QColor& ink,
                              const QColor& fill, const QColor& border);
// A horizontal row: `left`, a flexible space, `right`.
QBoxLayout* spacedRow(QWidget* left, QWidget* right);

}  // namespace lumaquill::inspector_parts
