#include "studio/StudioViewModel.h"

#include <QFile>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/common/DecimalText.h"
#include "engine/demo/DemoSampleFactory.h"
#include "engine/media/MediaError.h"
#include "engine/media/VideoFrameGenerator.h"
#include "engine/media/WaveformPeaks.h"
#include "engine/render/CompositorError.h"
#include "engine/render/SourceTexture.h"
#include "engine/render/SpringCompositor.h"
#include "engine/render/SpringCompositorFactory.h"
#include "studio/ExportControl.h"
#include "studio/FilePanels.h"
#include "studio/FileRevealer.h"
#include "studio/MainThread.h"
#include "studio/PreviewAudioPlayer.h"
#include "studio/ProjectPanels.h"
#include "studio/RecoveryStore.h"

namespace lumaquill {

namespace {

const QString kOrganization = QStringLiteral("Lumaquill");
const QString kApplication = QStringLiteral("Lumaquill");

const QString kBackdropKey = QStringLiteral("pelliwick.backdrop");
const QString kPaddingKey = QStringLiteral("pelliwick.padding");
const QString kMaxZoomKey = QStringLiteral("pelliwick.maxZoom");
const QString kAutoCutKey = QStringLiteral("pelliwick.autoCutFillers");
const QString kStudioVoiceKey = QStringLiteral("pelliwick.studioVoice");
const QString kShowCaptionsKey = QStringLiteral("pelliwick.showCaptions");
const QString kActiveLanguageKey = QStringLiteral("pelliwick.activeLanguageID");
const QString kAspectPresetKey = QStringLiteral("pelliwick.aspectPreset");
const QString kExport4KKey = QStringLiteral("pelliwick.export4K");

constexpr int kTimelineFps = 60;

// A suite name becomes a file name beside the standard store; one that could reach elsewhere
// (a path separator, "." or "..") or is empty cannot name a store.
bool isUsableSuiteName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The store's own conversion of a stored value to a number: text that is no number reads as 0.
double storedDouble(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : 0.0;
}

// Clamp where a value that is not a number takes the lower bound.
double clampedOrLow(double value, double low, double high) {
    if (std::isnan(value)) return low;
    return std::clamp(value, low, high);
}

constexpr int kPreviewFrameBuckets = 24;  // live preview frames per second of playhead movement
constexpr int kImportPeakCount = 96;

// "Loaded 12.4s": one decimal, with a full stop whatever the process locale says.
QString loadedStatus(double seconds) {
    return QStringLiteral("Loaded %1s").arg(QString::fromStdString(fixedDecimalText(seconds, 1)));
}

}  // namespace

StudioViewModel::StudioViewModel(std::optional<QImage> customSourceImage, bool persistSettings,
                                 std::optional<QString> defaultsSuiteName, QObject* parent)
    : QObject(parent), persistSettings_(persistSettings), defaultsSuiteName_(std::move(defaultsSuiteName)) {
    // The project starts as the demo sample (with the caller's picture, if any).
    DemoSampleFactory::SampleBundle sample = DemoSampleFactory::makeLivingSample(customSourceImage);
    sourceImage_ = std::move(sample.sourceImage);
    setDuration(sample.duration);
    setEvents(std::move(sample.events));
    setFillerCuts(std::move(sample.fillerCuts));
    setSopSteps(std::move(sample.sopSteps));
    setWaveformPeaks(std::move(sample.waveformPeaks));
    setProof(sample.proof);

    if (persistSettings_) loadPreferences();

    try {
        compositor_ = makeSpringCompositor();
        sourceTexture_ = compositor_->makeTexture(sourceImage_);
    } catch (const CompositorError&) {
        // The studio runs without a compositor: no preview image, no video export.
        compositor_.reset();
        sourceTexture_.reset();
    }

    rebuildTimeline();

    // From here on, a change of the project's data is an edit that a save keeps.
    for (auto changed : {&StudioViewModel::projectTitleChanged, &StudioViewModel::durationChanged,
                         &StudioViewModel::eventsChanged, &StudioViewModel::fillerCutsChanged,
                         &StudioViewModel::dubLanguagesChanged, &StudioViewModel::sopStepsChanged,
                         &StudioViewModel::zoomSettingsChanged, &StudioViewModel::aspectPresetChanged,
                         &StudioViewModel::export4KChanged, &StudioViewModel::showCaptionsChanged,
                         &StudioViewModel::autoCutFillersChanged, &StudioViewModel::deepFilterEnabledChanged,
                         &StudioViewModel::activeLanguageIDChanged}) {
        connect(this, changed, this, &StudioViewModel::markEdited);
    }
}

StudioViewModel::~StudioViewModel() {
    // A video export still running has no one left to report to: it stops at its next frame.
    if (exportControl_) exportControl_->cancel = true;
}

// ---- setters ---------------------------------------------------------------------------------

#define LUMAQUILL_SETTER(Name, field, Type, signal) \
    void StudioViewModel::Name(Type value) {        \
        field = std::move(value);                   \
        emit signal();                              \
    }
#define LUMAQUILL_PERSISTED_SETTER(Name, field, Type, signal) \
    void StudioViewModel::Name(Type value) {                  \
        field = std::move(value);                             \
        emit signal();                                        \
        persistPreferences();                                 \
    }

LUMAQUILL_SETTER(setProjectTitle, projectTitle_, QString, projectTitleChanged)
LUMAQUILL_SETTER(setDuration, duration_, double, durationChanged)
LUMAQUILL_SETTER(setCurrentTime, currentTime_, double, currentTimeChanged)
LUMAQUILL_SETTER(setIsPlaying, isPlaying_, bool, isPlayingChanged)
LUMAQUILL_SETTER(setIsRecording, isRecording_, bool, isRecordingChanged)
LUMAQUILL_SETTER(setIsExporting, isExporting_, bool, isExportingChanged)
LUMAQUILL_SETTER(setIsProcessingAI, isProcessingAI_, bool, isProcessingAIChanged)
LUMAQUILL_SETTER(setShowSupportSheet, showSupportSheet_, bool, showSupportSheetChanged)
LUMAQUILL_SETTER(setStatusLabel, statusLabel_, QString, statusLabelChanged)
LUMAQUILL_SETTER(setCompareMode, compareMode_, PreviewCompareMode, compareModeChanged)
LUMAQUILL_SETTER(setInspectorTab, inspectorTab_, InspectorTab, inspectorTabChanged)
LUMAQUILL_SETTER(setSelectedWallpaperCategory, selectedWallpaperCategory_, WallpaperCategory,
                 selectedWallpaperCategoryChanged)
LUMAQUILL_PERSISTED_SETTER(setAspectPreset, aspectPreset_, AspectPreset, aspectPresetChanged)
LUMAQUILL_PERSISTED_SETTER(setExport4K, export4K_, bool, export4KChanged)
LUMAQUILL_PERSISTED_SETTER(setShowCaptions, showCaptions_, bool, showCaptionsChanged)
LUMAQUILL_PERSISTED_SETTER(setZoomSettings, zoomSettings_, SpringZoomSettings, zoomSettingsChanged)
LUMAQUILL_PERSISTED_SETTER(setAutoCutFillers, autoCutFillers_, bool, autoCutFillersChanged)
LUMAQUILL_PERSISTED_SETTER(setDeepFilterEnabled, deepFilterEnabled_, bool, deepFilterEnabledChanged)
LUMAQUILL_PERSISTED_SETTER(setActiveLanguageID, activeLanguageID_, QString, activeLanguageIDChanged)
LUMAQUILL_SETTER(setEvents, events_, std::vector<InteractionEvent>, eventsChanged)
LUMAQUILL_SETTER(setZoomSegments, zoomSegments_, std::vector<SpringZoomSegment>, zoomSegmentsChanged)
LUMAQUILL_SETTER(setFillerCuts, fillerCuts_, std::vector<FillerCutRegion>, fillerCutsChanged)
LUMAQUILL_SETTER(setDubLanguages, dubLanguages_, std::vector<DubLanguage>, dubLanguagesChanged)
LUMAQUILL_SETTER(setSopSteps, sopSteps_, std::vector<SOPStep>, sopStepsChanged)
LUMAQUILL_SETTER(setWaveformPeaks, waveformPeaks_, std::vector<float>, waveformPeaksChanged)
LUMAQUILL_SETTER(setProof, proof_, QuillProofMetrics, proofChanged)
LUMAQUILL_SETTER(setAvailableTargets, availableTargets_, std::vector<CaptureTargetInfo>,
                 availableTargetsChanged)
LUMAQUILL_SETTER(setSelectedTargetID, selectedTargetID_, std::optional<QString>, selectedTargetIDChanged)
LUMAQUILL_SETTER(setAxTrusted, axTrusted_, bool, axTrustedChanged)

#undef LUMAQUILL_SETTER
#undef LUMAQUILL_PERSISTED_SETTER

// ---- preferences -----------------------------------------------------------------------------

std::unique_ptr<QSettings> StudioViewModel::openPreferencesStore() const {
    if (defaultsSuiteName_ && isUsableSuiteName(*defaultsSuiteName_)) {
        return std::make_unique<QSettings>(kOrganization, *defaultsSuiteName_);
    }
    return std::make_unique<QSettings>(kOrganization, kApplication);
}

void StudioViewModel::loadPreferences() {
    isLoadingPreferences_ = true;
    const auto store = openPreferencesStore();

    if (store->contains(kBackdropKey)) {
        if (auto backdrop = backdropStyleFromText(store->value(kBackdropKey).toString().toStdString())) {
            SpringZoomSettings settings = zoomSettings_;
            settings.backdrop = *backdrop;
            setZoomSettings(settings);
            setSelectedWallpaperCategory(category(*backdrop));
        }
    }
    if (store->contains(kPaddingKey)) {
        SpringZoomSettings settings = zoomSettings_;
        settings.windowPadding = clampedOrLow(storedDouble(store->value(kPaddingKey)), 0.0, 0.15);
        setZoomSettings(settings);
    }
    if (store->contains(kMaxZoomKey)) {
        SpringZoomSettings settings = zoomSettings_;
        settings.maxZoom = clampedOrLow(storedDouble(store->value(kMaxZoomKey)), 1.3, 2.6);
        setZoomSettings(settings);
    }
    if (store->contains(kAutoCutKey)) setAutoCutFillers(store->value(kAutoCutKey).toBool());
    if (store->contains(kStudioVoiceKey)) setDeepFilterEnabled(store->value(kStudioVoiceKey).toBool());
    if (store->contains(kShowCaptionsKey)) setShowCaptions(store->value(kShowCaptionsKey).toBool());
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

void StudioViewModel::persistPreferences() {
    if (!persistSettings_ || isLoadingPreferences_) return;
    const auto store = openPreferencesStore();
    store->setValue(kBackdropKey, QString::fromUtf8(rawValue(zoomSettings_.backdrop)));
    store->setValue(kPaddingKey, zoomSettings_.windowPadding);
    store->setValue(kMaxZoomKey, zoomSettings_.maxZoom);
    store->setValue(kAutoCutKey, autoCutFillers_);
    store->setValue(kStudioVoiceKey, deepFilterEnabled_);
    store->setValue(kShowCaptionsKey, showCaptions_);
    store->setValue(kActiveLanguageKey, activeLanguageID_);
    store->setValue(kAspectPresetKey, QString::fromUtf8(rawValue(aspectPreset_)));
    store->setValue(kExport4KKey, export4K_);
    store->sync();
}

void StudioViewModel::applyPreset(const QString& name) {
    struct Preset {
        const char* name;
        BackdropStyle backdrop;
        double padding;
        double maxZoom;
    };
    static constexpr Preset kPresets[] = {
        {"Default Studio", BackdropStyle::indigoSilk, 0.095, 1.85},
        {"Tight Zoom", BackdropStyle::sonomaViolet, 0.06, 2.15},
        {"Minimal Dark", BackdropStyle::obsidianMatte, 0.08, 1.7},
        {"Clean Light", BackdropStyle::cleanMist, 0.09, 1.75},
    };
    for (const Preset& preset : kPresets) {
        if (name != QLatin1String(preset.name)) continue;
        SpringZoomSettings settings = zoomSettings_;
        settings.backdrop = preset.backdrop;
        setZoomSettings(settings);
        settings = zoomSettings_;
        settings.windowPadding = preset.padding;
        setZoomSettings(settings);
        settings = zoomSettings_;
        settings.maxZoom = preset.maxZoom;
        setZoomSettings(settings);
        if (name == QLatin1String("Default Studio")) {
            setAutoCutFillers(true);
            setDeepFilterEnabled(true);
        }
        break;
    }
    rebuildTimeline();
}

// ---- derived values --------------------------------------------------------------------------

DubLanguage StudioViewModel::activeLanguage() const {
    const std::string id = activeLanguageID_.toStdString();
    for (const auto& language : dubLanguages_) {
        if (language.id == id) return language;
    }
    return defaultDubLanguages().front();
}

double StudioViewModel::effectiveDuration() const {
    return std::max(duration_ - proof_.fillerSecondsRemoved, 1.0);
}

CameraFrameState StudioViewModel::currentCameraState() const {
    if (bakedTimeline_.empty()) {
        CameraFrameState resting;
        resting.time = currentTime_;
        resting.sourceTime = currentTime_;
        return resting;
    }
    const double scaled = std::round(currentTime_ * kTimelineFps);  // halves away from zero
    const double last = static_cast<double>(bakedTimeline_.size() - 1);
    const double index = std::isnan(scaled) ? 0.0 : std::clamp(scaled, 0.0, last);
    return bakedTimeline_[static_cast<std::size_t>(index)];
}

std::vector<CameraFrameState> StudioViewModel::exportTimeline() const {
    if (!autoCutFillers_) return bakedTimeline_;
    std::vector<const FillerCutRegion*> active;
    for (const auto& cut : fillerCuts_) {
        if (cut.enabled) active.push_back(&cut);
    }
    if (active.empty()) return bakedTimeline_;

    std::vector<CameraFrameState> kept;
    kept.reserve(bakedTimeline_.size());
    for (const auto& state : bakedTimeline_) {
        const bool cut = std::any_of(active.begin(), active.end(), [&](const FillerCutRegion* region) {
            return region->startTime <= state.time && state.time < region->endTime;
        });
        if (cut) continue;
        CameraFrameState renumbered = state;
        renumbered.time = static_cast<double>(kept.size()) / kTimelineFps;
        kept.push_back(renumbered);
    }
    if (kept.empty()) return bakedTimeline_;
    return kept;
}

std::optional<QImage> StudioViewModel::renderedPreviewImage() const {
    if (!compositor_ || !sourceTexture_) return std::nullopt;
    const PixelSize standard = exportSize(aspectPreset_, false);
    const int width = std::min(standard.width, 1600);
    const int height = std::max(static_cast<int>(std::lround(width / aspectRatio(aspectPreset_))), 400);
    auto image = compositor_->renderImage(*sourceTexture_, width, height, currentCameraState(), zoomSettings_,
                                          shaderValue(compareMode_));
    if (!image) return std::nullopt;
    image->setDevicePixelRatio(2.0);
    return image;
}

std::optional<std::filesystem::path> StudioViewModel::previewAudioFile() const {
    if (auto dub = dubbedAudioURLs_.find(activeLanguageID_); dub != dubbedAudioURLs_.end())
        return dub->second;
    return cleanedAudioURL_;
}

// ---- timeline and playback -------------------------------------------------------------------

void StudioViewModel::rebuildTimeline() {
    setZoomSegments(solver_.buildZoomSegments(events_, duration_, zoomSettings_));
    try {
        bakedTimeline_ = solver_.bakeTimeline(events_, zoomSegments_, duration_, kTimelineFps, zoomSettings_);
    } catch (const CameraTimelineError&) {
        // Only a duration that is not a finite length of time gets here; nothing can be baked.
        bakedTimeline_.clear();
    }

    double removed = 0;
    if (autoCutFillers_) {
        for (const auto& cut : fillerCuts_) {
            if (cut.enabled) removed += cut.duration();
        }
    }
    QuillProofMetrics metrics;
    metrics.fps = kTimelineFps;
    metrics.axTargetsCount = static_cast<std::int64_t>(zoomSegments_.size());
    metrics.fillerSecondsRemoved = removed;
    metrics.denoisedLUFS = deepFilterEnabled_ ? -16.0 : -23.4;
    metrics.snrGainDB = deepFilterEnabled_ ? 40.4 : 0.0;
    metrics.parakeetRTFx = 84.7;
    metrics.dubLanguagesReady =
        std::count_if(dubLanguages_.begin(), dubLanguages_.end(),
                      [](const DubLanguage& l) { return l.status != DubStatus::queued; });
    metrics.offlineBytesUploaded = 0;
    setProof(metrics);
}

void StudioViewModel::scrub(double t) {
    const double limited = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, duration_);
    setCurrentTime(limited);
    updateLiveVideoFrameIfNeeded(currentTime_);
}

void StudioViewModel::togglePlayback() {
    setIsPlaying(!isPlaying_);
    if (isPlaying_) {
        startPreviewAudioIfAvailable();
        delete playbackTimer_;
        playbackTimer_ = new QTimer(this);
        playbackTimer_->setTimerType(Qt::PreciseTimer);
        playbackTimer_->setInterval(1000 / 60);
        // Each firing queues one tick; the timer is a child of this object and dies with it.
        connect(playbackTimer_, &QTimer::timeout, this, [this] {
            QMetaObject::invokeMethod(this, &StudioViewModel::playbackTick, Qt::QueuedConnection);
        });
        playbackTimer_->start();
    } else {
        delete playbackTimer_;
        playbackTimer_ = nullptr;
        stopAudioPlayer();
    }
}

void StudioViewModel::playbackTick() {
    double next = currentTime_ + 1.0 / kTimelineFps;
    if (autoCutFillers_) {
        for (const auto& cut : fillerCuts_) {
            if (cut.enabled && cut.startTime <= next && next < cut.endTime) {
                next = cut.endTime;
                break;
            }
        }
    }
    if (next >= duration_) {
        next = 0;
        setCurrentTime(0);
        startPreviewAudioIfAvailable();
    }
    setCurrentTime(next);
    updateLiveVideoFrameIfNeeded(next);
}

void StudioViewModel::stopAudioPlayer() {
    if (!audioPlayer_) return;
    audioPlayer_->stop();
    audioPlayer_.reset();
}

void StudioViewModel::startPreviewAudioIfAvailable() {
    stopAudioPlayer();
    const auto file = previewAudioFile();
    if (!file) return;
    std::unique_ptr<PreviewAudioPlayer> player;
    try {
        player = std::make_unique<PreviewAudioPlayer>(*file);
    } catch (const MediaError&) {
        return;  // no readable audio: playback stays silent
    }
    player->setCurrentTime(std::max(0.0, std::min(currentTime_, player->length() - 0.05)));
    // Without an output device the player stays silent; it is still the preview's player.
    player->play();
    audioPlayer_ = std::move(player);
}

// ---- live preview frames ---------------------------------------------------------------------

void StudioViewModel::updateLiveVideoFrameIfNeeded(double t) {
    if (!videoFrameGenerator_ || !compositor_ || isFetchingVideoFrame_) return;
    if (!std::isfinite(t)) return;
    const long long bucket = std::llround(t * kPreviewFrameBuckets);  // halves away from zero
    if (bucket == lastFetchedFrameBucket_) return;
    lastFetchedFrameBucket_ = bucket;
    isFetchingVideoFrame_ = true;

    struct LiveFrame {
        std::optional<QImage> picture;
        std::shared_ptr<SourceTexture> texture;
    };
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
            LiveFrame frame = result.get();
            studio.applyLiveFrame(generator, std::move(frame.picture), std::move(frame.texture));
        });
}

void StudioViewModel::applyLiveFrame(const std::shared_ptr<VideoFrameGenerator>& generator,
                                     std::optional<QImage> picture, std::shared_ptr<SourceTexture> texture) {
    isFetchingVideoFrame_ = false;
    // A frame of a movie that has been replaced since the request is not shown.
    if (!picture || generator != videoFrameGenerator_) return;
    sourceImage_ = std::move(*picture);
    sourceTexture_ = std::move(texture);
    emit sourceFrameChanged();
}

// ---- import ----------------------------------------------------------------------------------

struct StudioViewModel::OpenedMovie {
    double duration = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<VideoFrameGenerator> generator;
    std::optional<QImage> firstFrame;
    std::shared_ptr<SourceTexture> firstTexture;
};

void StudioViewModel::importVideo(const std::filesystem::path& from) {
    const std::uint64_t generation = ++importGeneration_;
    setSourceVideoURL(from);
    setCleanedAudioURL(std::nullopt);
    const QString baseName = QFile::decodeName(QByteArray::fromStdString(from.stem().string()));
    setProjectTitle(baseName + QStringLiteral(".pelliwick"));
    setStatusLabel(QStringLiteral("Loading video…"));

    runInBackground(
        this,
        [from, compositor = compositor_] {
            OpenedMovie opened;
            try {
                opened.duration = VideoFrameGenerator::containerDuration(from);
            } catch (const MediaError&) {
                // The duration stays as it was.
            }
            try {
                opened.generator = std::make_shared<VideoFrameGenerator>(from);
                opened.firstFrame = opened.generator->copyImage(0);
                if (compositor) opened.firstTexture = compositor->makeTexture(*opened.firstFrame);
            } catch (const MediaError&) {
                // No movie frames: a generator that could be opened is still kept.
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
    if (std::isfinite(opened.duration) && opened.duration > 0.2) setDuration(opened.duration);

    videoFrameGenerator_ = std::move(opened.generator);
    lastFetchedFrameBucket_ = -1;

    if (opened.firstFrame) {
        sourceImage_ = std::move(*opened.firstFrame);
        sourceTexture_ = compositor_ ? std::move(opened.firstTexture) : nullptr;
        emit sourceFrameChanged();
    }

    runInBackground(
        this, [from] { return extractWaveformPeaks(from, kImportPeakCount); },
        [generation](StudioViewModel& studio, std::future<std::vector<float>> peaks) {
            studio.finishImport(generation, peaks.get());
        });
}

void StudioViewModel::finishImport(std::uint64_t generation, std::vector<float> peaks) {
    if (generation != importGeneration_) return;
    if (!peaks.empty()) setWaveformPeaks(std::move(peaks));
    setCurrentTime(0);
    rebuildTimeline();
    setStatusLabel(loadedStatus(duration_));
    emit importFinished();
}

}  // namespace lumaquill
