/*
 * Asks the project questions with modal dialogs: two file dialogs choose a project folder to open
 * or a place to save one, sharing the project kind's remembered folder, and two message boxes ask
 * about unsaved or recovered changes. Without a widget application each returns its most cautious
 * answer: nothing chosen, cancel, or no restore.
 */
#include "studio/DialogProjectPanels.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "studio/DialogFilePanels.h"

namespace lumaquill {

using file_dialogs::canShowDialogs;
using file_dialogs::firstChoice;

std::optional<std::filesystem::path> DialogProjectPanels::chooseProjectToOpen() {
    if (!canShowDialogs()) return std::nullopt;
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Open Project"));
    // The object name makes the panel findable through QObject::findChild.
    dialog.setObjectName(QStringLiteral("openProjectPanel"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A project is opened as a folder, so Directory mode with ShowDirsOnly allows only folders to
    // be chosen.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    dialog.setDirectory(DialogFolders::startFolder(DialogFolders::Kind::project));
    // The chosen project folder's parent is where the next one is looked for.
    return firstChoice(dialog, DialogFolders::Kind::project);
}

std::optional<std::filesystem::path> DialogProjectPanels::chooseProjectLocation(const QString& defaultName) {
    if (!canShowDialogs()) return std::nullopt;
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Save Project"));
    dialog.setObjectName(QStringLiteral("saveProjectPanel"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The proposed name ends in .pelliwick; a name typed without an extension gets it through
    // setDefaultSuffix.
    dialog.setNameFilters({QStringLiteral("Lumaquill projects (*.pelliwick)")});
    dialog.setDefaultSuffix(QStringLiteral("pelliwick"));
    dialog.setDirectory(DialogFolders::startFolder(DialogFolders::Kind::project));
    dialog.selectFile(defaultName);
    // In AnyFile mode the containing folder is remembered under the project kind, the same place
    // chooseProjectToOpen starts in.
    return firstChoice(dialog, DialogFolders::Kind::project);
}

ProjectPanels::UnsavedChanges DialogProjectPanels::askToSaveChanges(const QString& title) {
    // Cancel without dialogs means the caller neither saves nor throws the changes away.
    if (!canShowDialogs()) return UnsavedChanges::cancel;
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("Do you want to save the changes you made to “%1”?").arg(title));
    box.setInformativeText(QStringLiteral("Your changes will be lost if you don’t save them."));
    QPushButton* save = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Don’t Save"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Save is the default button, so pressing Enter saves rather than discards.
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save) return UnsavedChanges::save;
    if (box.clickedButton() == discard) return UnsavedChanges::discard;
    // Any other outcome, the Cancel button or closing the box, answers cancel.
    return UnsavedChanges::cancel;
}

bool DialogProjectPanels::askToRestore(const QString& title) {
    if (!canShowDialogs()) return false;
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Question);
    box.setText(QStringLiteral("Lumaquill ended unexpectedly while “%1” had unsaved changes.").arg(title));
    box.setInformativeText(QStringLiteral("Do you want to restore them?"));
    QPushButton* restore = box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    // Restore is the default, so pressing Enter keeps the recovered changes.
    box.setDefaultButton(restore);
    box.exec();
    // Only the Restore button restores; Discard or closing the box answers false.
    return box.clickedButton() == restore;
}

}  // namespace lumaquill
