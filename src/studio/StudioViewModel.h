#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/camera/CameraFrameState.h"
#include "engine/camera/SpringCameraSolver.h"
#include "engine/camera/SpringZoomSegment.h"
#include "engine/capture/CaptureTargetInfo.h"
#include "engine/capture/ScreenRecorderInterface.h"
#include "engine/model/AspectPreset.h"
#include "engine/model/CaptionSegment.h"
#include "engine/model/DubLanguage.h"
#include "engine/model/FillerCutRegion.h"
#include "engine/model/InteractionEvent.h"
#include "engine/model/ManualCut.h"
#include "engine/model/QuillProofMetrics.h"
#include "engine/model/SOPStep.h"
#include "engine/model/SpringZoomSettings.h"
#include "engine/model/TrimRange.h"
#include "engine/model/WallpaperCategory.h"
#include "studio/ExportChoice.h"
#include "studio/InspectorTab.h"
#include "studio/PreviewCompareMode.h"
#include "studio/ProjectEdit.h"
#include "studio/StudioTimeline.h"

class QSettings;
class QTimer;
class QUndoStack;

namespace lumaquill {

class StudioEngineActions;
class StudioExports;
class StudioProjectSession;
class StudioRecordingSession;

struct ExportControl;
class FilePanels;
class FileRevealer;
class ProjectPanels;
class RecoverySession;
struct OpenedProject;
struct ProjectManifest;
struct ProjectMedia;
struct ProjectSaveOutcome;
struct RecoveredProject;
class PreviewAudioPlayer;
class SpringCompositor;
class SourceTexture;
class VideoFrameGenerator;

// The studio's single state object: it owns the project and everything derived from it, and is
// what the views observe. It lives on the main thread: every field is read and written there, and
// each observable field announces every change with its own signal. Its long-running commands are
// carried out by the focused objects it is composed of (each a child with its own contract):
// StudioRecordingSession (recording), StudioEngineActions (clean-up and dubs), StudioExports
// (videos and the guide); project documents and recovery live in StudioProject.cpp.
//
// Setters ignore a value equal to the current one. A change of the project's data (events,
// duration, look, cuts, dubs) first brings everything derived from it up to date (StudioTimeline:
// segments, baked and export timelines, proof figures) and only then announces the field and the
// derived values that changed, so a view repainting on any of those signals sees the new state.
// Several changes made together (applyProject, setLook) announce once, at the end.
//
// Edits the user makes go in as commands (edit(ProjectEdit)), each with its limits; an edit
// that changes nothing announces nothing.
//
// Preferences: nine "pelliwick." keys in QSettings, organisation and application "Lumaquill"
// (~/.config/Lumaquill/Lumaquill.conf); a suite name selects its own file
// (~/.config/Lumaquill/<suite>.conf). They are read once at creation and written, all nine
// together, once the persisted fields have settled (kPreferencesSettleMs after the last change,
// and when the studio is destroyed), only when they differ from what the store holds.
class StudioViewModel : public QObject {
    Q_OBJECT

public:
    // Headless jobs pass persistSettings = false: nothing is then read or written.
    StudioViewModel(std::optional<QImage> customSourceImage, bool persistSettings,
                    std::optional<QString> defaultsSuiteName, QObject* parent = nullptr);
    ~StudioViewModel() override;

    // Observable fields.
    const QString& projectTitle() const { return projectTitle_; }
    double duration() const { return duration_; }
    double currentTime() const { return currentTime_; }
    bool isPlaying() const { return isPlaying_; }
    bool isRecording() const { return isRecording_; }
    bool isExporting() const { return isExporting_; }
    bool isProcessingAI() const { return isProcessingAI_; }
    bool showSupportSheet() const { return showSupportSheet_; }
    const QString& statusLabel() const { return statusLabel_; }
    PreviewCompareMode compareMode() const { return compareMode_; }
    InspectorTab inspectorTab() const { return inspectorTab_; }
    WallpaperCategory selectedWallpaperCategory() const { return selectedWallpaperCategory_; }
    AspectPreset aspectPreset() const { return aspectPreset_; }
    bool export4K() const { return export4K_; }
    // What "Export As…" last wrote in this project (the default MP4 for a new one).
    const ExportChoice& exportChoice() const { return exportChoice_; }
    bool showCaptions() const { return showCaptions_; }
    const SpringZoomSettings& zoomSettings() const { return zoomSettings_; }
    bool autoCutFillers() const { return autoCutFillers_; }
    bool deepFilterEnabled() const { return deepFilterEnabled_; }
    const QString& activeLanguageID() const { return activeLanguageID_; }
    const std::vector<InteractionEvent>& events() const { return events_; }
    const std::vector<SpringZoomSegment>& zoomSegments() const { return timeline_.zoomSegments(); }
    // The user's own zoom blocks and the automatic ones they edited or deleted (zoom_blocks).
    const std::vector<SpringZoomSegment>& zoomBlocks() const { return zoomBlocks_; }
    const std::vector<Uuid>& hiddenAutoZooms() const { return hiddenAutoZooms_; }
    // The zoom segment the user selected on the deck (a view state, not kept with the project);
    // none once no segment has that id.
    const std::optional<Uuid>& selectedZoomBlock() const { return selectedZoomBlock_; }
    // The selected zoom segment, if any.
    std::optional<SpringZoomSegment> selectedZoomSegment() const;
    const std::vector<FillerCutRegion>& fillerCuts() const { return fillerCuts_; }
    // The user's own cuts and trim (seconds of the recording).
    const std::vector<ManualCut>& manualCuts() const { return manualCuts_; }
    const TrimRange& trim() const { return trim_; }
    // The user's splits of the clip (seconds, ascending), the ranges that play faster and what
    // their sound does.
    const std::vector<double>& splits() const { return splits_; }
    const std::vector<SpeedRange>& speedRanges() const { return speedRanges_; }
    SpeedSound speedSound() const { return speedSound_; }
    const std::vector<DubLanguage>& dubLanguages() const { return dubLanguages_; }
    const std::vector<SOPStep>& sopSteps() const { return sopSteps_; }
    // The caption segments (and dub scripts) of each language.
    const CaptionTracks& captions() const { return captions_; }
    // The English export (and preview) speaks the English dub rather than the user's own voice.
    bool useEnglishDub() const { return useEnglishDub_; }
    const std::vector<float>& waveformPeaks() const { return waveformPeaks_; }
    const QuillProofMetrics& proof() const { return timeline_.proof(); }
    const std::vector<CaptureTargetInfo>& availableTargets() const { return availableTargets_; }
    const std::optional<QString>& selectedTargetID() const { return selectedTargetID_; }
    bool axTrusted() const { return axTrusted_; }
    // How far the running video export is, 0 ... 1: the frames rendered, then the mux (or the
    // languages). 0 when an export starts, 1 when it has succeeded, back to 0 when it failed or
    // was cancelled.
    double exportProgress() const { return exportProgress_; }

    void setProjectTitle(QString value);
    void setDuration(double value);
    void setCurrentTime(double value);
    void setIsPlaying(bool value);
    void setIsRecording(bool value);
    void setIsExporting(bool value);
    void setIsProcessingAI(bool value);
    void setShowSupportSheet(bool value);
    void setStatusLabel(QString value);
    void setCompareMode(PreviewCompareMode value);
    void setInspectorTab(InspectorTab value);
    void setSelectedWallpaperCategory(WallpaperCategory value);
    void setAspectPreset(AspectPreset value);        // persisted
    void setExport4K(bool value);                    // persisted
    void setShowCaptions(bool value);                // persisted
    void setZoomSettings(SpringZoomSettings value);  // persisted; does not rebuild the timeline
    void setAutoCutFillers(bool value);              // persisted
    void setDeepFilterEnabled(bool value);           // persisted
    void setActiveLanguageID(QString value);         // persisted
    void setEvents(std::vector<InteractionEvent> value);
    void setFillerCuts(std::vector<FillerCutRegion> value);
    void setManualCuts(std::vector<ManualCut> value);
    void setZoomBlocks(std::vector<SpringZoomSegment> value);
    void setHiddenAutoZooms(std::vector<Uuid> value);
    // An id no zoom segment has reads as none.
    void setSelectedZoomBlock(std::optional<Uuid> value);
    void setTrim(TrimRange value);
    void setSplits(std::vector<double> value);
    void setSpeedRanges(std::vector<SpeedRange> value);
    void setSpeedSound(SpeedSound value);
    void setDubLanguages(std::vector<DubLanguage> value);
    void setSopSteps(std::vector<SOPStep> value);
    void setCaptions(CaptionTracks value);
    void setUseEnglishDub(bool value);
    void setWaveformPeaks(std::vector<float> value);
    // The engine's measured figures for the proof; empty ones read as not measured.
    void setMeasuredFigures(std::optional<double> snrGainDB, std::optional<double> parakeetRTFx);
    void setAvailableTargets(std::vector<CaptureTargetInfo> value);
    void setSelectedTargetID(std::optional<QString> value);
    void setAxTrusted(bool value);
    void setExportProgress(double value);

    // Plain fields.
    const SpringCameraSolver& solver() const { return solver_; }
    const std::shared_ptr<SpringCompositor>& compositor() const { return compositor_; }
    const QImage& sourceImage() const { return sourceImage_; }
    const std::shared_ptr<SourceTexture>& sourceTexture() const { return sourceTexture_; }
    const std::vector<CameraFrameState>& bakedTimeline() const { return timeline_.bakedTimeline().frames; }
    // Everything derived from the project, as one consistent set.
    const StudioTimeline& timeline() const { return timeline_; }
    const std::optional<std::filesystem::path>& sourceVideoURL() const { return sourceVideoURL_; }
    const std::optional<std::filesystem::path>& cleanedAudioURL() const { return cleanedAudioURL_; }
    const std::map<QString, std::filesystem::path>& dubbedAudioURLs() const { return dubbedAudioURLs_; }
    bool isFetchingVideoFrame() const { return isFetchingVideoFrame_; }
    long long lastFetchedFrameBucket() const { return lastFetchedFrameBucket_; }
    bool isTogglingRecording() const;
    // The recording command's own state (pause, elapsed time); the object lives as long as this one.
    StudioRecordingSession& recordingSession() const { return *recording_; }
    bool isLoadingPreferences() const { return isLoadingPreferences_; }
    bool persistSettings() const { return persistSettings_; }
    const std::optional<QString>& defaultsSuiteName() const { return defaultsSuiteName_; }
    bool hasPlaybackTimer() const { return playbackTimer_ != nullptr; }
    const PreviewAudioPlayer* audioPlayer() const { return audioPlayer_.get(); }
    const std::shared_ptr<VideoFrameGenerator>& videoFrameGenerator() const { return videoFrameGenerator_; }

    void setSourceVideoURL(std::optional<std::filesystem::path> url) { sourceVideoURL_ = std::move(url); }
    void setCleanedAudioURL(std::optional<std::filesystem::path> url) { cleanedAudioURL_ = std::move(url); }
    void setDubbedAudioURLs(std::map<QString, std::filesystem::path> urls) {
        dubbedAudioURLs_ = std::move(urls);
    }

    // The platform pieces the commands use. The recorder is shared with the record command's
    // worker jobs; without one, toggleRecording() reports that recording is not available. The
    // panels default to Qt file dialogs, the revealer to the desktop's file manager over D-Bus.
    const std::shared_ptr<ScreenRecorderInterface>& recorder() const;
    void setRecorder(std::shared_ptr<ScreenRecorderInterface> recorder);
    void setFilePanels(std::unique_ptr<FilePanels> panels);
    void setFileRevealer(std::unique_ptr<FileRevealer> revealer);

    // ---- Edits ---------------------------------------------------------------------------
    // The user's edits of the project's look, cuts and trim. An edit that changes something goes
    // on the undo stack as one step (ProjectEditCommand) and is applied; returns whether anything
    // changed.
    bool edit(const ProjectEdit& edit);
    // The edited part of the project as it is now, and a way to put a whole one back.
    ProjectLook look() const;
    void setLook(const ProjectLook& look);
    // The undo stack of the user's edits, named by what they changed ("Zoom Depth"). Cleared when a
    // project is made new, opened or restored; its clean state is the last saved one, and the
    // project has unsaved changes while the stack is away from it (or something that is not an
    // edit, such as a recording or a clean-up, changed the project since the save).
    QUndoStack& undoStack() const { return *undoStack_; }
    // A gesture (a slider or split-line drag): edits of one kind made between begin and end are
    // one undo step. Gestures do not nest; a begin while one is open starts a new one.
    void beginEditGesture();
    void endEditGesture();
    // Used by the undo stack's steps: setLook, as an undo or redo rather than a new edit.
    void applyUndoStep(const ProjectLook& look);

    // Preferences: writes the nine keys now when they differ from the store's (a pending write
    // is then no longer needed).
    static constexpr int kPreferencesSettleMs = 400;
    void persistPreferences();
    bool hasPendingPreferences() const;
    // A look preset by name (edits::ApplyPreset).
    void applyPreset(const QString& name);

    // Derived values.
    DubLanguage activeLanguage() const;
    double effectiveDuration() const { return timeline_.effectiveDuration(); }
    CameraFrameState currentCameraState() const { return timeline_.stateAt(currentTime_); }
    const CameraTimeline& exportTimeline() const { return timeline_.exportTimeline(); }
    // The processed frame at the playhead at preview size (device pixel ratio 2); none without a
    // compositor or source texture.
    std::optional<QImage> renderedPreviewImage() const;
    // The dubbed track of the active language, else the cleaned track, else the movie's own sound
    // (none without a movie).
    std::optional<std::filesystem::path> previewAudioFile() const;

    // Timeline and playback. The derived values follow every change by themselves; this computes
    // all of them again and announces them (the zoom segments, the timeline and the proof).
    void rebuildTimeline();
    void scrub(double t);
    void togglePlayback();
    // One step of playback (the 1/60 s timer calls it; tests may call it directly): the playhead
    // moves playbackRate() frames (times the speed of a sped-up range it is in), over cuts and
    // within the trim. Forward it loops to the start of the kept part; backward it stops at that
    // start.
    void playbackTick();
    // Playback speed and direction: 1 is normal, 2, 4 and 8 faster, negative backward. Its size is
    // kept within 1 ... 8 (0 and NaN read as 1). Sound plays only at 1, and not in sped-up ranges.
    double playbackRate() const { return playbackRate_; }
    void setPlaybackRate(double rate);
    void startPreviewAudioIfAvailable();
    // Asks the movie's frame generator for the picture at t, at most once per 1/24 s bucket of
    // the playhead and one request at a time; the picture replaces the source picture when it
    // arrives (sourceFrameChanged).
    void updateLiveVideoFrameIfNeeded(double t);

    // Import. "Loading video…" at once; the movie is opened and its first frame decoded on a
    // worker thread. A file with no frame to show is refused: the status reads "<file name> is not
    // a movie this program can play: <reason>", the project stays as it was and importFailed()
    // follows. Otherwise the movie becomes the project's (title, duration, first frame) and starts
    // a new take (startNewTake) with the events of "<movie name without extension>.events.json"
    // beside it when there is one; its waveform follows, ending with "Loaded <duration>s" and
    // importFinished(). When another import starts before this one has finished, this one's
    // remaining results are dropped and only the newer one finishes.
    void importVideo(const std::filesystem::path& from);
    // The events file an import reads beside `movie`.
    static std::filesystem::path eventsFileBeside(const std::filesystem::path& movie);

    // A new recording or imported movie: what was measured or made on the previous take no longer
    // holds. The events become `events` and the guide steps those of its clicks (both empty for
    // a take without events); no cuts, no cleaned voice, no dubs (every language queued, with no
    // caption line), no engine figures. The look and the movie are left alone. One announcement.
    void startNewTake(std::vector<InteractionEvent> events);

    // A project with nothing to show yet: no movie and no picture (File > New). The preview then
    // offers to record or import, and the exports wait for a take.
    bool isEmptyProject() const { return !sourceVideoURL_ && sourceImage_.isNull(); }

    // ---- The project document ------------------------------------------------------------
    // A project is kept as a folder "<title>.pelliwick" (ProjectDocument). Edits of the project's
    // data (events, cuts, dubs, guide steps, look, aspect, language, media) mark it changed until
    // it is saved, opened or replaced.
    const std::optional<std::filesystem::path>& projectFolder() const;
    bool hasUnsavedChanges() const;
    bool isSavingProject() const;
    // Project folders saved or opened lately, most recent first (only with preferences on).
    QStringList recentProjects() const;
    void setProjectPanels(std::unique_ptr<ProjectPanels> panels);

    // The project as a manifest with absolute media paths, and those media.
    ProjectManifest currentManifest() const;
    ProjectMedia currentMedia() const;
    // Makes a project read from disk the studio's project, unchanged; its movie's frames are
    // opened on a worker thread afterwards. The status line names media that are missing.
    void applyOpenedProject(const OpenedProject& project);

    // Runs `proceed` once the unsaved changes, if any, are saved or discarded, as the user
    // answers (at once when there are none); never when the user cancels or the save fails.
    void whenChangesSettled(std::function<void()> proceed);

    // Autosave: from now on, while the project has unsaved changes or a recording runs, a
    // recovery copy is written every `intervalMs` (RecoverySession in the working folder's
    // "Recovery" folder). Off unless enabled (the window enables it).
    void enableRecovery(int intervalMs = 2000);
    const RecoverySession* recoverySession() const;
    // Writes the recovery copy when there is news since the last one (the timer calls it).
    void autosaveRecovery();
    // Removes this studio's recovery copy (its changes were discarded or saved).
    void discardRecovery();
    // Offers the newest copy a studio that ended unexpectedly left; restores it or discards it.
    void offerRecovery();
    // Makes a recovered copy the project (with unsaved changes) and removes the copy; a
    // recording that was being written is imported.
    void restoreRecovery(const RecoveredProject& project);

    // The project changed in a way no field announces (its media moved); a save keeps it.
    void markEdited();

public slots:
    // The project commands. New and Open first settle unsaved changes (whenChangesSettled).
    // New gives an empty project ("Untitled.pelliwick": no movie, no take, nothing unsaved); the
    // demo project is the sample the studio opens with.
    void newProject();
    void openDemoProject();
    void openProject();
    // Opens a project folder on a worker thread; a damaged or newer manifest is refused with the
    // reason in the status line and the studio keeps its project.
    void openProjectAt(const std::filesystem::path& folder);
    // Save writes to the project's folder, or asks for one (Save As) when it has none. Each
    // returns whether a save started; the outcome arrives with projectSaved or projectSaveFailed.
    bool saveProject();
    bool saveProjectAs();
    bool saveProjectTo(const std::filesystem::path& folder);

    // The user's commands. Each is called on the main thread and returns at once (the guide export
    // and the panels excepted: they are modal); the work runs on worker threads and every change
    // of this object happens back on the main thread. Outcomes are reported in statusLabel.
    //
    // Starts a recording, or stops the running one and makes it the project. Ignored while a
    // start or stop is in progress.
    void toggleRecording();
    // Has the local engine clean the movie's voice track and propose cuts, then transcribe the
    // cleaned voice into the English captions. Ignored while an engine action runs.
    void runLocalAudioClean();
    // Has the local engine transcribe the cleaned voice (the movie's sound before a clean-up) into
    // the English captions. Ignored while an engine action runs.
    void transcribeVoice();
    // Has the local engine synthesise the dub of the active language, or of every language.
    // Ignored while an engine action runs.
    void generateLocalDubs(bool allNine);
    // Asks for a file and exports the video with the active language's sound there, at 4K or the
    // standard size (export4K decides when force4K is absent). Ignored while exporting or without
    // a compositor.
    void exportCurrentMP4(std::optional<bool> force4K = std::nullopt);
    // Keeps `choice` as the project's export choice (an edit a save keeps), then asks for a file
    // named with the format's extension and exports the video there as chosen, in the same way.
    // The choice is kept even when the panel is cancelled. Ignored while exporting or without a
    // compositor.
    void exportAs(const ExportChoice& choice);
    // Asks for a folder and exports one video per dub language there. Ignored while exporting or
    // without a compositor.
    void exportAllNineLanguages();
    // Asks for a folder and writes the step guide there (synchronously).
    void exportSOPMarkdown();
    // Asks for a folder and writes SubRip and WebVTT captions there, one pair per language.
    void exportCaptions();
    // Asks for a SubRip or WebVTT file and makes it the active language's captions (undoable); a
    // file that cannot be read leaves them as they were, with the reason in statusLabel.
    void importCaptions();
    // Stops the running video export at its next frame or step: its working files are deleted and
    // the chosen file keeps what it held before; the status reads "Export cancelled".
    void cancelExport();

signals:
    void projectTitleChanged();
    void durationChanged();
    void currentTimeChanged();
    void isPlayingChanged();
    void playbackRateChanged();
    void isRecordingChanged();
    void isExportingChanged();
    void isProcessingAIChanged();
    void showSupportSheetChanged();
    void statusLabelChanged();
    void compareModeChanged();
    void inspectorTabChanged();
    void selectedWallpaperCategoryChanged();
    void aspectPresetChanged();
    void export4KChanged();
    void showCaptionsChanged();
    void zoomSettingsChanged();
    void autoCutFillersChanged();
    void deepFilterEnabledChanged();
    void activeLanguageIDChanged();
    void eventsChanged();
    void zoomSegmentsChanged();
    // The baked camera timeline or the export timeline (and the export length) were replaced.
    void timelineChanged();
    void fillerCutsChanged();
    void manualCutsChanged();
    // The user's zoom blocks or the hidden automatic ones.
    void zoomBlocksChanged();
    void selectedZoomBlockChanged();
    void trimChanged();
    void splitsChanged();
    void speedRangesChanged();
    void speedSoundChanged();
    void dubLanguagesChanged();
    void sopStepsChanged();
    void captionsChanged();
    void useEnglishDubChanged();
    void waveformPeaksChanged();
    void proofChanged();
    void availableTargetsChanged();
    void selectedTargetIDChanged();
    void axTrustedChanged();
    void exportProgressChanged();

    void projectFolderChanged();
    void hasUnsavedChangesChanged();
    void recentProjectsChanged();
    void projectSaved();
    void projectSaveFailed();
    // An opened (or restored) project has been applied, its movie's first frame included.
    void projectOpened();

    // sourceImage and sourceTexture were replaced (an imported movie's frame arrived).
    void sourceFrameChanged();
    // An import has applied all its results (the status line shows "Loaded …").
    void importFinished();
    // An import was refused; the project is as it was (the status line says why).
    void importFailed();

private:
    friend class StudioEngineActions;
    friend class StudioExports;
    friend class StudioProjectSession;
    friend class StudioRecordingSession;

    using Signal = void (StudioViewModel::*)();
    // Changes of project data made between beginChange() and endChange() are announced together:
    // the derived values are brought up to date first, then every queued signal is emitted once.
    void beginChange();
    void endChange();
    void announce(Signal signal);
    StudioTimeline::Inputs timelineInputs() const;
    void schedulePreferencesWrite();

    std::unique_ptr<QSettings> openPreferencesStore() const;
    void loadPreferences();
    void stopAudioPlayer();

    struct OpenedMovie;
    void continueImport(std::uint64_t generation, const std::filesystem::path& from, OpenedMovie opened);
    void finishImport(std::uint64_t generation, std::vector<float> peaks, const QString& note);
    // Project document (StudioProject.cpp).
    // Makes `manifest` (with its media at `media`) the project; `restored` leaves it changed.
    void applyProject(const ProjectManifest& manifest, const ProjectMedia& media,
                      const std::optional<std::filesystem::path>& folder, std::optional<QImage> picture,
                      bool restored);
    // The capture movie of the running recording (none once it stops), named in recovery copies.
    void noteRecordingStarted(std::optional<std::filesystem::path> movie);

    void applyLiveFrame(const std::shared_ptr<VideoFrameGenerator>& generator, std::optional<QImage> picture,
                        std::shared_ptr<SourceTexture> texture);

    // Observable fields, initial values as the studio opens.
    QString projectTitle_ = QStringLiteral("Launch.pelliwick");
    double duration_ = 19.1;
    double currentTime_ = 15.35;
    bool isPlaying_ = false;
    double playbackRate_ = 1;
    bool isRecording_ = false;
    bool isExporting_ = false;
    bool isProcessingAI_ = false;
    bool showSupportSheet_ = false;
    QString statusLabel_;
    PreviewCompareMode compareMode_ = PreviewCompareMode::quilled;
    InspectorTab inspectorTab_ = InspectorTab::background;
    WallpaperCategory selectedWallpaperCategory_ = WallpaperCategory::macOS;
    AspectPreset aspectPreset_ = AspectPreset::mac16x10;
    bool export4K_ = false;
    ExportChoice exportChoice_;
    bool showCaptions_ = true;
    SpringZoomSettings zoomSettings_;
    bool autoCutFillers_ = true;
    bool deepFilterEnabled_ = true;
    QString activeLanguageID_ = QStringLiteral("en");
    std::vector<InteractionEvent> events_;
    std::vector<FillerCutRegion> fillerCuts_;
    std::vector<ManualCut> manualCuts_;
    std::vector<SpringZoomSegment> zoomBlocks_;
    std::vector<Uuid> hiddenAutoZooms_;
    std::optional<Uuid> selectedZoomBlock_;
    TrimRange trim_;
    std::vector<double> splits_;
    std::vector<SpeedRange> speedRanges_;
    SpeedSound speedSound_ = SpeedSound::keepPitch;
    std::vector<DubLanguage> dubLanguages_ = defaultDubLanguages();
    std::vector<SOPStep> sopSteps_;
    CaptionTracks captions_;
    bool useEnglishDub_ = false;
    std::vector<float> waveformPeaks_;
    std::optional<double> snrGainDB_;
    std::optional<double> parakeetRTFx_;
    std::vector<CaptureTargetInfo> availableTargets_;
    std::optional<QString> selectedTargetID_;
    bool axTrusted_ = false;

    // Plain fields.
    SpringCameraSolver solver_;
    StudioTimeline timeline_;
    int changeDepth_ = 0;
    std::vector<Signal> pendingSignals_;
    QTimer* preferencesTimer_ = nullptr;
    std::shared_ptr<SpringCompositor> compositor_;
    QImage sourceImage_;
    std::shared_ptr<SourceTexture> sourceTexture_;
    std::optional<std::filesystem::path> sourceVideoURL_;
    std::optional<std::filesystem::path> cleanedAudioURL_;
    std::map<QString, std::filesystem::path> dubbedAudioURLs_;
    QTimer* playbackTimer_ = nullptr;
    std::unique_ptr<PreviewAudioPlayer> audioPlayer_;
    std::shared_ptr<VideoFrameGenerator> videoFrameGenerator_;
    bool isFetchingVideoFrame_ = false;
    long long lastFetchedFrameBucket_ = -1;
    bool isLoadingPreferences_ = false;
    bool persistSettings_;
    std::optional<QString> defaultsSuiteName_;

    double exportProgress_ = 0;
    StudioRecordingSession* recording_ = nullptr;
    StudioEngineActions* engineActions_ = nullptr;
    StudioExports* exports_ = nullptr;
    StudioProjectSession* project_ = nullptr;

    // The user's edits.
    QUndoStack* undoStack_ = nullptr;
    std::uint64_t gestureCount_ = 0;
    std::uint64_t openGesture_ = 0;  // 0 while no gesture is open
    int undoStepDepth_ = 0;          // > 0 while an undo or redo applies its look

    // The project document.
    bool applyingProject_ = false;
    std::string unknownManifestMembers_;  // JSON text of the opened manifest's unknown members

    // Counts imports; a continuation whose number is no longer the latest belongs to an import
    // that a newer one has replaced.
    std::uint64_t importGeneration_ = 0;
};

}  // namespace lumaquill
