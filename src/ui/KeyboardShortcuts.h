#pragma once

#include <QDialog>
#include <QString>
#include <vector>

namespace lumaquill {

// One line of the keyboard shortcuts list: the keys as the user presses them and what they do.
struct KeyboardShortcut {
    QString keys;
    QString action;
};

// Every keyboard shortcut of the studio, in the order the window lists them: the menus' commands,
// then the timeline deck's keys.
const std::vector<KeyboardShortcut>& keyboardShortcuts();

// The "Keyboard Shortcuts" window (Help menu): a two-column table of keyboardShortcuts(). Not
// modal; main thread only.
class KeyboardShortcutsDialog : public QDialog {
    Q_OBJECT

public:
    explicit KeyboardShortcutsDialog(QWidget* parent = nullptr);
};

}  // namespace lumaquill
