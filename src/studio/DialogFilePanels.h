#pragma once

#include "studio/FilePanels.h"

namespace lumaquill {

// The file panels as Qt file dialogs over the active window. Without a widget application (a
// headless job runs on a plain GUI application) no dialog can be shown and every panel answers
// as if cancelled.
class DialogFilePanels : public FilePanels {
public:
    std::optional<std::filesystem::path> chooseMovieFile(const QString& defaultName) override;
    std::optional<std::filesystem::path> chooseFolder(const QString& buttonTitle) override;
};

}  // namespace lumaquill
