/*
 * Holds the fixed list of keyboard and pointer shortcuts shown to the user, and a dialog that
 * lists them in a read-only two-column table. The list is built on the first call to
 * keyboardShortcuts, and that same vector is returned on every call. The entries are text only:
 * nothing here binds a key to an action.
 */
#include "ui/KeyboardShortcuts.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lumaquill {

const std::vector<KeyboardShortcut>& keyboardShortcuts() {
    // A function-local static is built once on first use, and C++11 makes that first
    // initialisation thread-safe. The keys fields are shown exactly as written, never parsed. Some
    // hold several chords separated by commas, and some describe mouse gestures rather than keys.
    static const std::vector<KeyboardShortcut> list = {
        {QStringLiteral("Ctrl+N"), QStringLiteral("New project")},
        {QStringLiteral("Ctrl+Shift+O"), QStringLiteral("Open a project")},
        {QStringLiteral("Ctrl+O"), QStringLiteral("Import a video")},
        {QStringLiteral("Ctrl+S"), QStringLiteral("Save")},
        {QStringLiteral("Ctrl+Shift+S"), QStringLiteral("Save As")},
        {QStringLiteral("Ctrl+Q"), QStringLiteral("Quit")},
        {QStringLiteral("Ctrl+Z"), QStringLiteral("Undo the last edit")},
        {QStringLiteral("Ctrl+Shift+Z, Ctrl+Y"), QStringLiteral("Redo")},
        {QStringLiteral("Ctrl+["), QStringLiteral("Trim the start to the playhead")},
        {QStringLiteral("Ctrl+]"), QStringLiteral("Trim the end to the playhead")},
        {QStringLiteral("Ctrl+B"), QStringLiteral("Split the clip at the playhead")},
        {QStringLiteral("Ctrl+=, Ctrl++"), QStringLiteral("Zoom in the timeline (about the playhead)")},
        {QStringLiteral("Ctrl+-"), QStringLiteral("Zoom out the timeline")},
        {QStringLiteral("Ctrl+0"), QStringLiteral("Fit the whole take in the timeline")},
        {QStringLiteral("Space"), QStringLiteral("Play or pause")},
        {QStringLiteral("Ctrl+R"), QStringLiteral("Start or stop recording")},
        {QStringLiteral("Ctrl+E"), QStringLiteral("Export MP4")},
        {QStringLiteral("Ctrl+Shift+E"), QStringLiteral("Export 4K UHD MP4")},
        {QStringLiteral("Left, Right"), QStringLiteral("Timeline: one frame back or forward")},
        {QStringLiteral("Shift+Left, Shift+Right"), QStringLiteral("Timeline: one second back or forward")},
        {QStringLiteral("Home, End"), QStringLiteral("Timeline: start or end of the kept part")},
        {QStringLiteral("J, K, L"),
         QStringLiteral("Timeline: play backward, pause, play forward (J or L again: faster)")},
        {QStringLiteral("Drag on the clip"), QStringLiteral("Timeline: select a range")},
        {QStringLiteral("Click on a split clip"), QStringLiteral("Timeline: select the part between splits")},
        {QStringLiteral("Delete, Backspace"), QStringLiteral("Timeline: cut the selected range")},
        {QStringLiteral("Right-click on the clip"),
         QStringLiteral("Timeline: play the selected range at 1.5×, 2×, 4× or 8×, or at normal speed")},
        {QStringLiteral("Z"), QStringLiteral("Timeline: add a zoom at the playhead")},
        {QStringLiteral("Click on a zoom block"),
         QStringLiteral("Timeline: select it; drag it to move it, drag an end to resize it")},
        {QStringLiteral("Up, Down"), QStringLiteral("Timeline: the selected zoom deeper or shallower")},
        {QStringLiteral("Delete, Backspace"), QStringLiteral("Timeline: delete the selected zoom")},
        {QStringLiteral("Click or drag on the preview"),
         QStringLiteral("With a zoom selected: where it zooms to")},
        {QStringLiteral("Escape"), QStringLiteral("Timeline: clear the selection")},
        {QStringLiteral("Ctrl+scroll"), QStringLiteral("Timeline: zoom in or out about the pointer")},
        {QStringLiteral("Scroll, Shift+scroll"),
         QStringLiteral("Timeline: scroll along a zoomed-in timeline")},
        {QStringLiteral("Tab"), QStringLiteral("Move the keyboard focus to the next control")},
        {QStringLiteral("Shift+Tab"), QStringLiteral("Move the keyboard focus to the previous control")},
        {QStringLiteral("Space, Return"), QStringLiteral("Press the focused button, switch or row")},
        {QStringLiteral("Left, Right, Page Up, Page Down, Home, End"),
         QStringLiteral("Move the focused slider")},
    };
    // A reference to the static is returned, so callers share one list and nothing is copied.
    return list;
}

KeyboardShortcutsDialog::KeyboardShortcutsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    const std::vector<KeyboardShortcut>& list = keyboardShortcuts();
    // One row per entry and two columns: keys, then action.
    auto* table = new QTableWidget(static_cast<int>(list.size()), 2, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Keys"), QStringLiteral("Action")});
    table->verticalHeader()->hide();
    // With no editing and no selection, the table can only be read.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        // Each item is created fresh, and the table takes ownership of it.
        table->setItem(row, 0, new QTableWidgetItem(list[static_cast<std::size_t>(row)].keys));
        table->setItem(row, 1, new QTableWidgetItem(list[static_cast<std::size_t>(row)].action));
    }
    // The Keys column is sized to its widest entry, and the Action column takes the rest of the
    // width.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button reports through rejected, so connecting that signal to close is what shuts
    // the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(buttons);
    // A starting size large enough to show most rows without scrolling.
    resize(560, 620);
}

}  // namespace lumaquill
