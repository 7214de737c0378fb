#pragma once

#include <QAbstractButton>

class QKeyEvent;

namespace lumaquill {

// The base of the studio's custom-painted buttons, tiles and switch rows: reached with Tab and
// Shift+Tab only, so a click never takes the keyboard focus from where the user is typing (the
// timeline deck's keys keep working after a click on a button). While focused, Space, Enter and
// Return press it, ahead of any window shortcut on those keys (Space is the window's Play); a
// subclass draws the focus ring with StudioTheme::drawFocusRing while hasFocus().
class StudioControl : public QAbstractButton {
    Q_OBJECT

public:
    explicit StudioControl(QWidget* parent = nullptr);

    // Whether `event` is a key a focused control presses itself with (Space, Enter, Return, with
    // no modifier but the keypad's).
    static bool isPressKey(const QKeyEvent& event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace lumaquill
