#include "studio/DialogFilePanels.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

namespace lumaquill {

namespace file_dialogs {

bool canShowDialogs() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

std::optional<std::filesystem::path> firstChoice(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(chosen.front()).toStdString());
}

}  // namespace file_dialogs

using file_dialogs::canShowDialogs;
using file_dialogs::firstChoice;

std::optional<std::filesystem::path> DialogFilePanels::chooseMovieFile(const QString& defaultName) {
    if (!canShowDialogs()) return std::nullopt;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setMimeTypeFilters({QStringLiteral("video/mp4")});
    dialog.setDefaultSuffix(QStringLiteral("mp4"));
    dialog.selectFile(defaultName);
    return firstChoice(dialog);
}

std::optional<std::filesystem::path> DialogFilePanels::chooseFolder(const QString& buttonTitle) {
    if (!canShowDialogs()) return std::nullopt;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, buttonTitle);
    return firstChoice(dialog);
}

}  // namespace lumaquill
