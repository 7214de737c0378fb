/*
 * Keeps one remembered folder per dialog kind in QSettings under a per-kind key, and answers start
 * folders checked to exist, falling back to the Videos location, then home.
 */
#include "studio/DialogFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace lumaquill {

namespace {

QString key(DialogFolders::Kind kind) {
    switch (kind) {
        case DialogFolders::Kind::movieToImport:
            return QStringLiteral("dialogs/movieToImport");
        case DialogFolders::Kind::exportedMovie:
            return QStringLiteral("dialogs/exportedMovie");
        case DialogFolders::Kind::exportFolder:
            return QStringLiteral("dialogs/exportFolder");
        case DialogFolders::Kind::project:
            return QStringLiteral("dialogs/project");
    }
    // Reached only for a value outside the four enumerators, which the switch covers.
    return QStringLiteral("dialogs/other");
}

// A fresh QSettings object per call, always naming the same organisation and application store.
QSettings store() { return QSettings(QStringLiteral("Lumaquill"), QStringLiteral("Lumaquill")); }

}  // namespace

QString DialogFolders::videosFolder() {
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QFileInfo(videos).isDir()) return videos;
    return QDir::homePath();
}

QString DialogFolders::startFolder(Kind kind) {
    const QString remembered = store().value(key(kind)).toString();
    // A remembered folder since deleted or replaced by a file is ignored rather than handed to the
    // dialog.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
    return videosFolder();
}

void DialogFolders::remember(Kind kind, const QString& chosen, bool chosenIsFolder) {
    // An empty choice leaves the remembered folder unchanged.
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    // For a file /x/y/clip.mp4 this stores /x/y; for a chosen folder /x/y it stores /x/y itself.
    const QString folder = chosenIsFolder ? info.absoluteFilePath() : info.absolutePath();
    store().setValue(key(kind), folder);
}

}  // namespace lumaquill
