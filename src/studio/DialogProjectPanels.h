#pragma once

#include "studio/ProjectPanels.h"

namespace lumaquill {

// The project questions as Qt dialogs over the active window. Without a QApplication (headless
// jobs) nothing is shown: no file is chosen, changes are not saved, nothing is restored.
class DialogProjectPanels : public ProjectPanels {
public:
    std::optional<std::filesystem::path> chooseProjectToOpen() override;
    std::optional<std::filesystem::path> chooseProjectLocation(const QString& defaultName) override;
    UnsavedChanges askToSaveChanges(const QString& title) override;
    bool askToRestore(const QString& title) override;
};

}  // namespace lumaquill
