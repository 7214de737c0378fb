#pragma once

#include <QString>

namespace lumaquill {

// Where a file dialog opens: the folder last used for that kind of file, else the user's Videos
// folder (XDG_VIDEOS_DIR), else the home folder; never the program's working folder. The last
// folders are kept in QSettings (organisation and application "Lumaquill", group "dialogs").
//
// Main thread only (QSettings of the standard store).
class DialogFolders {
public:
    enum class Kind { movieToImport, exportedMovie, exportFolder, project };

    // An existing folder to start in.
    static QString startFolder(Kind kind);
    // Remembers the folder of a chosen file (or the chosen folder itself, for a folder choice).
    static void remember(Kind kind, const QString& chosen, bool chosenIsFolder);
    // The default when nothing usable is remembered.
    static QString videosFolder();
};

}  // namespace lumaquill
