#pragma once

#include <QString>
#include <filesystem>
#include <optional>

namespace lumaquill {

// The questions the studio's project commands ask the user. Called on the main thread; each call
// is modal and returns the user's answer.
class ProjectPanels {
public:
    enum class UnsavedChanges { save, discard, cancel };

    virtual ~ProjectPanels() = default;

    // A project folder (or its project.json) to open; nothing when the user cancels.
    virtual std::optional<std::filesystem::path> chooseProjectToOpen() = 0;
    // Where to save the project: a folder path proposed as `defaultName` ("<title>.pelliwick");
    // nothing when the user cancels.
    virtual std::optional<std::filesystem::path> chooseProjectLocation(const QString& defaultName) = 0;
    // Whether to save the changes to the project `title` before it is closed.
    virtual UnsavedChanges askToSaveChanges(const QString& title) = 0;
    // Whether to restore the unsaved changes to `title` that a studio which ended unexpectedly
    // left behind (false: they are discarded).
    virtual bool askToRestore(const QString& title) = 0;
};

}  // namespace lumaquill
