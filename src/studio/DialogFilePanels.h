#pragma once

#include "studio/DialogFolders.h"
#include "studio/FilePanels.h"

class QFileDialog;

namespace lumaquill {

namespace file_dialogs {
// Whether a dialog can be shown: only in a widget application.
bool canShowDialogs();
// Runs the dialog; the first chosen path, or nothing when it was cancelled or chose nothing.
std::optional<std::filesystem::path> firstChoice(QFileDialog& dialog);
// The same, remembering the chosen folder for the next dialog of that kind (DialogFolders).
std::optional<std::filesystem::path> firstChoice(QFileDialog& dialog, DialogFolders::Kind kind);
}  // namespace file_dialogs

// The file panels as Qt file dialogs over the active window, each opening in the folder last used
// for its kind of file (DialogFolders). Without a widget application (a
// headless job runs on a plain GUI application) no dialog can be shown and every panel answers
// as if cancelled.
class DialogFilePanels : public FilePanels {
public:
    std::optional<std::filesystem::path> chooseExportFile(const QString& defaultName,
                                                          ExportFormat format) override;
    std::optional<std::filesystem::path> chooseFolder(const QString& buttonTitle) override;
    std::optional<std::filesystem::path> chooseCaptionFile(const QString& title) override;
};

}  // namespace lumaquill
