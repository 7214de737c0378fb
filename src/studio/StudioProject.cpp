// The project as the studio's data: the manifest and media it would save, and a project read from
// disk (or restored) made the studio's. The document commands are StudioProjectSession's.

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
#include "studio/DialogProjectPanels.h"
#include "studio/EditLimits.h"
#include "studio/GuideSteps.h"
#include "studio/MainThread.h"
#include "studio/ProjectDocument.h"
#include "studio/ProjectStatusText.h"
#include "studio/RecoveryStore.h"
#include "studio/StudioProjectSession.h"
#include "studio/StudioViewModel.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace fs = std::filesystem;

// ---- the project as data ---------------------------------------------------------------------

ProjectManifest StudioViewModel::currentManifest() const {
    // Snapshot of everything the studio saves, used by saving, by autosaved recovery copies and by
    // the new and demo commands as a base whose look settings they keep; media paths become plain
    // strings here, unlike currentMedia().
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
    manifest.manualCuts = manualCuts_;
    manifest.zoomBlocks = zoomBlocks_;
    manifest.hiddenAutoZooms = hiddenAutoZooms_;
    manifest.trim = trim_;
    manifest.splits = splits_;
    manifest.speedRanges = speedRanges_;
    manifest.speedSound = speedSound_;
    manifest.dubLanguages = dubLanguages_;
    manifest.sopSteps = sopSteps_;
    manifest.captions = captions_;
    manifest.useEnglishDub = useEnglishDub_;
    manifest.waveformPeaks = waveformPeaks_;
    manifest.zoomSettings = zoomSettings_;
    manifest.aspectPreset = aspectPreset_;
    manifest.export4K = export4K_;
    manifest.exportChoice = exportChoice_;
    manifest.showCaptions = showCaptions_;
    manifest.autoCutFillers = autoCutFillers_;
    manifest.deepFilterEnabled = deepFilterEnabled_;
    manifest.activeLanguageID = activeLanguageID_.toStdString();
    manifest.proof = proof();
    // The JSON text kept in unknownManifestMembers_ is parsed back into the manifest so it goes
    // out again with a save; when that text is empty, the manifest's member is left as
    // default-constructed.
    if (!unknownManifestMembers_.empty()) manifest.unknownMembers = Json::parse(unknownManifestMembers_);
    return manifest;
}

// Keeps the media as paths; saveTo() keeps a copy of this so finishSave() can tell which media the
// studio still uses when the write completes.
ProjectMedia StudioViewModel::currentMedia() const {
    ProjectMedia media;
    media.sourceVideo = sourceVideoURL_;
    media.cleanedAudio = cleanedAudioURL_;
    for (const auto& [language, track] : dubbedAudioURLs_) media.dubTracks[language.toStdString()] = track;
    return media;
}

void StudioViewModel::startNewTake(std::vector<InteractionEvent> events) {
    // Computed here because events is moved into setEvents() below.
    std::vector<SOPStep> steps = guideStepsFromClicks(events);
    // Dubs and captions were made from the previous take's voice.
    std::vector<DubLanguage> languages = defaultDubLanguages();
    // The source-status language keeps its status and gets the "Studio Voice" engine; every other
    // language is set back to queued with "Local Voice", and every sample line is emptied.
    for (DubLanguage& language : languages) {
        language.sampleLine.clear();
        if (language.status == DubLanguage::DubStatus::source) {
            language.engine = "Studio Voice";
        } else {
            language.status = DubLanguage::DubStatus::queued;
            language.engine = "Local Voice";
        }
    }
    beginChange();
    setEvents(std::move(events));
    setSopSteps(std::move(steps));
    setFillerCuts({});
    setManualCuts({});
    setZoomBlocks({});
    setHiddenAutoZooms({});
    setTrim(TrimRange{});
    setSplits({});
    setSpeedRanges({});
    setCaptions({});
    setDubLanguages(std::move(languages));
    setMeasuredFigures(std::nullopt, std::nullopt);
    // The cleaned and dubbed audio are dropped directly, without setters.
    cleanedAudioURL_.reset();
    dubbedAudioURLs_.clear();
    endChange();
    // Edits of the previous take cannot be undone onto this one.
    undoStack_->clear();
    // Runs after the clear so the new take counts as an edit; newProject() calls markSaved() right
    // after this so that an empty take has nothing to save.
    markEdited();
}

void StudioViewModel::applyProject(const ProjectManifest& manifest, const ProjectMedia& media,
                                   const std::optional<fs::path>& folder, std::optional<QImage> picture,
                                   bool restored) {
    // Playback stops before any of the old take's data is replaced.
    if (isPlaying_) togglePlayback();
    // The background open below compares this number when it completes, so only the newest
    // applyProject() call installs its video.
    const std::uint64_t generation = ++importGeneration_;  // results of a running import are dropped
    // While true, markEdited() returns early, so the setters below do not count as edits; it is
    // cleared before the saved or edited state is set at the end.
    applyingProject_ = true;
    videoFrameGenerator_.reset();
    // Set to -1 together with the generator reset above.
    lastFetchedFrameBucket_ = -1;

    beginChange();
    setProjectTitle(QString::fromStdString(manifest.title));
    setDuration(manifest.duration);
    setEvents(manifest.events);
    setFillerCuts(manifest.fillerCuts);
    setManualCuts(manifest.manualCuts);
    setZoomBlocks(manifest.zoomBlocks);
    setHiddenAutoZooms(manifest.hiddenAutoZooms);
    setTrim(manifest.trim);
    setSplits(manifest.splits);
    setSpeedRanges(manifest.speedRanges);
    setSpeedSound(manifest.speedSound);
    setDubLanguages(manifest.dubLanguages);
    setSopSteps(manifest.sopSteps);
    setCaptions(manifest.captions);
    setUseEnglishDub(manifest.useEnglishDub);
    setWaveformPeaks(manifest.waveformPeaks);
    // A project written by hand or by another version may hold numbers the controls cannot show.
    SpringZoomSettings zoom = manifest.zoomSettings;
    zoom.maxZoom = edit_limits::zoomDepth.clamp(zoom.maxZoom);
    zoom.windowPadding = edit_limits::windowPadding.clamp(zoom.windowPadding);
    zoom.splitPosition = edit_limits::splitPosition.clamp(zoom.splitPosition);
    setZoomSettings(zoom);
    // Uses the backdrop as read, before any clamping.
    setSelectedWallpaperCategory(category(manifest.zoomSettings.backdrop));
    setAspectPreset(manifest.aspectPreset);
    setExport4K(manifest.export4K);
    // Assigned directly, with no setter.
    exportChoice_ = manifest.exportChoice;
    setShowCaptions(manifest.showCaptions);
    setAutoCutFillers(manifest.autoCutFillers);
    setDeepFilterEnabled(manifest.deepFilterEnabled);
    setActiveLanguageID(QString::fromStdString(manifest.activeLanguageID));
    sourceVideoURL_ = media.sourceVideo;
    cleanedAudioURL_ = media.cleanedAudio;
    dubbedAudioURLs_.clear();
    for (const auto& [language, track] : media.dubTracks)
        dubbedAudioURLs_[QString::fromStdString(language)] = track;
    // An empty member set is kept as an empty string, which currentManifest() then skips.
    unknownManifestMembers_ =
        manifest.unknownMembers.empty() ? std::string() : manifest.unknownMembers.dump();
    // The previous project's picture never stays: without one the project shows nothing (yet).
    sourceImage_ = picture && !picture->isNull() ? std::move(*picture) : QImage();
    // A texture is made only when there is both a compositor and a picture; otherwise it is null.
    sourceTexture_ = compositor_ && !sourceImage_.isNull() ? compositor_->makeTexture(sourceImage_) : nullptr;
    emit sourceFrameChanged();
    // A NaN or infinite playhead becomes 0, then it is clamped to the duration: for example 42
    // with a 30 s duration gives 30, and a negative duration gives an upper bound of 0.
    const double playhead = std::isfinite(manifest.currentTime) ? manifest.currentTime : 0.0;
    setCurrentTime(std::clamp(playhead, 0.0, std::max(duration_, 0.0)));
    // The engine's own figures stay as the project kept them; the others follow the data.
    setMeasuredFigures(manifest.proof.snrGainDB, manifest.proof.parakeetRTFx);
    endChange();
    // The edits of the project that was there cannot be undone into this one.
    undoStack_->clear();
    // The folder is set after endChange(), and only emits projectFolderChanged when it differs.
    project_->setFolder(folder);
    applyingProject_ = false;
    // The next autosave tick then writes a copy of this project even if its revision matches the
    // last copy's.
    project_->markRecoveryStale();
    // A restored project counts as unsaved; an opened or new one is marked saved at its current
    // revision and undo index, which also makes the stack clean.
    if (restored) {
        markEdited();
    } else {
        project_->markSaved(project_->editRevision(), undoStack_->index());
    }

    // Without a source video, projectOpened is emitted before this returns; with one, it is
    // emitted only after the background open below.
    if (!sourceVideoURL_) {
        emit projectOpened();
        return;
    }
    struct Movie {
        std::shared_ptr<VideoFrameGenerator> generator;
        std::optional<QImage> frame;
        std::shared_ptr<SourceTexture> texture;
    };
    // The worker opens the movie, copies the frame at the playhead as it was at this call, and
    // makes its texture with the compositor captured now.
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
            // A later applyProject() has changed the generation, so this result is dropped and
            // this call emits no projectOpened.
            if (generation != studio.importGeneration_) return;
            Movie movie = result.get();
            // The generator is installed even when no frame came back; it is null when opening the
            // movie threw.
            studio.videoFrameGenerator_ = std::move(movie.generator);
            if (movie.frame) {
                studio.sourceImage_ = std::move(*movie.frame);
                // If the studio has lost its compositor meanwhile, the texture made on the worker
                // is not kept.
                studio.sourceTexture_ = studio.compositor_ ? std::move(movie.texture) : nullptr;
                emit studio.sourceFrameChanged();
            }
            emit studio.projectOpened();
        });
}

// The files the read reported as missing are extended with the still picture when its file cannot
// be loaded as an image, and the status line names them all after "Opened <title>".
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
    // Placed first in the recent list only after the project has been applied.
    project_->rememberRecentProject(project.folder);
    setStatusLabel(QStringLiteral("Opened ") + projectTitle_ + missingSuffix(missing));
}

// ---- the project document (StudioProjectSession) --------------------------------------------

const std::optional<fs::path>& StudioViewModel::projectFolder() const { return project_->folder(); }
// These members forward to the project session, which holds the folder, the saved state, the
// recent list and the recovery copies.
bool StudioViewModel::hasUnsavedChanges() const { return project_->hasUnsavedChanges(); }
bool StudioViewModel::isSavingProject() const { return project_->isSaving(); }
QStringList StudioViewModel::recentProjects() const { return project_->recentProjects(); }
void StudioViewModel::setProjectPanels(std::unique_ptr<ProjectPanels> panels) {
    project_->setPanels(std::move(panels));
}
void StudioViewModel::whenChangesSettled(std::function<void()> proceed) {
    project_->whenChangesSettled(std::move(proceed));
}
void StudioViewModel::enableRecovery(int intervalMs) { project_->enableRecovery(intervalMs); }
const RecoverySession* StudioViewModel::recoverySession() const { return project_->recoverySession(); }
void StudioViewModel::autosaveRecovery() { project_->autosaveRecovery(); }
void StudioViewModel::discardRecovery() { project_->discardRecovery(); }
void StudioViewModel::offerRecovery() { project_->offerRecovery(); }
void StudioViewModel::restoreRecovery(const RecoveredProject& project) { project_->restoreRecovery(project); }
void StudioViewModel::noteRecordingStarted(std::optional<fs::path> movie) {
    project_->noteRecordingStarted(std::move(movie));
}
void StudioViewModel::newProject() { project_->newProject(); }
void StudioViewModel::openDemoProject() { project_->openDemo(); }
void StudioViewModel::openProject() { project_->openProject(); }
void StudioViewModel::openProjectAt(const fs::path& folder) { project_->openAt(folder); }
bool StudioViewModel::saveProject() { return project_->save(); }
bool StudioViewModel::saveProjectAs() { return project_->saveAs(); }
bool StudioViewModel::saveProjectTo(const fs::path& folder) { return project_->saveTo(folder); }

// Inside an undo or redo step (undoStepDepth_ above 0), or while a project is being applied, no
// revision is counted.
void StudioViewModel::markEdited() {
    // An undo or redo moves the undo stack, whose clean state says whether it undid the changes.
    if (applyingProject_ || undoStepDepth_ > 0) return;
    project_->markEdited();
}

}  // namespace lumaquill
