// The studio's project document: new, open, save, the unsaved-changes question, autosave and
// recovery.

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/demo/DemoSampleFactory.h"
#include "engine/media/MediaError.h"
#include "engine/media/VideoFrameGenerator.h"
#include "engine/render/SpringCompositor.h"
#include "studio/ContainedPath.h"
#include "studio/DialogProjectPanels.h"
#include "studio/MainThread.h"
#include "studio/ProjectDocument.h"
#include "studio/RecoveryStore.h"
#include "studio/StudioViewModel.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace fs = std::filesystem;

namespace {

const QString kRecentProjectsKey = QStringLiteral("pelliwick.recentProjects");
constexpr int kMaxRecentProjects = 8;
constexpr const char* kDemoTitle = "Launch.pelliwick";
constexpr double kDemoPlayhead = 15.35;

QString qtPath(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

QString missingSuffix(const std::vector<std::string>& missing) {
    if (missing.empty()) return {};
    QStringList names;
    for (const auto& name : missing) names << QString::fromStdString(name);
    return QStringLiteral(" · missing ") + names.join(QStringLiteral(", "));
}

}  // namespace

void StudioViewModel::setProjectPanels(std::unique_ptr<ProjectPanels> panels) {
    projectPanels_ = std::move(panels);
}

ProjectPanels& StudioViewModel::projectPanels() {
    if (!projectPanels_) projectPanels_ = std::make_unique<DialogProjectPanels>();
    return *projectPanels_;
}

// ---- changes ---------------------------------------------------------------------------------

void StudioViewModel::markEdited() {
    if (applyingProject_) return;
    const bool wasChanged = hasUnsavedChanges();
    ++editRevision_;
    if (!wasChanged) emit hasUnsavedChangesChanged();
}

void StudioViewModel::markSaved(std::uint64_t revision) {
    const bool wasChanged = hasUnsavedChanges();
    savedRevision_ = revision;
    if (wasChanged != hasUnsavedChanges()) emit hasUnsavedChangesChanged();
    if (!hasUnsavedChanges() && !recordingInProgress_) discardRecovery();
}

void StudioViewModel::whenChangesSettled(std::function<void()> proceed) {
    if (!hasUnsavedChanges()) {
        proceed();
        return;
    }
    switch (projectPanels().askToSaveChanges(projectTitle_)) {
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
    links->first = connect(this, &StudioViewModel::projectSaved, this, [unlink, proceed] {
        const std::function<void()> next = proceed;
        unlink();
        next();
    });
    links->second = connect(this, &StudioViewModel::projectSaveFailed, this, unlink);
    if (!saveProject()) unlink();
}

// ---- the project as data ---------------------------------------------------------------------

ProjectManifest StudioViewModel::currentManifest() const {
    ProjectManifest manifest;
    manifest.title = projectTitle_.toStdString();
    manifest.duration = duration_;
    manifest.currentTime = currentTime_;
    if (sourceVideoURL_) manifest.sourceVideo = sourceVideoURL_->string();
    if (cleanedAudioURL_) manifest.cleanedAudio = cleanedAudioURL_->string();
    for (const auto& [language, track] : dubbedAudioURLs_)
        manifest.dubTracks[language.toStdString()] = track.string();
    manifest.events = events_;
    manifest.fillerCuts = fillerCuts_;
    manifest.dubLanguages = dubLanguages_;
    manifest.sopSteps = sopSteps_;
    manifest.waveformPeaks = waveformPeaks_;
    manifest.zoomSettings = zoomSettings_;
    manifest.aspectPreset = aspectPreset_;
    manifest.export4K = export4K_;
    manifest.showCaptions = showCaptions_;
    manifest.autoCutFillers = autoCutFillers_;
    manifest.deepFilterEnabled = deepFilterEnabled_;
    manifest.activeLanguageID = activeLanguageID_.toStdString();
    manifest.proof = proof_;
    if (!unknownManifestMembers_.empty()) manifest.unknownMembers = Json::parse(unknownManifestMembers_);
    return manifest;
}

ProjectMedia StudioViewModel::currentMedia() const {
    ProjectMedia media;
    media.sourceVideo = sourceVideoURL_;
    media.cleanedAudio = cleanedAudioURL_;
    for (const auto& [language, track] : dubbedAudioURLs_) media.dubTracks[language.toStdString()] = track;
    return media;
}

void StudioViewModel::applyProject(const ProjectManifest& manifest, const ProjectMedia& media,
                                   const std::optional<fs::path>& folder, std::optional<QImage> picture,
                                   bool restored) {
    if (isPlaying_) togglePlayback();
    const std::uint64_t generation = ++importGeneration_;  // results of a running import are dropped
    applyingProject_ = true;
    videoFrameGenerator_.reset();
    lastFetchedFrameBucket_ = -1;

    setProjectTitle(QString::fromStdString(manifest.title));
    setDuration(manifest.duration);
    setEvents(manifest.events);
    setFillerCuts(manifest.fillerCuts);
    setDubLanguages(manifest.dubLanguages);
    setSopSteps(manifest.sopSteps);
    setWaveformPeaks(manifest.waveformPeaks);
    setZoomSettings(manifest.zoomSettings);
    setSelectedWallpaperCategory(category(manifest.zoomSettings.backdrop));
    setAspectPreset(manifest.aspectPreset);
    setExport4K(manifest.export4K);
    setShowCaptions(manifest.showCaptions);
    setAutoCutFillers(manifest.autoCutFillers);
    setDeepFilterEnabled(manifest.deepFilterEnabled);
    setActiveLanguageID(QString::fromStdString(manifest.activeLanguageID));
    sourceVideoURL_ = media.sourceVideo;
    cleanedAudioURL_ = media.cleanedAudio;
    dubbedAudioURLs_.clear();
    for (const auto& [language, track] : media.dubTracks)
        dubbedAudioURLs_[QString::fromStdString(language)] = track;
    unknownManifestMembers_ =
        manifest.unknownMembers.empty() ? std::string() : manifest.unknownMembers.dump();
    if (picture && !picture->isNull()) {
        sourceImage_ = std::move(*picture);
        sourceTexture_ = compositor_ ? compositor_->makeTexture(sourceImage_) : nullptr;
        emit sourceFrameChanged();
    }
    const double playhead = std::isfinite(manifest.currentTime) ? manifest.currentTime : 0.0;
    setCurrentTime(std::clamp(playhead, 0.0, std::max(duration_, 0.0)));
    rebuildTimeline();
    // The engine's own figures stay as the project kept them; the others follow the data.
    QuillProofMetrics proof = proof_;
    proof.snrGainDB = manifest.proof.snrGainDB;
    proof.parakeetRTFx = manifest.proof.parakeetRTFx;
    setProof(proof);
    if (projectFolder_ != folder) {
        projectFolder_ = folder;
        emit projectFolderChanged();
    }
    applyingProject_ = false;
    recoveryStale_ = true;
    if (restored) {
        markEdited();
    } else {
        markSaved(editRevision_);
    }

    if (!sourceVideoURL_) {
        emit projectOpened();
        return;
    }
    struct Movie {
        std::shared_ptr<VideoFrameGenerator> generator;
        std::optional<QImage> frame;
        std::shared_ptr<SourceTexture> texture;
    };
    runInBackground(
        this,
        [movie = *sourceVideoURL_, at = currentTime_, compositor = compositor_] {
            Movie opened;
            try {
                opened.generator = std::make_shared<VideoFrameGenerator>(movie);
                opened.frame = opened.generator->copyImage(at);
                if (compositor) opened.texture = compositor->makeTexture(*opened.frame);
            } catch (const MediaError&) {
                // No frames: the still picture stays; a generator that opened is kept.
            }
            return opened;
        },
        [generation](StudioViewModel& studio, std::future<Movie> result) {
            if (generation != studio.importGeneration_) return;
            Movie movie = result.get();
            studio.videoFrameGenerator_ = std::move(movie.generator);
            if (movie.frame) {
                studio.sourceImage_ = std::move(*movie.frame);
                studio.sourceTexture_ = studio.compositor_ ? std::move(movie.texture) : nullptr;
                emit studio.sourceFrameChanged();
            }
            emit studio.projectOpened();
        });
}

void StudioViewModel::applyOpenedProject(const OpenedProject& project) {
    std::vector<std::string> missing = project.missing;
    std::optional<QImage> picture;
    if (project.media.sourceImage) {
        QImage image(qtPath(*project.media.sourceImage));
        if (image.isNull()) {
            missing.push_back(*project.manifest.sourceImage);
        } else {
            picture = std::move(image);
        }
    }
    applyProject(project.manifest, project.media, project.folder, std::move(picture), false);
    rememberRecentProject(project.folder);
    setStatusLabel(QStringLiteral("Opened ") + projectTitle_ + missingSuffix(missing));
}

// ---- commands --------------------------------------------------------------------------------

void StudioViewModel::newProject() {
    whenChangesSettled([this] {
        DemoSampleFactory::SampleBundle sample = DemoSampleFactory::makeLivingSample();
        // The look stays as the user set it; the data is the demo sample's.
        ProjectManifest manifest = currentManifest();
        manifest.title = kDemoTitle;
        manifest.duration = sample.duration;
        manifest.currentTime = kDemoPlayhead;
        manifest.events = std::move(sample.events);
        manifest.fillerCuts = std::move(sample.fillerCuts);
        manifest.dubLanguages = defaultDubLanguages();
        manifest.sopSteps = std::move(sample.sopSteps);
        manifest.waveformPeaks = std::move(sample.waveformPeaks);
        manifest.proof = sample.proof;
        manifest.unknownMembers = Json::object();
        applyProject(manifest, ProjectMedia{}, std::nullopt, std::move(sample.sourceImage), false);
        setStatusLabel(QStringLiteral("New project"));
    });
}

void StudioViewModel::openProject() {
    whenChangesSettled([this] {
        if (auto folder = projectPanels().chooseProjectToOpen(); folder && !folder->empty())
            openProjectAt(*folder);
    });
}

void StudioViewModel::openProjectAt(const fs::path& folder) {
    fs::path shown = folder.lexically_normal();
    if (shown.filename().empty()) shown = shown.parent_path();
    if (shown.filename() == ProjectDocument::manifestName) shown = shown.parent_path();
    const QString name = qtPath(shown.filename());
    setStatusLabel(QStringLiteral("Opening ") + name + QStringLiteral("…"));
    runInBackground(
        this, [folder] { return ProjectDocument::read(folder); },
        [name](StudioViewModel& studio, std::future<OpenedProject> result) {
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

bool StudioViewModel::saveProject() {
    if (projectFolder_) return saveProjectTo(*projectFolder_);
    return saveProjectAs();
}

bool StudioViewModel::saveProjectAs() {
    if (isSavingProject_) return false;
    const std::optional<fs::path> chosen = projectPanels().chooseProjectLocation(projectTitle_);
    if (!chosen || chosen->empty()) return false;
    fs::path folder = chosen->lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();
    if (folder.extension() != ".pelliwick") folder += ".pelliwick";
    const QString title = qtPath(folder.filename());
    if (title != projectTitle_) setProjectTitle(title);
    return saveProjectTo(folder);
}

bool StudioViewModel::saveProjectTo(const fs::path& folder) {
    if (isSavingProject_) return false;
    ProjectSaveRequest request;
    request.folder = fs::absolute(folder).lexically_normal();
    request.manifest = currentManifest();
    request.media = currentMedia();
    if (!sourceImage_.isNull()) request.stillPicture = sourceImage_;
    // Working files that a running job may still open are copied, not moved.
    request.moveWorkingFiles = !isExporting_ && !isProcessingAI_ && !isRecording_;
    const std::uint64_t revision = editRevision_;
    const ProjectMedia before = request.media;
    const fs::path target = request.folder;
    isSavingProject_ = true;
    setStatusLabel(QStringLiteral("Saving ") + projectTitle_ + QStringLiteral("…"));
    runInBackground(
        this, [request = std::move(request)] { return ProjectDocument::write(request); },
        [revision, before, target](StudioViewModel& studio, std::future<ProjectSaveOutcome> outcome) {
            studio.finishSave(revision, before, outcome.get(), target);
        });
    return true;
}

void StudioViewModel::finishSave(std::uint64_t revision, const ProjectMedia& before,
                                 const ProjectSaveOutcome& outcome, const fs::path& folder) {
    isSavingProject_ = false;
    // Media that were moved or copied in: the studio follows them, unless it has other media now.
    if (sourceVideoURL_ == before.sourceVideo) sourceVideoURL_ = outcome.media.sourceVideo;
    if (cleanedAudioURL_ == before.cleanedAudio) cleanedAudioURL_ = outcome.media.cleanedAudio;
    for (const auto& [language, track] : before.dubTracks) {
        const auto current = dubbedAudioURLs_.find(QString::fromStdString(language));
        if (current == dubbedAudioURLs_.end() || current->second != track) continue;
        const auto placed = outcome.media.dubTracks.find(language);
        if (placed != outcome.media.dubTracks.end()) {
            current->second = placed->second;
        } else {
            dubbedAudioURLs_.erase(current);
        }
    }
    recoveryStale_ = true;
    if (outcome.error) {
        setStatusLabel(QStringLiteral("Save failed: ") + QString::fromStdString(*outcome.error));
        emit projectSaveFailed();
        return;
    }
    unknownManifestMembers_ =
        outcome.written.unknownMembers.empty() ? std::string() : outcome.written.unknownMembers.dump();
    if (projectFolder_ != folder) {
        projectFolder_ = folder;
        emit projectFolderChanged();
    }
    rememberRecentProject(folder);
    markSaved(revision);
    setStatusLabel(QStringLiteral("Saved ") + projectTitle_ + missingSuffix(outcome.missing));
    emit projectSaved();
}

// ---- recent projects -------------------------------------------------------------------------

QStringList StudioViewModel::recentProjects() const {
    if (!persistSettings_) return {};
    QStringList existing;
    for (const QString& folder : openPreferencesStore()->value(kRecentProjectsKey).toStringList()) {
        if (QFileInfo(folder).isDir()) existing << folder;
    }
    return existing;
}

void StudioViewModel::rememberRecentProject(const fs::path& folder) {
    if (!persistSettings_) return;
    const auto store = openPreferencesStore();
    QStringList folders = store->value(kRecentProjectsKey).toStringList();
    const QString entry = qtPath(folder);
    folders.removeAll(entry);
    folders.prepend(entry);
    while (folders.size() > kMaxRecentProjects) folders.removeLast();
    store->setValue(kRecentProjectsKey, folders);
    store->sync();
    emit recentProjectsChanged();
}

// ---- autosave and recovery -------------------------------------------------------------------

void StudioViewModel::enableRecovery(int intervalMs) {
    if (recoverySession_) return;
    workingfiles::ensureFolder();
    try {
        recoverySession_ = std::make_shared<RecoverySession>(workingfiles::recoveryFolder());
    } catch (const std::exception&) {
        return;  // no place for recovery copies: the studio works on without them
    }
    recoveryTimer_ = new QTimer(this);
    recoveryTimer_->setInterval(intervalMs);
    connect(recoveryTimer_, &QTimer::timeout, this, &StudioViewModel::autosaveRecovery);
    recoveryTimer_->start();
}

void StudioViewModel::autosaveRecovery() {
    if (!recoverySession_ || recoveryWriteInFlight_) return;
    if (!hasUnsavedChanges() && !recordingInProgress_) return;
    if (!recoveryStale_ && recoveryWrittenRevision_ == editRevision_) return;
    recoveryStale_ = false;
    recoveryWrittenRevision_ = editRevision_;
    recoveryWriteInFlight_ = true;
    std::string text = recovery::encode(currentManifest(), projectFolder_, recordingInProgress_);
    runInBackground(
        this,
        [session = recoverySession_, counter = ++recoveryCounter_, text = std::move(text)] {
            session->write(counter, text);
        },
        [](StudioViewModel& studio, std::future<void> written) {
            studio.recoveryWriteInFlight_ = false;
            try {
                written.get();
            } catch (const std::exception&) {
                studio.recoveryStale_ = true;  // tried again at the next tick
            }
        });
}

void StudioViewModel::discardRecovery() {
    if (!recoverySession_) return;
    recoverySession_->clear(++recoveryCounter_);
    recoveryWrittenRevision_ = editRevision_;
    recoveryStale_ = false;
}

void StudioViewModel::noteRecordingStarted(std::optional<fs::path> movie) {
    // A copy naming a finished recording stays until the next copy, a save or a close replaces it:
    // the stopped recording becomes the project right after this.
    recordingInProgress_ = std::move(movie);
    recoveryStale_ = true;
    if (recordingInProgress_) autosaveRecovery();
}

void StudioViewModel::offerRecovery() {
    const std::vector<RecoveredProject> left = recovery::pending(workingfiles::recoveryFolder());
    if (left.empty()) return;
    const RecoveredProject& newest = left.front();
    if (projectPanels().askToRestore(QString::fromStdString(newest.manifest.title))) {
        restoreRecovery(newest);
    } else {
        recovery::discard(newest);
    }
}

void StudioViewModel::restoreRecovery(const RecoveredProject& project) {
    std::vector<std::string> missing;
    const ProjectMedia media = recovery::restorableMedia(project, workingfiles::folder(), missing);
    applyProject(project.manifest, media, project.projectFolder, std::nullopt, true);
    recovery::discard(project);
    setStatusLabel(QStringLiteral("Restored ") + projectTitle_ + missingSuffix(missing));
    // The movie a recording was writing when the studio ended plays up to its last fragment.
    if (project.recordingInProgress) {
        if (auto movie = realFileWithin(*project.recordingInProgress, {workingfiles::folder()}))
            importVideo(*movie);
    }
}

}  // namespace lumaquill
