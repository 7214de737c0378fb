#include "ui/StudioControl.h"

#include <QKeyEvent>

namespace lumaquill {

StudioControl::StudioControl(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

bool StudioControl::isPressKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return false;
    return event.key() == Qt::Key_Space || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

bool StudioControl::event(QEvent* event) {
    // Offered the key before the window's shortcuts see it: a focused control keeps its own keys.
    if (event->type() == QEvent::ShortcutOverride && isPressKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QAbstractButton::event(event);
}

void StudioControl::keyPressEvent(QKeyEvent* event) {
    // Space presses on the key's release (QAbstractButton's own handling); Enter and Return at once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isPressKey(*event)) {
        if (!event->isAutoRepeat() && isEnabled()) click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace lumaquill
