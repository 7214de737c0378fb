#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace lumaquill {

class ProjectPanels;
class RecoverySession;
class StudioViewModel;
struct ProjectMedia;
struct ProjectSaveOutcome;
struct RecoveredProject;

// The studio's project document and its recovery copies: new, open, save and save as, the
// unsaved-changes question, the recent projects, autosave and recovery. A child of the studio state
// object, which forwards its project commands here and announces the outcomes with its signals
// (projectFolderChanged, hasUnsavedChangesChanged, recentProjectsChanged, projectSaved,
// projectSaveFailed).
//
// Contract: main thread only; reading and writing project folders and recovery copies run on
// worker threads. The project has unsaved changes from a change that is not an undoable edit
// (markEdited) until a save that started after it succeeds, and while the studio's undo stack is
// away from its clean state (the state of the last save, or of the project as opened or replaced). One save
// at a time. A recovery copy is written at most once per tick (enableRecovery) and only when there is news;
// it is removed once nothing is unsaved and no recording runs.
class StudioProjectSession : public QObject {
    Q_OBJECT

public:
    explicit StudioProjectSession(StudioViewModel& studio);
    ~StudioProjectSession() override;

    const std::optional<std::filesystem::path>& folder() const { return folder_; }
    void setFolder(const std::optional<std::filesystem::path>& folder);
    bool hasUnsavedChanges() const;
    // Emits hasUnsavedChangesChanged when hasUnsavedChanges() differs from what was last announced.
    void announceUnsavedChanges();
    bool isSaving() const { return saving_; }
    std::uint64_t editRevision() const { return editRevision_; }

    void markEdited();
    // A save of the edits up to `revision` succeeded; the undo stack becomes clean when it is still
    // at `undoIndex` (no step was made or undone while saving).
    void markSaved(std::uint64_t revision, int undoIndex);
    // Media moved or a recording started or ended: the next tick writes a recovery copy.
    void markRecoveryStale() { recoveryStale_ = true; }

    void setPanels(std::unique_ptr<ProjectPanels> panels);
    ProjectPanels& panels();

    void whenChangesSettled(std::function<void()> proceed);
    // New: an empty project ("Untitled.pelliwick", no movie, no take). Demo: the demo sample.
    // Both keep the look and settle unsaved changes first.
    void newProject();
    void openDemo();
    void openProject();
    void openAt(const std::filesystem::path& folder);
    bool save();
    bool saveAs();
    bool saveTo(const std::filesystem::path& folder);

    QStringList recentProjects() const;
    void rememberRecentProject(const std::filesystem::path& folder);

    void enableRecovery(int intervalMs);
    const RecoverySession* recoverySession() const { return recoverySession_.get(); }
    void autosaveRecovery();
    void discardRecovery();
    void noteRecordingStarted(std::optional<std::filesystem::path> movie);
    void offerRecovery();
    void restoreRecovery(const RecoveredProject& project);

private:
    void finishSave(std::uint64_t revision, int undoIndex, const ProjectMedia& before,
                    const ProjectSaveOutcome& outcome, const std::filesystem::path& folder);

    StudioViewModel& studio_;
    std::optional<std::filesystem::path> folder_;
    std::uint64_t editRevision_ = 0;
    std::uint64_t savedRevision_ = 0;
    bool announcedUnsaved_ = false;
    bool saving_ = false;
    std::unique_ptr<ProjectPanels> panels_;
    std::shared_ptr<RecoverySession> recoverySession_;
    QTimer* recoveryTimer_ = nullptr;
    std::uint64_t recoveryCounter_ = 0;          // numbers the recovery writes and clears
    std::uint64_t recoveryWrittenRevision_ = 0;  // editRevision_ of the last copy asked for
    bool recoveryStale_ = false;                 // media moved or a recording started or ended
    bool recoveryWriteInFlight_ = false;
    std::optional<std::filesystem::path> recordingInProgress_;
};

}  // namespace lumaquill
