/*
 * Keeps the studio's project document: its folder, whether it has unsaved changes, the new, demo,
 * open and save commands, the recent-projects list and autosaved recovery copies. Unsaved state
 * compares an edit revision counter with the revision last saved, together with the undo stack's
 * clean flag, and hasUnsavedChangesChanged fires only when that answer flips. Reading a project,
 * writing it and writing recovery copies run through runInBackground, with their results handled
 * back on the session; saving_ stays set from saveTo() until finishSave(), so a second save
 * meanwhile is refused. Commands that replace the project go through whenChangesSettled(), which
 * may ask to save first and then waits for projectSaved.
 */
#include "studio/StudioProjectSession.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/demo/DemoSampleFactory.h"
#include "engine/media/MediaError.h"
#include "engine/media/VideoFrameGenerator.h"
#include "engine/render/SpringCompositor.h"
#include "studio/ContainedPath.h"
#include "studio/DialogProjectPanels.h"
#include "studio/EditLimits.h"
#include "studio/MainThread.h"
#include "studio/ProjectDocument.h"
#include "studio/ProjectStatusText.h"
#include "studio/RecoveryStore.h"
#include "studio/StudioViewModel.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace fs = std::filesystem;

namespace {

// Preferences key of the recent list, which holds folder paths with the newest first.
const QString kRecentProjectsKey = QStringLiteral("pelliwick.recentProjects");
constexpr int kMaxRecentProjects = 8;
constexpr const char* kDemoTitle = "Launch.pelliwick";
constexpr const char* kNewTitle = "Untitled.pelliwick";
constexpr double kDemoPlayhead = 15.35;

}  // namespace

// Parented to the studio, so Qt deletes it along with the studio.
StudioProjectSession::StudioProjectSession(StudioViewModel& studio) : QObject(&studio), studio_(studio) {}

StudioProjectSession::~StudioProjectSession() = default;

void StudioProjectSession::setPanels(std::unique_ptr<ProjectPanels> panels) { panels_ = std::move(panels); }

ProjectPanels& StudioProjectSession::panels() {
    // Dialog panels are made on first use unless setPanels() gave others before that.
    if (!panels_) panels_ = std::make_unique<DialogProjectPanels>();
    return *panels_;
}

void StudioProjectSession::setFolder(const std::optional<fs::path>& folder) {
    // An unchanged folder emits no signal.
    if (folder_ == folder) return;
    folder_ = folder;
    emit studio_.projectFolderChanged();
}

// ---- changes ---------------------------------------------------------------------------------

bool StudioProjectSession::hasUnsavedChanges() const {
    // Either check makes the project unsaved: for example, saved at revision 5 and then edited to
    // revision 6, or an undo that moves the stack off its clean index.
    return editRevision_ != savedRevision_ || !studio_.undoStack().isClean();
}

void StudioProjectSession::announceUnsavedChanges() {
    // announcedUnsaved_ holds the last state announced, so the signal fires only on a change.
    if (announcedUnsaved_ == hasUnsavedChanges()) return;
    announcedUnsaved_ = !announcedUnsaved_;
    emit studio_.hasUnsavedChangesChanged();
}

void StudioProjectSession::markEdited() {
    ++editRevision_;
    announceUnsavedChanges();
}

void StudioProjectSession::markSaved(std::uint64_t revision, int undoIndex) {
    savedRevision_ = revision;
    QUndoStack& stack = studio_.undoStack();
    // If edits came while a background save ran, the undo index has moved from the one captured at
    // the start of the save, so the stack is not marked clean: for example, a save started at
    // index 4 that finishes at index 5 leaves the project unsaved.
    if (stack.index() == undoIndex) stack.setClean();
    announceUnsavedChanges();
    // The recovery copy is removed only when nothing is unsaved and no recording is running.
    if (!hasUnsavedChanges() && !recordingInProgress_) discardRecovery();
}

void StudioProjectSession::whenChangesSettled(std::function<void()> proceed) {
    if (!hasUnsavedChanges()) {
        proceed();
        return;
    }
    // Cancel drops proceed without running it.
    switch (panels().askToSaveChanges(studio_.projectTitle())) {
        case ProjectPanels::UnsavedChanges::cancel:
            return;
        case ProjectPanels::UnsavedChanges::discard:
            proceed();
            return;
        case ProjectPanels::UnsavedChanges::save:
            break;
    }
    // Proceeds once this save has succeeded; a failed or refused save ends the request.
    auto links = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    const auto unlink = [links] {
        QObject::disconnect(links->first);
        QObject::disconnect(links->second);
    };
    links->first = connect(&studio_, &StudioViewModel::projectSaved, this, [unlink, proceed] {
        // proceed is copied first because disconnecting may release the lambda that holds it.
        const std::function<void()> next = proceed;
        unlink();
        next();
    });
    links->second = connect(&studio_, &StudioViewModel::projectSaveFailed, this, unlink);
    // A false return means the save never started (one already running, or no location chosen), so
    // no signal will come and the links are removed now; a save that starts but fails is reported
    // through projectSaveFailed.
    if (!save()) unlink();
}

// ---- commands --------------------------------------------------------------------------------

void StudioProjectSession::newProject() {
    whenChangesSettled([this] {
        // The look stays as the user set it; there is no take yet.
        ProjectManifest manifest = studio_.currentManifest();
        manifest.title = kNewTitle;
        manifest.duration = 0;
        manifest.currentTime = 0;
        manifest.events.clear();
        manifest.fillerCuts.clear();
        manifest.dubLanguages = defaultDubLanguages();
        manifest.sopSteps.clear();
        manifest.waveformPeaks.clear();
        manifest.proof = QuillProofMetrics{};
        manifest.exportChoice = ExportChoice{};
        manifest.unknownMembers = Json::object();
        // Applied without media, folder or picture; startNewTake() then clears the take and marks
        // an edit, which the markSaved() call below takes back.
        studio_.applyProject(manifest, ProjectMedia{}, std::nullopt, std::nullopt, false);
        studio_.startNewTake({});
        markSaved(editRevision_, studio_.undoStack().index());  // a new project starts with nothing to save
        studio_.setStatusLabel(QStringLiteral("New project"));
    });
}

void StudioProjectSession::openDemo() {
    // Unlike newProject(), no new take is started: applyProject() clears the undo stack and marks
    // the demo saved.
    whenChangesSettled([this] {
        DemoSampleFactory::SampleBundle sample = DemoSampleFactory::makeLivingSample();
        // The look stays as the user set it; the data is the demo sample's.
        ProjectManifest manifest = studio_.currentManifest();
        manifest.title = kDemoTitle;
        manifest.duration = sample.duration;
        manifest.currentTime = kDemoPlayhead;
        manifest.events = std::move(sample.events);
        manifest.fillerCuts = std::move(sample.fillerCuts);
        manifest.dubLanguages = defaultDubLanguages();
        manifest.sopSteps = std::move(sample.sopSteps);
        manifest.waveformPeaks = std::move(sample.waveformPeaks);
        manifest.proof = sample.proof;
        manifest.manualCuts.clear();
        manifest.zoomBlocks.clear();
        manifest.hiddenAutoZooms.clear();
        manifest.trim = TrimRange{};
        manifest.splits.clear();
        manifest.speedRanges.clear();
        manifest.captions.clear();
        manifest.unknownMembers = Json::object();
        studio_.applyProject(manifest, ProjectMedia{}, std::nullopt, std::move(sample.sourceImage), false);
        studio_.setStatusLabel(QStringLiteral("Demo project"));
    });
}

void StudioProjectSession::openProject() {
    whenChangesSettled([this] {
        // An empty path is treated like a cancelled dialog.
        if (auto folder = panels().chooseProjectToOpen(); folder && !folder->empty()) openAt(*folder);
    });
}

void StudioProjectSession::openAt(const fs::path& folder) {
    // Only the name shown in status lines is derived here: "/x/Talk.pelliwick/" and
    // "/x/Talk.pelliwick/" plus the manifest name both show "Talk.pelliwick", while the read gets
    // the path as given.
    fs::path shown = folder.lexically_normal();
    if (shown.filename().empty()) shown = shown.parent_path();
    if (shown.filename() == ProjectDocument::manifestName) shown = shown.parent_path();
    const QString name = qtPath(shown.filename());
    studio_.setStatusLabel(QStringLiteral("Opening ") + name + QStringLiteral("…"));
    runInBackground(
        this, [folder] { return ProjectDocument::read(folder); },
        [name](StudioProjectSession& session, std::future<OpenedProject> result) {
            StudioViewModel& studio = session.studio_;
            OpenedProject opened;
            try {
                opened = result.get();
            } catch (const std::exception& error) {
                studio.setStatusLabel(QStringLiteral("Cannot open ") + name + QStringLiteral(": ") +
                                      QString::fromUtf8(error.what()));
                return;
            }
            studio.applyOpenedProject(opened);
        });
}

bool StudioProjectSession::save() {
    // A project without a folder yet goes through the location dialog.
    if (folder_) return saveTo(*folder_);
    return saveAs();
}

bool StudioProjectSession::saveAs() {
    if (saving_) return false;
    const std::optional<fs::path> chosen = panels().chooseProjectLocation(studio_.projectTitle());
    if (!chosen || chosen->empty()) return false;
    fs::path folder = chosen->lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();
    // The extension is added when missing ("Demo" becomes "Demo.pelliwick"), and the title changes
    // before the write, so it stays changed even if the write fails.
    if (folder.extension() != ".pelliwick") folder += ".pelliwick";
    const QString title = qtPath(folder.filename());
    studio_.setProjectTitle(title);
    return saveTo(folder);
}

bool StudioProjectSession::saveTo(const fs::path& folder) {
    if (saving_) return false;
    ProjectSaveRequest request;
    // Made absolute here so the folder stored afterwards does not depend on the working directory.
    request.folder = fs::absolute(folder).lexically_normal();
    request.manifest = studio_.currentManifest();
    request.media = studio_.currentMedia();
    if (!studio_.sourceImage().isNull()) request.stillPicture = studio_.sourceImage();
    // Working files that a running job may still open are copied, not moved.
    request.moveWorkingFiles = !studio_.isExporting() && !studio_.isProcessingAI() && !studio_.isRecording();
    // The revision and undo index are taken now, so edits made while the write runs stay unsaved
    // after finishSave().
    const std::uint64_t revision = editRevision_;
    const int undoIndex = studio_.undoStack().index();
    // A snapshot of the media before the write, compared in finishSave() to see which paths the
    // studio still uses.
    const ProjectMedia before = request.media;
    const fs::path target = request.folder;
    saving_ = true;
    studio_.setStatusLabel(QStringLiteral("Saving ") + studio_.projectTitle() + QStringLiteral("…"));
    runInBackground(
        this, [request = std::move(request)] { return ProjectDocument::write(request); },
        [revision, undoIndex, before, target](StudioProjectSession& session,
                                              std::future<ProjectSaveOutcome> outcome) {
            session.finishSave(revision, undoIndex, before, outcome.get(), target);
        });
    return true;
}

void StudioProjectSession::finishSave(std::uint64_t revision, int undoIndex, const ProjectMedia& before,
                                      const ProjectSaveOutcome& outcome, const fs::path& folder) {
    // Cleared first so both the failure and success paths allow the next save.
    saving_ = false;
    // Media that were moved or copied in: the studio follows them, unless it has other media now.
    if (studio_.sourceVideoURL() == before.sourceVideo) studio_.setSourceVideoURL(outcome.media.sourceVideo);
    if (studio_.cleanedAudioURL() == before.cleanedAudio)
        studio_.setCleanedAudioURL(outcome.media.cleanedAudio);
    // A dub language whose path is still the one sent to the write follows the path the write
    // placed it at, or is dropped when the outcome has none for it; dubs changed or added
    // meanwhile are left alone.
    std::map<QString, fs::path> dubbedAudioURLs = studio_.dubbedAudioURLs();
    for (const auto& [language, track] : before.dubTracks) {
        const auto current = dubbedAudioURLs.find(QString::fromStdString(language));
        if (current == dubbedAudioURLs.end() || current->second != track) continue;
        const auto placed = outcome.media.dubTracks.find(language);
        if (placed != outcome.media.dubTracks.end()) {
            current->second = placed->second;
        } else {
            dubbedAudioURLs.erase(current);
        }
    }
    studio_.setDubbedAudioURLs(std::move(dubbedAudioURLs));
    // Set on failure too, so the next autosave tick writes a fresh copy.
    recoveryStale_ = true;
    if (outcome.error) {
        studio_.setStatusLabel(QStringLiteral("Save failed: ") + QString::fromStdString(*outcome.error));
        emit studio_.projectSaveFailed();
        return;
    }
    // Keeps the members that were actually written, so the next save writes the same.
    studio_.unknownManifestMembers_ =
        outcome.written.unknownMembers.empty() ? std::string() : outcome.written.unknownMembers.dump();
    setFolder(folder);
    rememberRecentProject(folder);
    markSaved(revision, undoIndex);
    studio_.setStatusLabel(QStringLiteral("Saved ") + studio_.projectTitle() +
                           missingSuffix(outcome.missing));
    emit studio_.projectSaved();
}

// ---- recent projects -------------------------------------------------------------------------

QStringList StudioProjectSession::recentProjects() const {
    // Returns nothing when settings are not persisted; folders that are no longer directories are
    // left out of the answer but stay in the store.
    if (!studio_.persistSettings()) return {};
    QStringList existing;
    for (const QString& folder : studio_.openPreferencesStore()->value(kRecentProjectsKey).toStringList()) {
        if (QFileInfo(folder).isDir()) existing << folder;
    }
    return existing;
}

void StudioProjectSession::rememberRecentProject(const fs::path& folder) {
    if (!studio_.persistSettings()) return;
    const auto store = studio_.openPreferencesStore();
    QStringList folders = store->value(kRecentProjectsKey).toStringList();
    const QString entry = qtPath(folder);
    // A folder already listed moves to the front: [A, B, C] after opening B becomes [B, A, C], and
    // a ninth entry pushes the oldest out.
    folders.removeAll(entry);
    folders.prepend(entry);
    while (folders.size() > kMaxRecentProjects) folders.removeLast();
    store->setValue(kRecentProjectsKey, folders);
    store->sync();
    emit studio_.recentProjectsChanged();
}

// ---- autosave and recovery -------------------------------------------------------------------

void StudioProjectSession::enableRecovery(int intervalMs) {
    // A second call does nothing, so the interval of the first call stays.
    if (recoverySession_) return;
    workingfiles::ensureFolder();
    try {
        recoverySession_ = std::make_shared<RecoverySession>(workingfiles::recoveryFolder());
    } catch (const std::exception&) {
        return;  // no place for recovery copies: the studio works on without them
    }
    // Parented to the session, so the timer stops and is deleted with it.
    recoveryTimer_ = new QTimer(this);
    recoveryTimer_->setInterval(intervalMs);
    connect(recoveryTimer_, &QTimer::timeout, this, &StudioProjectSession::autosaveRecovery);
    recoveryTimer_->start();
}

void StudioProjectSession::autosaveRecovery() {
    // Returns while a copy is still being written, so copies never overlap.
    if (!recoverySession_ || recoveryWriteInFlight_) return;
    if (!hasUnsavedChanges() && !recordingInProgress_) return;
    // Nothing is written when this revision already has a copy and nothing has marked it stale.
    if (!recoveryStale_ && recoveryWrittenRevision_ == editRevision_) return;
    recoveryStale_ = false;
    recoveryWrittenRevision_ = editRevision_;
    recoveryWriteInFlight_ = true;
    std::string text = recovery::encode(studio_.currentManifest(), folder_, recordingInProgress_);
    runInBackground(
        this,
        [session = recoverySession_, counter = ++recoveryCounter_, text = std::move(text)] {
            session->write(counter, text);
        },
        [](StudioProjectSession& session, std::future<void> written) {
            // Cleared before the result is checked, so a failed write does not block later ticks.
            session.recoveryWriteInFlight_ = false;
            try {
                written.get();
            } catch (const std::exception&) {
                session.recoveryStale_ = true;  // tried again at the next tick
            }
        });
}

void StudioProjectSession::discardRecovery() {
    if (!recoverySession_) return;
    // The clear takes the next counter too, and the revision counts as written so the next tick
    // does not write it again.
    recoverySession_->clear(++recoveryCounter_);
    recoveryWrittenRevision_ = editRevision_;
    recoveryStale_ = false;
}

void StudioProjectSession::noteRecordingStarted(std::optional<fs::path> movie) {
    // A copy naming a finished recording stays until the next copy, a save or a close replaces it:
    // the stopped recording becomes the project right after this.
    recordingInProgress_ = std::move(movie);
    recoveryStale_ = true;
    // Only a running recording writes a copy at once; a stop just marks the copy stale.
    if (recordingInProgress_) autosaveRecovery();
}

void StudioProjectSession::offerRecovery() {
    // Only the front entry is offered; any others stay in the recovery folder.
    const std::vector<RecoveredProject> left = recovery::pending(workingfiles::recoveryFolder());
    if (left.empty()) return;
    const RecoveredProject& newest = left.front();
    if (panels().askToRestore(QString::fromStdString(newest.manifest.title))) {
        restoreRecovery(newest);
    } else {
        // Declining removes that copy, so it is not offered again.
        recovery::discard(newest);
    }
}

void StudioProjectSession::restoreRecovery(const RecoveredProject& project) {
    std::vector<std::string> missing;
    // Only the media that can still be restored from the working folder are kept; the rest are
    // collected in missing and named in the status line.
    const ProjectMedia media = recovery::restorableMedia(project, workingfiles::folder(), missing);
    // Passed as restored, so the project counts as unsaved and the recovery copy is discarded only
    // after it has been applied.
    studio_.applyProject(project.manifest, media, project.projectFolder, std::nullopt, true);
    recovery::discard(project);
    studio_.setStatusLabel(QStringLiteral("Restored ") + studio_.projectTitle() + missingSuffix(missing));
    // The movie a recording was writing when the studio ended plays up to its last fragment.
    if (project.recordingInProgress) {
        // The movie is imported only when it is a real file inside the working folder.
        if (auto movie = realFileWithin(*project.recordingInProgress, {workingfiles::folder()}))
            studio_.importVideo(*movie);
    }
}

}  // namespace lumaquill
