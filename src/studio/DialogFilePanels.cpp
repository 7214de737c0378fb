/*
 * Shared helpers run a QFileDialog modally, turn its first selection into a path and record its
 * folder in DialogFolders. Each of the three panels configures a dialog, starts it in the folder
 * remembered for its kind and hands it to firstChoice. Every panel first checks canShowDialogs and
 * returns nothing without a widget application.
 */
#include "studio/DialogFilePanels.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

#include "studio/DialogFolders.h"

namespace lumaquill {

namespace file_dialogs {

// A plain QCoreApplication or QGuiApplication fails the cast, so headless runs answer false.
bool canShowDialogs() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

std::optional<std::filesystem::path> firstChoice(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    // QFile::encodeName gives the local file-name bytes, the reverse of the decodeName used when
    // the folder is remembered.
    return std::filesystem::path(QFile::encodeName(chosen.front()).toStdString());
}

std::optional<std::filesystem::path> firstChoice(QFileDialog& dialog, DialogFolders::Kind kind) {
    std::optional<std::filesystem::path> chosen = firstChoice(dialog);
    if (chosen) {
        // In Directory mode the chosen folder itself is remembered; for a file, or for a project
        // folder, its containing folder is remembered instead.
        DialogFolders::remember(
            kind, QFile::decodeName(QByteArray::fromStdString(chosen->string())),
            // a project is a folder: the next one is looked for beside it
            dialog.fileMode() == QFileDialog::Directory && kind != DialogFolders::Kind::project);
    }
    return chosen;
}

}  // namespace file_dialogs

using file_dialogs::canShowDialogs;
using file_dialogs::firstChoice;

std::optional<std::filesystem::path> DialogFilePanels::chooseExportFile(const QString& defaultName,
                                                                        ExportFormat format) {
    if (!canShowDialogs()) return std::nullopt;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // substr(1) drops the extension's leading character, the dot, so the suffix reads e.g. "webm".
    const std::string_view extension = exportFileExtension(format).substr(1);
    const QString suffix = QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
    const bool picture = isAnimatedImageFormat(format);
    // The MIME filter is built from the suffix: animated images get image/<suffix>, such as
    // image/gif, and videos get video/<suffix>, such as video/mp4.
    dialog.setMimeTypeFilters({(picture ? QStringLiteral("image/") : QStringLiteral("video/")) + suffix});
    // A name typed without an extension gets this suffix appended.
    dialog.setDefaultSuffix(suffix);
    dialog.setDirectory(DialogFolders::startFolder(DialogFolders::Kind::exportedMovie));
    dialog.selectFile(defaultName);
    return firstChoice(dialog, DialogFolders::Kind::exportedMovie);
}

std::optional<std::filesystem::path> DialogFilePanels::chooseFolder(const QString& buttonTitle) {
    if (!canShowDialogs()) return std::nullopt;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, buttonTitle);
    // Folder choices have their own remembered place, separate from single exported movies.
    dialog.setDirectory(DialogFolders::startFolder(DialogFolders::Kind::exportFolder));
    return firstChoice(dialog, DialogFolders::Kind::exportFolder);
}

std::optional<std::filesystem::path> DialogFilePanels::chooseCaptionFile(const QString& title) {
    if (!canShowDialogs()) return std::nullopt;
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Both letter cases are listed so uppercase extensions match where the filter is
    // case-sensitive.
    dialog.setNameFilters(
        {QStringLiteral("Captions (*.srt *.vtt *.SRT *.VTT)"), QStringLiteral("All files (*)")});
    // Caption files share the movie-import folder kind, so this panel opens where the last movie
    // or caption was picked.
    dialog.setDirectory(DialogFolders::startFolder(DialogFolders::Kind::movieToImport));
    return firstChoice(dialog, DialogFolders::Kind::movieToImport);
}

}  // namespace lumaquill
