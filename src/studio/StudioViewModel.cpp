/*
 * Keeps the studio's editable project and view state, and turns each batch of changes into one
 * recompute and one round of signals. Project setters raise a change depth and queue their signal;
 * the outermost endChange feeds every timeline input to StudioTimeline before the queued and
 * derived signals go out, so listeners to project changes find derived values already current.
 * Edits become undo steps that hold before and after ProjectLook snapshots and are applied back
 * through setLook. Settings are read from a QSettings store at construction and written back after
 * a single-shot settle timer. Playback steps through the times the export keeps, and imports and
 * preview frames are decoded in background jobs whose late results are dropped by a generation
 * number or by comparing the captured frame generator.
 */
#include "studio/StudioViewModel.h"

#include <QFile>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "engine/common/DecimalText.h"
#include "engine/demo/DemoSampleFactory.h"
#include "engine/media/MediaError.h"
#include "engine/media/VideoFrameGenerator.h"
#include "engine/media/WaveformPeaks.h"
#include "engine/render/CompositorError.h"
#include "engine/render/SourceTexture.h"
#include "engine/render/SpringCompositor.h"
#include "engine/render/SpringCompositorFactory.h"
#include "studio/EditLimits.h"
#include "studio/ExportControl.h"
#include "studio/ExportSound.h"
#include "studio/FilePanels.h"
#include "studio/FileRevealer.h"
#include "studio/MainThread.h"
#include "studio/PreviewAudioPlayer.h"
#include "studio/ProjectDocument.h"
#include "studio/ProjectEditCommand.h"
#include "studio/ProjectPanels.h"
#include "studio/RecoveryStore.h"
#include "studio/StudioEngineActions.h"
#include "studio/StudioExports.h"
#include "studio/StudioProjectSession.h"
#include "studio/StudioRecordingSession.h"

namespace lumaquill {

namespace {

// Organization and application names that pick the QSettings store; openPreferencesStore uses the
// suite name in place of kApplication when that name is usable.
const QString kOrganization = QStringLiteral("Lumaquill");
const QString kApplication = QStringLiteral("Lumaquill");

// The stored preference keys: loadPreferences reads each of these nine and persistPreferences
// writes all nine, so a key renamed here is renamed for both.
const QString kBackdropKey = QStringLiteral("pelliwick.backdrop");
const QString kPaddingKey = QStringLiteral("pelliwick.padding");
const QString kMaxZoomKey = QStringLiteral("pelliwick.maxZoom");
const QString kAutoCutKey = QStringLiteral("pelliwick.autoCutFillers");
// This key holds deepFilterEnabled_, both when read and when written.
const QString kStudioVoiceKey = QStringLiteral("pelliwick.studioVoice");
const QString kShowCaptionsKey = QStringLiteral("pelliwick.showCaptions");
const QString kActiveLanguageKey = QStringLiteral("pelliwick.activeLanguageID");
const QString kAspectPresetKey = QStringLiteral("pelliwick.aspectPreset");
const QString kExport4KKey = QStringLiteral("pelliwick.export4K");

// A suite name becomes a file name beside the standard store; one that could reach elsewhere
// (a path separator, "." or "..") or is empty cannot name a store.
bool isUsableSuiteName(const QString& name) {
    // Example: "team" names a store, while "", "..", "a/b" and "a\b" do not, and
    // openPreferencesStore then falls back to the application's own store.
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The store's own conversion of a stored value to a number: text that is no number reads as 0.
double storedDouble(const QVariant& value) {
    bool ok = false;
    // Example: a stored "0.8" gives 0.8 and a stored "wide" gives 0; both callers then clamp the
    // number into the edit limits.
    const double number = value.toDouble(&ok);
    return ok ? number : 0.0;
}

constexpr int kPreviewFrameBuckets = 24;  // live preview frames per second of playhead movement
// How many waveform peaks are taken from an imported movie's sound.
constexpr int kImportPeakCount = 96;

// "Loaded 12.4s": one decimal, with a full stop whatever the process locale says.
QString loadedStatus(double seconds) {
    return QStringLiteral("Loaded %1s").arg(QString::fromStdString(fixedDecimalText(seconds, 1)));
}

// The whole of a small text file; throws std::runtime_error when it cannot be read.
std::string readTextFile(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are on disk; a file that fails to open leaves `in`
    // failed from its construction, so the check after the copy throws, while an empty file that
    // opens gives empty text.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) throw std::runtime_error("cannot read the file");
    return text.str();
}

}  // namespace

// Builds the four helper sessions with a reference to this object, seeds the project from the demo
// sample inside one change, then tries to make the compositor; the sample's source image must be
// in place first because the texture is made from it.
StudioViewModel::StudioViewModel(std::optional<QImage> customSourceImage, bool persistSettings,
                                 std::optional<QString> defaultsSuiteName, QObject* parent)
    : QObject(parent),
      persistSettings_(persistSettings),
      defaultsSuiteName_(std::move(defaultsSuiteName)),
      recording_(new StudioRecordingSession(*this)),
      engineActions_(new StudioEngineActions(*this)),
      exports_(new StudioExports(*this)),
      project_(new StudioProjectSession(*this)) {
    // Parented to this object, so Qt deletes the stack and its commands with the view model.
    undoStack_ = new QUndoStack(this);
    // Undoing back to the saved state clears the unsaved mark; every step is news for recovery.
    connect(undoStack_, &QUndoStack::cleanChanged, project_, &StudioProjectSession::announceUnsavedChanges);
    // A push, an undo and a redo each move the stack's index, so recovery data is marked stale on
    // every one of them.
    connect(undoStack_, &QUndoStack::indexChanged, project_, [this] { project_->markRecoveryStale(); });
    // The project starts as the demo sample (with the caller's picture, if any), its figures as
    // the sample gives them.
    DemoSampleFactory::SampleBundle sample = DemoSampleFactory::makeLivingSample(customSourceImage);
    sourceImage_ = std::move(sample.sourceImage);
    // One change around all the sample's fields: the timeline is computed once, in the matching
    // endChange, and each changed field's signal fires once after that.
    beginChange();
    setDuration(sample.duration);
    setEvents(std::move(sample.events));
    setFillerCuts(std::move(sample.fillerCuts));
    setSopSteps(std::move(sample.sopSteps));
    setWaveformPeaks(std::move(sample.waveformPeaks));
    setMeasuredFigures(sample.proof.snrGainDB, sample.proof.parakeetRTFx);
    // Preferences load inside the same change, so their values join the single recompute; the
    // persisted setters they call schedule no write because isLoadingPreferences_ is set during
    // the load.
    if (persistSettings_) loadPreferences();
    endChange();

    // Any CompositorError, from making the compositor or the texture, leaves both empty;
    // renderedPreviewImage then returns nothing and exportAs refuses to start.
    try {
        compositor_ = makeSpringCompositor();
        sourceTexture_ = compositor_->makeTexture(sourceImage_);
    } catch (const CompositorError&) {
        // The studio runs without a compositor: no preview image, no video export.
        compositor_.reset();
        sourceTexture_.reset();
    }

    // From here on, a change of the project's data is an edit that a save keeps.
    for (auto changed : {&StudioViewModel::projectTitleChanged,
                         &StudioViewModel::durationChanged,
                         &StudioViewModel::eventsChanged,
                         &StudioViewModel::fillerCutsChanged,
                         &StudioViewModel::manualCutsChanged,
                         &StudioViewModel::zoomBlocksChanged,
                         &StudioViewModel::trimChanged,
                         &StudioViewModel::splitsChanged,
                         &StudioViewModel::speedRangesChanged,
                         &StudioViewModel::speedSoundChanged,
                         &StudioViewModel::dubLanguagesChanged,
                         &StudioViewModel::sopStepsChanged,
                         &StudioViewModel::zoomSettingsChanged,
                         &StudioViewModel::aspectPresetChanged,
                         &StudioViewModel::export4KChanged,
                         &StudioViewModel::showCaptionsChanged,
                         &StudioViewModel::autoCutFillersChanged,
                         &StudioViewModel::deepFilterEnabledChanged,
                         &StudioViewModel::activeLanguageIDChanged,
                         &StudioViewModel::captionsChanged,
                         &StudioViewModel::useEnglishDubChanged}) {
        // Connected only after the sample, the preferences and the compositor are set up, so none
        // of that setup marks the project as edited.
        connect(this, changed, this, &StudioViewModel::markEdited);
    }
}

StudioViewModel::~StudioViewModel() {
    // The settle timer is a child of this object and is destroyed with it, so a write still
    // waiting on it would never happen; it is done here instead.
    if (hasPendingPreferences()) persistPreferences();
}

// ---- the commands' objects -------------------------------------------------------------------

bool StudioViewModel::isTogglingRecording() const { return recording_->isToggling(); }
const std::shared_ptr<ScreenRecorderInterface>& StudioViewModel::recorder() const {
    return recording_->recorder();
}
void StudioViewModel::setRecorder(std::shared_ptr<ScreenRecorderInterface> recorder) {
    recording_->setRecorder(std::move(recorder));
}
void StudioViewModel::toggleRecording() { recording_->toggle(); }
void StudioViewModel::runLocalAudioClean() { engineActions_->runLocalAudioClean(); }
void StudioViewModel::transcribeVoice() { engineActions_->transcribeVoice(); }
void StudioViewModel::generateLocalDubs(bool allNine) { engineActions_->generateLocalDubs(allNine); }
void StudioViewModel::exportCurrentMP4(std::optional<bool> force4K) { exports_->exportCurrentMP4(force4K); }
void StudioViewModel::exportAs(const ExportChoice& choice) {
    // Refused while an export runs or when there is no compositor; a choice that differs from the
    // stored one is kept and marked as an edit before the export starts, an equal one marks
    // nothing.
    if (isExporting_ || !compositor_) return;
    if (choice != exportChoice_) {
        exportChoice_ = choice;
        markEdited();
    }
    exports_->exportAs(choice);
}
void StudioViewModel::exportAllNineLanguages() { exports_->exportAllNineLanguages(); }
void StudioViewModel::exportSOPMarkdown() { exports_->exportSOPMarkdown(); }
void StudioViewModel::exportCaptions() { exports_->exportCaptions(); }
void StudioViewModel::importCaptions() { exports_->importCaptions(); }
void StudioViewModel::cancelExport() { exports_->cancelExport(); }
void StudioViewModel::setFilePanels(std::unique_ptr<FilePanels> panels) {
    exports_->setFilePanels(std::move(panels));
}
void StudioViewModel::setFileRevealer(std::unique_ptr<FileRevealer> revealer) {
    exports_->setFileRevealer(std::move(revealer));
}

void StudioViewModel::setExportProgress(double value) {
    // Exact comparison: a progress report equal to the last one emits nothing.
    if (exportProgress_ == value) return;
    exportProgress_ = value;
    emit exportProgressChanged();
}

// ---- changes and their announcements ---------------------------------------------------------

void StudioViewModel::beginChange() { ++changeDepth_; }

// Queues each signal at most once per batch: setZoomSettings called three times during
// loadPreferences still yields a single zoomSettingsChanged.
void StudioViewModel::announce(Signal signal) {
    if (std::find(pendingSignals_.begin(), pendingSignals_.end(), signal) == pendingSignals_.end()) {
        pendingSignals_.push_back(signal);
    }
}

void StudioViewModel::endChange() {
    // Only the outermost endChange does the work. setLook opens a change and then calls setters
    // that open their own, so those inner ends take the depth from 2 back to 1 and return here.
    if (--changeDepth_ > 0) return;
    // Everything derived is current before anyone hears of the change.
    const StudioTimeline::Changes derived = timeline_.update(timelineInputs());
    // The queue is emptied before any signal fires, so a slot that starts a change of its own
    // begins with an empty queue and does not emit these signals a second time.
    const std::vector<Signal> queued = std::exchange(pendingSignals_, {});
    for (Signal signal : queued) (this->*signal)();
    if (derived.zoomSegments) emit zoomSegmentsChanged();
    // A selection whose segment vanished in the recompute, such as a zoom block deleted by this
    // change, is cleared right after zoomSegmentsChanged.
    if (selectedZoomBlock_ && !selectedZoomSegment()) setSelectedZoomBlock(std::nullopt);
    if (derived.bakedTimeline) emit timelineChanged();
    if (derived.proof) emit proofChanged();
}

// Every field StudioTimeline::update compares; a project field that is not copied here never
// causes a recompute, whatever its setter announces.
StudioTimeline::Inputs StudioViewModel::timelineInputs() const {
    StudioTimeline::Inputs in;
    in.events = events_;
    in.duration = duration_;
    in.zoomSettings = zoomSettings_;
    in.fillerCuts = fillerCuts_;
    in.autoCutFillers = autoCutFillers_;
    in.manualCuts = manualCuts_;
    in.zoomBlocks = zoomBlocks_;
    in.hiddenAutoZooms = hiddenAutoZooms_;
    in.trim = trim_;
    in.speedRanges = speedRanges_;
    in.deepFilterEnabled = deepFilterEnabled_;
    in.dubLanguages = dubLanguages_;
    in.snrGainDB = snrGainDB_;
    in.parakeetRTFx = parakeetRTFx_;
    return in;
}

// Both figures are set in one change so the proof is recomputed once; these fields announce no
// signal of their own, so readers hear of them only through proofChanged when the timeline reports
// a change.
void StudioViewModel::setMeasuredFigures(std::optional<double> snrGainDB,
                                         std::optional<double> parakeetRTFx) {
    beginChange();
    snrGainDB_ = snrGainDB;
    parakeetRTFx_ = parakeetRTFx;
    endChange();
}

// ---- edits -----------------------------------------------------------------------------------

ProjectLook StudioViewModel::look() const {
    // Snapshot of the editable project state that edits are applied to and that undo steps swap in
    // and out; duration, events and dub languages are not part of it.
    ProjectLook look;
    look.zoomSettings = zoomSettings_;
    look.selectedWallpaperCategory = selectedWallpaperCategory_;
    look.aspectPreset = aspectPreset_;
    look.export4K = export4K_;
    look.showCaptions = showCaptions_;
    look.autoCutFillers = autoCutFillers_;
    look.deepFilterEnabled = deepFilterEnabled_;
    look.activeLanguageID = activeLanguageID_;
    look.fillerCuts = fillerCuts_;
    look.manualCuts = manualCuts_;
    look.trim = trim_;
    look.splits = splits_;
    look.speedRanges = speedRanges_;
    look.speedSound = speedSound_;
    look.captions = captions_;
    look.useEnglishDub = useEnglishDub_;
    look.zoomBlocks = zoomBlocks_;
    look.hiddenAutoZooms = hiddenAutoZooms_;
    return look;
}

// All setters run inside one change, so the timeline updates once and each changed field's signal
// fires once after everything is set; setters given an equal value return early and announce
// nothing. Persisted fields restored here, by an undo as well, schedule a preferences write.
void StudioViewModel::setLook(const ProjectLook& look) {
    beginChange();
    setZoomSettings(look.zoomSettings);
    setSelectedWallpaperCategory(look.selectedWallpaperCategory);
    setAspectPreset(look.aspectPreset);
    setExport4K(look.export4K);
    setShowCaptions(look.showCaptions);
    setAutoCutFillers(look.autoCutFillers);
    setDeepFilterEnabled(look.deepFilterEnabled);
    setActiveLanguageID(look.activeLanguageID);
    setFillerCuts(look.fillerCuts);
    setManualCuts(look.manualCuts);
    setTrim(look.trim);
    setSplits(look.splits);
    setSpeedRanges(look.speedRanges);
    setSpeedSound(look.speedSound);
    setCaptions(look.captions);
    setUseEnglishDub(look.useEnglishDub);
    setZoomBlocks(look.zoomBlocks);
    setHiddenAutoZooms(look.hiddenAutoZooms);
    endChange();
}

// The edit is applied to a snapshot first; when it changes nothing no undo step is pushed and
// false comes back. The command gets the open gesture's number, which is 0 when no gesture is
// open.
bool StudioViewModel::edit(const ProjectEdit& edit) {
    ProjectLook before = look();
    ProjectLook after = applyEdit(before, edit);
    if (after == before) return false;
    // Pushing applies the step (its redo).
    undoStack_->push(new ProjectEditCommand(*this, edit, std::move(before), std::move(after), openGesture_));
    return true;
}

// The counter only grows, so every gesture receives a number no earlier gesture had, and 0 is left
// free to mean no gesture.
void StudioViewModel::beginEditGesture() { openGesture_ = ++gestureCount_; }

void StudioViewModel::endEditGesture() { openGesture_ = 0; }

void StudioViewModel::applyUndoStep(const ProjectLook& look) {
    // The depth stays raised for the whole of setLook, including its endChange and the signals
    // that go out from it.
    ++undoStepDepth_;
    setLook(look);
    --undoStepDepth_;
}

void StudioViewModel::setSelectedZoomBlock(std::optional<Uuid> value) {
    const auto& segments = zoomSegments();
    // An id that is not among the current zoom segments becomes no selection, so at the moment it
    // is set the selection names a present segment or nothing.
    if (value &&
        std::none_of(segments.begin(), segments.end(), [&](const auto& s) { return s.id == *value; }))
        value.reset();
    if (selectedZoomBlock_ == value) return;
    selectedZoomBlock_ = value;
    emit selectedZoomBlockChanged();
}

// Searched on each call rather than cached, so the answer follows the latest recompute; nullopt
// when nothing is selected or the id is gone.
std::optional<SpringZoomSegment> StudioViewModel::selectedZoomSegment() const {
    if (!selectedZoomBlock_) return std::nullopt;
    for (const SpringZoomSegment& segment : zoomSegments()) {
        if (segment.id == *selectedZoomBlock_) return segment;
    }
    return std::nullopt;
}

// A preset goes through edit like any other change, so it can be undone and does nothing when it
// would change nothing.
void StudioViewModel::applyPreset(const QString& name) { edit(edits::ApplyPreset{name}); }

// ---- setters ---------------------------------------------------------------------------------

#define LUMAQUILL_SETTER(Name, field, Type, signal) \
    void StudioViewModel::Name(Type value) {        \
        if (field == value) return;                 \
        field = std::move(value);                   \
        emit signal();                              \
    }
// Project data: announced once everything derived from it is current.
#define LUMAQUILL_PROJECT_SETTER(Name, field, Type, signal) \
    void StudioViewModel::Name(Type value) {                \
        if (field == value) return;                         \
        beginChange();                                      \
        field = std::move(value);                           \
        announce(&StudioViewModel::signal);                 \
        endChange();                                        \
    }
// Persisted preferences behave like project data and also schedule a settled write of the store;
// the write is scheduled inside the change, before the signals go out.
#define LUMAQUILL_PERSISTED_SETTER(Name, field, Type, signal) \
    void StudioViewModel::Name(Type value) {                  \
        if (field == value) return;                           \
        beginChange();                                        \
        field = std::move(value);                             \
        announce(&StudioViewModel::signal);                   \
        schedulePreferencesWrite();                           \
        endChange();                                          \
    }

// Plain setters emit at once and never touch the timeline, while project setters queue their
// signal until endChange. setHiddenAutoZooms announces zoomBlocksChanged, so listeners to zoom
// blocks also hear of hidden automatic zooms. Equal values emit nothing in all three kinds.
LUMAQUILL_SETTER(setProjectTitle, projectTitle_, QString, projectTitleChanged)
LUMAQUILL_PROJECT_SETTER(setDuration, duration_, double, durationChanged)
LUMAQUILL_SETTER(setCurrentTime, currentTime_, double, currentTimeChanged)
LUMAQUILL_SETTER(setIsPlaying, isPlaying_, bool, isPlayingChanged)
LUMAQUILL_SETTER(setIsRecording, isRecording_, bool, isRecordingChanged)
LUMAQUILL_SETTER(setIsExporting, isExporting_, bool, isExportingChanged)
LUMAQUILL_SETTER(setIsProcessingAI, isProcessingAI_, bool, isProcessingAIChanged)
LUMAQUILL_SETTER(setShowSupportSheet, showSupportSheet_, bool, showSupportSheetChanged)
LUMAQUILL_SETTER(setStatusLabel, statusLabel_, QString, statusLabelChanged)
LUMAQUILL_SETTER(setCompareMode, compareMode_, PreviewCompareMode, compareModeChanged)
LUMAQUILL_SETTER(setInspectorTab, inspectorTab_, InspectorTab, inspectorTabChanged)
LUMAQUILL_PROJECT_SETTER(setSelectedWallpaperCategory, selectedWallpaperCategory_, WallpaperCategory,
                         selectedWallpaperCategoryChanged)
LUMAQUILL_PERSISTED_SETTER(setAspectPreset, aspectPreset_, AspectPreset, aspectPresetChanged)
LUMAQUILL_PERSISTED_SETTER(setExport4K, export4K_, bool, export4KChanged)
LUMAQUILL_PERSISTED_SETTER(setShowCaptions, showCaptions_, bool, showCaptionsChanged)
LUMAQUILL_PERSISTED_SETTER(setZoomSettings, zoomSettings_, SpringZoomSettings, zoomSettingsChanged)
LUMAQUILL_PERSISTED_SETTER(setAutoCutFillers, autoCutFillers_, bool, autoCutFillersChanged)
LUMAQUILL_PERSISTED_SETTER(setDeepFilterEnabled, deepFilterEnabled_, bool, deepFilterEnabledChanged)
LUMAQUILL_PERSISTED_SETTER(setActiveLanguageID, activeLanguageID_, QString, activeLanguageIDChanged)
LUMAQUILL_PROJECT_SETTER(setEvents, events_, std::vector<InteractionEvent>, eventsChanged)
LUMAQUILL_PROJECT_SETTER(setFillerCuts, fillerCuts_, std::vector<FillerCutRegion>, fillerCutsChanged)
LUMAQUILL_PROJECT_SETTER(setManualCuts, manualCuts_, std::vector<ManualCut>, manualCutsChanged)
LUMAQUILL_PROJECT_SETTER(setZoomBlocks, zoomBlocks_, std::vector<SpringZoomSegment>, zoomBlocksChanged)
LUMAQUILL_PROJECT_SETTER(setHiddenAutoZooms, hiddenAutoZooms_, std::vector<Uuid>, zoomBlocksChanged)
LUMAQUILL_PROJECT_SETTER(setTrim, trim_, TrimRange, trimChanged)
LUMAQUILL_PROJECT_SETTER(setSplits, splits_, std::vector<double>, splitsChanged)
LUMAQUILL_PROJECT_SETTER(setSpeedRanges, speedRanges_, std::vector<SpeedRange>, speedRangesChanged)
LUMAQUILL_PROJECT_SETTER(setSpeedSound, speedSound_, SpeedSound, speedSoundChanged)
LUMAQUILL_PROJECT_SETTER(setDubLanguages, dubLanguages_, std::vector<DubLanguage>, dubLanguagesChanged)
LUMAQUILL_SETTER(setSopSteps, sopSteps_, std::vector<SOPStep>, sopStepsChanged)
LUMAQUILL_SETTER(setCaptions, captions_, CaptionTracks, captionsChanged)
LUMAQUILL_PROJECT_SETTER(setUseEnglishDub, useEnglishDub_, bool, useEnglishDubChanged)
LUMAQUILL_SETTER(setWaveformPeaks, waveformPeaks_, std::vector<float>, waveformPeaksChanged)
LUMAQUILL_SETTER(setAvailableTargets, availableTargets_, std::vector<CaptureTargetInfo>,
                 availableTargetsChanged)
LUMAQUILL_SETTER(setSelectedTargetID, selectedTargetID_, std::optional<QString>, selectedTargetIDChanged)
LUMAQUILL_SETTER(setAxTrusted, axTrusted_, bool, axTrustedChanged)

#undef LUMAQUILL_SETTER
#undef LUMAQUILL_PROJECT_SETTER
#undef LUMAQUILL_PERSISTED_SETTER

// ---- preferences -----------------------------------------------------------------------------

std::unique_ptr<QSettings> StudioViewModel::openPreferencesStore() const {
    // An unusable suite name falls back to the application's own store without any error.
    if (defaultsSuiteName_ && isUsableSuiteName(*defaultsSuiteName_)) {
        return std::make_unique<QSettings>(kOrganization, *defaultsSuiteName_);
    }
    return std::make_unique<QSettings>(kOrganization, kApplication);
}

void StudioViewModel::loadPreferences() {
    // Set for the whole load so that none of the persisted setters below schedules a write:
    // reading the store does not write it back.
    isLoadingPreferences_ = true;
    const auto store = openPreferencesStore();

    // Only keys that are present change anything, and a missing key keeps the current value. A
    // backdrop text that does not parse is ignored; a parsed one also selects its wallpaper
    // category so the two agree.
    if (store->contains(kBackdropKey)) {
        if (auto backdrop = backdropStyleFromText(store->value(kBackdropKey).toString().toStdString())) {
            // Each setting is applied to a copy of the current settings, so the padding and zoom
            // depth below build on the backdrop just set.
            SpringZoomSettings settings = zoomSettings_;
            settings.backdrop = *backdrop;
            setZoomSettings(settings);
            setSelectedWallpaperCategory(category(*backdrop));
        }
    }
    if (store->contains(kPaddingKey)) {
        SpringZoomSettings settings = zoomSettings_;
        // Stored numbers are clamped into the edit limits, so a hand-edited store cannot set a
        // padding outside them; text that is no number reads as 0 and is clamped the same way.
        settings.windowPadding = edit_limits::windowPadding.clamp(storedDouble(store->value(kPaddingKey)));
        setZoomSettings(settings);
    }
    if (store->contains(kMaxZoomKey)) {
        SpringZoomSettings settings = zoomSettings_;
        settings.maxZoom = edit_limits::zoomDepth.clamp(storedDouble(store->value(kMaxZoomKey)));
        setZoomSettings(settings);
    }
    if (store->contains(kAutoCutKey)) setAutoCutFillers(store->value(kAutoCutKey).toBool());
    if (store->contains(kStudioVoiceKey)) setDeepFilterEnabled(store->value(kStudioVoiceKey).toBool());
    if (store->contains(kShowCaptionsKey)) setShowCaptions(store->value(kShowCaptionsKey).toBool());
    // A stored language id is used only when it names one of defaultDubLanguages; an unknown id
    // keeps the current language.
    if (store->contains(kActiveLanguageKey)) {
        const QString id = store->value(kActiveLanguageKey).toString();
        const auto& languages = defaultDubLanguages();
        if (std::any_of(languages.begin(), languages.end(),
                        [&](const DubLanguage& l) { return QString::fromStdString(l.id) == id; })) {
            setActiveLanguageID(id);
        }
    }
    if (store->contains(kAspectPresetKey)) {
        if (auto preset = aspectPresetFromText(store->value(kAspectPresetKey).toString().toStdString())) {
            setAspectPreset(*preset);
        }
    }
    if (store->contains(kExport4KKey)) setExport4K(store->value(kExport4KKey).toBool());

    isLoadingPreferences_ = false;
}

void StudioViewModel::schedulePreferencesWrite() {
    // Nothing is scheduled when settings are not persisted or while they are being loaded. The
    // single-shot timer is made the first time it is needed and then reused.
    if (!persistSettings_ || isLoadingPreferences_) return;
    if (!preferencesTimer_) {
        preferencesTimer_ = new QTimer(this);
        preferencesTimer_->setSingleShot(true);
        preferencesTimer_->setInterval(kPreferencesSettleMs);
        connect(preferencesTimer_, &QTimer::timeout, this, &StudioViewModel::persistPreferences);
    }
    preferencesTimer_->start();  // a drag's ticks restart it: one write once it settles
}

bool StudioViewModel::hasPendingPreferences() const {
    return preferencesTimer_ && preferencesTimer_->isActive();
}

void StudioViewModel::persistPreferences() {
    // Stopping the timer first means a direct call, such as the one from the destructor, cancels
    // the pending firing, so one settle leads to one write.
    if (preferencesTimer_) preferencesTimer_->stop();
    if (!persistSettings_ || isLoadingPreferences_) return;
    const auto store = openPreferencesStore();
    // The current values under all nine keys, in the form the store will hold them; enums are
    // stored as their raw text.
    const std::pair<const QString&, QVariant> values[] = {
        {kBackdropKey, QString::fromUtf8(rawValue(zoomSettings_.backdrop))},
        {kPaddingKey, zoomSettings_.windowPadding},
        {kMaxZoomKey, zoomSettings_.maxZoom},
        {kAutoCutKey, autoCutFillers_},
        {kStudioVoiceKey, deepFilterEnabled_},
        {kShowCaptionsKey, showCaptions_},
        {kActiveLanguageKey, activeLanguageID_},
        {kAspectPresetKey, QString::fromUtf8(rawValue(aspectPreset_))},
        {kExport4KKey, export4K_},
    };
    // Stored values come back as text from the file: compare them as the store would read them.
    const bool unchanged = std::all_of(std::begin(values), std::end(values), [&](const auto& entry) {
        if (!store->contains(entry.first)) return false;
        const QVariant stored = store->value(entry.first);
        // Doubles are compared by value after the stored text is parsed, so a stored "0.5" matches
        // 0.5 and text that does not parse counts as different; bools compare through QVariant's
        // bool conversion and everything else as text.
        if (entry.second.typeId() == QMetaType::Double) {
            bool ok = false;
            return stored.toDouble(&ok) == entry.second.toDouble() && ok;
        }
        if (entry.second.typeId() == QMetaType::Bool) return stored.toBool() == entry.second.toBool();
        return stored.toString() == entry.second.toString();
    });
    // When the store already holds every value, nothing is written and no sync happens; a single
    // missing or differing key makes all nine be written again.
    if (unchanged) return;
    for (const auto& [key, value] : values) store->setValue(key, value);
    store->sync();
}

// ---- derived values --------------------------------------------------------------------------

DubLanguage StudioViewModel::activeLanguage() const {
    // Looks the id up among the project's dub languages; an id that is not there falls back to the
    // first of defaultDubLanguages.
    const std::string id = activeLanguageID_.toStdString();
    for (const auto& language : dubLanguages_) {
        if (language.id == id) return language;
    }
    return defaultDubLanguages().front();
}

std::optional<QImage> StudioViewModel::renderedPreviewImage() const {
    // Width is the non-4K export width capped at 1600, and height follows the aspect ratio but is
    // never below 400. Example: an export width of 1920 at 16:9 gives 1600 by 900, since 1600 /
    // (16/9) = 900.
    if (!compositor_ || !sourceTexture_) return std::nullopt;
    const PixelSize standard = exportSize(aspectPreset_, false);
    const int width = std::min(standard.width, 1600);
    const int height = std::max(static_cast<int>(std::lround(width / aspectRatio(aspectPreset_))), 400);
    auto image = compositor_->renderImage(*sourceTexture_, width, height, currentCameraState(), zoomSettings_,
                                          shaderValue(compareMode_));
    if (!image) return std::nullopt;
    // Marked as two device pixels per point, so a view shows it at half its pixel size.
    image->setDevicePixelRatio(2.0);
    return image;
}

std::optional<std::filesystem::path> StudioViewModel::previewAudioFile() const {
    // As the export chooses: the dub, else the cleaned voice, else the movie's own sound.
    return chooseExportSound(currentMedia().dubTracks, activeLanguageID_.toStdString(), cleanedAudioURL_,
                             sourceVideoURL_, useEnglishDub_);
}

// ---- timeline and playback -------------------------------------------------------------------

void StudioViewModel::rebuildTimeline() {
    // Unlike endChange, all three derived signals go out here whatever actually changed, since a
    // rebuild reports every output as changed.
    timeline_.rebuild(timelineInputs());
    emit zoomSegmentsChanged();
    emit timelineChanged();
    emit proofChanged();
}

void StudioViewModel::scrub(double t) {
    // NaN goes to 0 and every other value is clamped to 0 … duration, so an infinity lands on one
    // end; the preview frame is then requested for the clamped time.
    const double limited = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, duration_);
    setCurrentTime(limited);
    updateLiveVideoFrameIfNeeded(currentTime_);
}

void StudioViewModel::togglePlayback() {
    // Starting makes a fresh precise timer each time, deleting any old one first; its interval is
    // 16 ms (1000 / 60 in integer division), about 60 ticks a second. Stopping deletes the timer
    // and silences the sound.
    setIsPlaying(!isPlaying_);
    if (isPlaying_) {
        startPreviewAudioIfAvailable();
        delete playbackTimer_;
        playbackTimer_ = new QTimer(this);
        playbackTimer_->setTimerType(Qt::PreciseTimer);
        playbackTimer_->setInterval(1000 / 60);
        // Each firing queues one tick; the timer is a child of this object and dies with it.
        connect(playbackTimer_, &QTimer::timeout, this, [this] {
            // Queued, so a tick runs from the event loop after the timeout has been delivered: a
            // tick that stops playback through togglePlayback never deletes the timer while its
            // own timeout is still being handled.
            QMetaObject::invokeMethod(this, &StudioViewModel::playbackTick, Qt::QueuedConnection);
        });
        playbackTimer_->start();
    } else {
        delete playbackTimer_;
        playbackTimer_ = nullptr;
        stopAudioPlayer();
    }
}

void StudioViewModel::setPlaybackRate(double rate) {
    // The magnitude is clamped to 1 … 8 and the sign is kept, while NaN and 0 become 1. Examples:
    // -0.5 becomes -1, 12 becomes 8 and -20 becomes -8.
    const double size = std::isnan(rate) || rate == 0 ? 1.0 : std::clamp(std::abs(rate), 1.0, 8.0);
    const double limited = rate < 0 ? -size : size;
    if (limited == playbackRate_) return;
    playbackRate_ = limited;
    emit playbackRateChanged();
    // The sound follows only normal speed.
    if (isPlaying_) startPreviewAudioIfAvailable();
}

void StudioViewModel::playbackTick() {
    // A sped-up range plays as the export shows it: `speed` frames of the recording a tick.
    const double speedHere = timeline_.speedAt(currentTime_);
    // Example: at rate 1 inside a range of speed 2 the step is 2 / studioFps, two recording frames
    // for every tick.
    const double step = playbackRate_ * speedHere / CameraTimeline::studioFps;
    // Going backwards, the playhead moves to the last kept time before the step. Before the
    // trimmed start keptTimeBefore gives minus infinity, so the playhead lands on the first kept
    // time, or on 0 when nothing before the end is kept, and playback stops.
    if (step < 0) {
        const double previous = timeline_.keptTimeBefore(currentTime_ + step);
        if (previous >= 0) {
            setCurrentTime(previous);
            updateLiveVideoFrameIfNeeded(previous);
            return;
        }
        const double start = timeline_.keptTimeFrom(0);
        setCurrentTime(start < duration_ ? start : 0.0);
        if (isPlaying_) togglePlayback();
        return;
    }
    // Playback shows what the export keeps: it jumps over cuts and loops within the trim.
    double next = timeline_.keptTimeFrom(currentTime_ + step);
    // Past what the export keeps, keptTimeFrom gives infinity (or a time at or past the end), so
    // playback wraps to the first kept time, or 0 when nothing is kept. The time is set before the
    // sound restarts because the new player seeks to currentTime_.
    if (next >= duration_) {
        next = timeline_.keptTimeFrom(0);
        if (!(next < duration_)) next = 0;
        setCurrentTime(next);
        startPreviewAudioIfAvailable();
    }
    setCurrentTime(next);
    updateLiveVideoFrameIfNeeded(next);
    // The sound is silent through a sped-up range and picks up where the playhead is after it.
    const bool fastNow = timeline_.speedAt(next) != 1;
    if (fastNow && audioPlayer_) {
        stopAudioPlayer();
    } else if (!fastNow && speedHere != 1) {
        startPreviewAudioIfAvailable();
    }
}

void StudioViewModel::stopAudioPlayer() {
    if (!audioPlayer_) return;
    audioPlayer_->stop();
    audioPlayer_.reset();
}

void StudioViewModel::startPreviewAudioIfAvailable() {
    stopAudioPlayer();
    // Any old player has been stopped already; there is no sound at a playback rate other than 1
    // or inside a sped-up range.
    if (playbackRate_ != 1 || timeline_.speedAt(currentTime_) != 1) return;
    const auto file = previewAudioFile();
    if (!file) return;
    std::unique_ptr<PreviewAudioPlayer> player;
    try {
        player = std::make_unique<PreviewAudioPlayer>(*file);
    } catch (const MediaError&) {
        return;  // no readable audio: playback stays silent
    }
    // Seeks to the playhead but never later than 0.05 s before the sound's end and never below 0:
    // with a 10 s file and the playhead at 12 s it starts at 9.95 s.
    player->setCurrentTime(std::max(0.0, std::min(currentTime_, player->length() - 0.05)));
    // Without an output device the player stays silent; it is still the preview's player.
    player->play();
    audioPlayer_ = std::move(player);
}

// ---- live preview frames ---------------------------------------------------------------------

void StudioViewModel::updateLiveVideoFrameIfNeeded(double t) {
    // Only one fetch runs at a time: a move made while one is in flight is dropped rather than
    // queued, and the first move after that fetch returns can fetch again.
    if (!videoFrameGenerator_ || !compositor_ || isFetchingVideoFrame_) return;
    if (!std::isfinite(t)) return;
    // Example: t = 1.00 s gives bucket 24 and t = 1.02 s gives 24.48, which rounds to 24 as well,
    // so the second call fetches nothing.
    const long long bucket = std::llround(t * kPreviewFrameBuckets);  // halves away from zero
    if (bucket == lastFetchedFrameBucket_) return;
    // The bucket is recorded before the fetch starts, so a fetch that fails is not tried again for
    // the same bucket.
    lastFetchedFrameBucket_ = bucket;
    isFetchingVideoFrame_ = true;

    struct LiveFrame {
        std::optional<QImage> picture;
        std::shared_ptr<SourceTexture> texture;
    };
    // The generator is captured as it is now so applyLiveFrame can tell whether the movie was
    // replaced while the frame was being made.
    const std::shared_ptr<VideoFrameGenerator> generator = videoFrameGenerator_;
    runInBackground(
        this,
        [generator, compositor = compositor_, t] {
            LiveFrame frame;
            try {
                frame.picture = generator->copyImage(t);
                frame.texture = compositor->makeTexture(*frame.picture);
            } catch (const MediaError&) {
                // No picture this time; the bucket stays recorded.
            }
            return frame;
        },
        [generator](StudioViewModel& studio, std::future<LiveFrame> result) {
            // Hands the result over together with the generator it came from, so the check against
            // the current movie can be made.
            LiveFrame frame = result.get();
            studio.applyLiveFrame(generator, std::move(frame.picture), std::move(frame.texture));
        });
}

void StudioViewModel::applyLiveFrame(const std::shared_ptr<VideoFrameGenerator>& generator,
                                     std::optional<QImage> picture, std::shared_ptr<SourceTexture> texture) {
    // Cleared first, even when the frame is then dropped, so the next move of the playhead can
    // fetch again.
    isFetchingVideoFrame_ = false;
    // A frame of a movie that has been replaced since the request is not shown.
    if (!picture || generator != videoFrameGenerator_) return;
    sourceImage_ = std::move(*picture);
    sourceTexture_ = std::move(texture);
    emit sourceFrameChanged();
}

// ---- import ----------------------------------------------------------------------------------

struct StudioViewModel::OpenedMovie {
    // NaN until the container reports a length; continueImport changes the project's duration only
    // when this is finite and above 0.2 s.
    double duration = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<VideoFrameGenerator> generator;
    std::optional<QImage> firstFrame;
    std::shared_ptr<SourceTexture> firstTexture;
    // Why the file cannot be played; the import is refused then.
    std::optional<std::string> refusal;
    // The take's events from the events file beside the movie; why that file was not read.
    std::vector<InteractionEvent> events;
    std::optional<std::string> eventsProblem;
};

// Example: /takes/demo.mov gives /takes/demo.events.json; the stem drops only the last extension,
// so a.b.mov gives a.b.events.json.
std::filesystem::path StudioViewModel::eventsFileBeside(const std::filesystem::path& movie) {
    std::filesystem::path beside = movie;
    beside.replace_filename(movie.stem().string() + ".events.json");
    return beside;
}

void StudioViewModel::importVideo(const std::filesystem::path& from) {
    // Each import takes a new generation number; results of an older import that arrive later
    // carry a different number and are dropped.
    const std::uint64_t generation = ++importGeneration_;
    setStatusLabel(QStringLiteral("Loading video…"));

    runInBackground(
        this,
        [from, compositor = compositor_] {
            OpenedMovie opened;
            try {
                opened.generator = std::make_shared<VideoFrameGenerator>(from);
                opened.firstFrame = opened.generator->copyImage(0);
                if (compositor) opened.firstTexture = compositor->makeTexture(*opened.firstFrame);
                opened.duration = VideoFrameGenerator::containerDuration(from);
            } catch (const std::exception& error) {
                // No frames to show: not a movie the preview and the export could use.
                opened.refusal = error.what();
                return opened;
            }
            const std::filesystem::path eventsFile = eventsFileBeside(from);
            // With an error_code, is_regular_file returns false instead of throwing, so a file
            // whose status cannot be read is treated like no file at all.
            std::error_code absent;
            // A missing events file is no problem: the events stay empty and no note is made. Only
            // a file that exists but cannot be read or decoded produces a note.
            if (std::filesystem::is_regular_file(eventsFile, absent)) {
                try {
                    opened.events = decodeInteractionEventsText(readTextFile(eventsFile));
                } catch (const std::exception& error) {
                    opened.eventsProblem = error.what();
                }
            }
            return opened;
        },
        [generation, from](StudioViewModel& studio, std::future<OpenedMovie> opened) {
            studio.continueImport(generation, from, opened.get());
        });
}

void StudioViewModel::continueImport(std::uint64_t generation, const std::filesystem::path& from,
                                     OpenedMovie opened) {
    if (generation != importGeneration_) return;  // a newer import has taken over
    const QString fileName = QFile::decodeName(QByteArray::fromStdString(from.filename().string()));
    if (opened.refusal) {
        // The project stays exactly as it was.
        setStatusLabel(fileName + QStringLiteral(" is not a movie this program can play: ") +
                       QString::fromStdString(*opened.refusal));
        emit importFailed();
        return;
    }
    // Playback stops before the project changes, which also deletes its timer and stops its sound.
    if (isPlaying_) togglePlayback();

    // One change around all the new movie's fields, so the timeline is recomputed once for it.
    beginChange();
    setSourceVideoURL(from);
    const QString baseName = QFile::decodeName(QByteArray::fromStdString(from.stem().string()));
    setProjectTitle(baseName + QStringLiteral(".pelliwick"));
    // A length that is missing, not finite or 0.2 s or less keeps the previous duration.
    if (std::isfinite(opened.duration) && opened.duration > 0.2) setDuration(opened.duration);
    startNewTake(std::move(opened.events));
    setCurrentTime(0);
    endChange();
    markEdited();  // the movie is new media even when no announced field changed

    // The generator and the first frame are installed after the change. The bucket is reset to -1,
    // a value llround never gives for a time from 0 on, so the next scrub fetches a frame even in
    // the bucket of time 0.
    videoFrameGenerator_ = std::move(opened.generator);
    lastFetchedFrameBucket_ = -1;
    // firstFrame always holds a picture here, because without a refusal the copyImage call in the
    // same try succeeded.
    sourceImage_ = std::move(*opened.firstFrame);
    // Without a compositor there is no texture to show.
    sourceTexture_ = compositor_ ? std::move(opened.firstTexture) : nullptr;
    emit sourceFrameChanged();

    // A note about an unreadable events file waits until the waveform is done and is then appended
    // to the loaded status.
    std::optional<QString> eventsNote;
    if (opened.eventsProblem) {
        eventsNote =
            QStringLiteral("; ") +
            QFile::decodeName(QByteArray::fromStdString(eventsFileBeside(from).filename().string())) +
            QStringLiteral(" was not read: ") + QString::fromStdString(*opened.eventsProblem);
    }
    runInBackground(
        this,
        [from] {
            try {
                return extractWaveformPeaks(from, kImportPeakCount);
            } catch (const std::exception&) {
                return std::vector<float>{};  // no readable sound: a flat waveform
            }
        },
        [generation, eventsNote](StudioViewModel& studio, std::future<std::vector<float>> peaks) {
            studio.finishImport(generation, peaks.get(), eventsNote.value_or(QString()));
        });
}

void StudioViewModel::finishImport(std::uint64_t generation, std::vector<float> peaks, const QString& note) {
    // Dropped when another import began in the meantime. The status uses the duration now in
    // effect, which is the earlier one when the movie's length was unusable; for example 12.44 s
    // reads "Loaded 12.4s".
    if (generation != importGeneration_) return;
    // The waveform is the new movie's own: flat when it has no sound.
    setWaveformPeaks(std::move(peaks));
    setStatusLabel(loadedStatus(duration_) + note);
    emit importFinished();
}

}  // namespace lumaquill
