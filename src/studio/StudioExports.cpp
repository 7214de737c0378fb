/*
 * Starts the studio's exports from the main thread: one video, one video per language, a step
 * guide and caption files, plus caption import. A video export copies the studio's state into a
 * SingleVideoExport or NineLanguageExport job, runs it through runInBackground, and finishes in a
 * completion lambda that passes the future through outcome(). beginExport and endExport bracket
 * every video export. They share control_, the running export's ExportControl, and generation_,
 * which both of them increment so that progress posted by an earlier export is ignored. The guide
 * export, caption export and caption import run synchronously and report in the status line.
 */
#include "studio/StudioExports.h"

#include <QFile>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <exception>

#include "engine/common/TemporaryFileCleanup.h"
#include "engine/guide/VisualSOPBundle.h"
#include "engine/render/SpringCompositor.h"
#include "studio/CaptionFileReader.h"
#include "studio/CaptionFiles.h"
#include "studio/DesktopFileRevealer.h"
#include "studio/DialogFilePanels.h"
#include "studio/ErrorText.h"
#include "studio/ExportChoice.h"
#include "studio/ExportControl.h"
#include "studio/ExportSound.h"
#include "studio/MainThread.h"
#include "studio/NineLanguageExport.h"
#include "studio/ProjectDocument.h"
#include "studio/SingleVideoExport.h"
#include "studio/StudioViewModel.h"

namespace lumaquill {

namespace {

// A null image becomes no fallback picture rather than an empty one.
std::optional<QImage> fallbackPicture(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace

// Parented to the studio object, so studio_ stays valid while this object lives.
StudioExports::StudioExports(StudioViewModel& studio) : QObject(&studio), studio_(studio) {}

// The job's lambda holds its own shared pointer to the control, so setting the flag here reaches a
// job that outlives this object.
StudioExports::~StudioExports() {
    // A video export still running has no one left to report to: it stops at its next frame.
    if (control_) control_->cancel = true;
}

// On success it returns the job's value. On a cancel or any std::exception, it ends the export as
// failed with a status line and returns nothing, so the caller's lambda simply returns. The cancel
// handler comes first so a cancel gets its own wording.
template <class Result>
std::optional<Result> StudioExports::outcome(std::future<Result>& result) {
    try {
        return result.get();
    } catch (const ExportCancelledError&) {
        endExport(false, QStringLiteral("Export cancelled"));
    } catch (const std::exception& error) {
        endExport(false, errorText(error));
    }
    return std::nullopt;
}

void StudioExports::setFilePanels(std::unique_ptr<FilePanels> panels) { panels_ = std::move(panels); }

void StudioExports::setFileRevealer(std::unique_ptr<FileRevealer> revealer) {
    revealer_ = std::move(revealer);
}

// Created on first use with the dialog implementation, unless setFilePanels supplied one before.
FilePanels& StudioExports::filePanels() {
    if (!panels_) panels_ = std::make_unique<DialogFilePanels>();
    return *panels_;
}

// Likewise created on first use, unless setFileRevealer supplied one.
FileRevealer& StudioExports::fileRevealer() {
    if (!revealer_) revealer_ = std::make_unique<DesktopFileRevealer>();
    return *revealer_;
}

// ---- progress and cancel ---------------------------------------------------------------------

std::shared_ptr<ExportControl> StudioExports::beginExport(const QString& status) {
    // Each export gets a new generation. endExport increments it again, so reports from a finished
    // export no longer match.
    const std::uint64_t generation = ++generation_;
    auto control = std::make_shared<ExportControl>();
    // Reports come from the export's thread; a report is passed on only when it has moved by a
    // step, and applied only while this export is still the running one.
    constexpr double kSteps = 200;
    // The last step passed on is shared by every call of this callback. With 200 steps a report
    // gets through only when it crosses the next half percent: 0.0049 is step 0 and is dropped,
    // 0.005 is step 1 and is passed on. A fraction lower than one already passed is also dropped.
    auto lastStep = std::make_shared<std::atomic<int>>(0);
    control->progress = [self = QPointer<StudioExports>(this), generation, lastStep,
                         kSteps](double fraction) {
        const int step = static_cast<int>(fraction * kSteps);
        if (step <= lastStep->load()) return;
        lastStep->store(step);
        runOnMainThread([self, generation, fraction] {
            // Three checks: this object still exists, an export is still running, and that export
            // is this one. A report posted just before endExport, or from an earlier export, fails
            // the generation check.
            if (self && self->studio_.isExporting() && self->generation_ == generation) {
                self->studio_.setExportProgress(fraction);
            }
        });
    };
    // Kept so cancelExport and the destructor can reach the running job's flag.
    control_ = control;
    studio_.setIsExporting(true);
    studio_.setExportProgress(0);
    studio_.setStatusLabel(status);
    return control;
}

void StudioExports::endExport(bool succeeded, QString status) {
    // Drops only this side's reference; the job keeps its own until it finishes.
    control_.reset();
    ++generation_;
    studio_.setIsExporting(false);
    // The progress is left full on success and reset to zero after a failure or a cancel.
    studio_.setExportProgress(succeeded ? 1.0 : 0.0);
    studio_.setStatusLabel(std::move(status));
}

void StudioExports::cancelExport() {
    // Only raises the flag the job polls. The export then ends through outcome() with "Export
    // cancelled".
    if (studio_.isExporting() && control_) control_->cancel = true;
}

// ---- one video -------------------------------------------------------------------------------

void StudioExports::exportCurrentMP4(std::optional<bool> force4K) {
    // Ignored while an export runs or when there is no compositor to render with.
    if (studio_.isExporting() || !studio_.compositor()) return;
    // An explicit force4K overrides the studio's 4K setting.
    const bool use4K = force4K.value_or(studio_.export4K());
    // The default encoding, and no frame rate, so the timeline's own rate is written.
    exportVideo(exportSize(studio_.aspectPreset(), use4K), VideoEncoding{}, std::nullopt,
                use4K ? QStringLiteral("Exporting 4K…") : QStringLiteral("Exporting…"));
}

void StudioExports::exportAs(const ExportChoice& choice) {
    if (studio_.isExporting() || !studio_.compositor()) return;
    exportVideo(exportPixelSize(choice, studio_.aspectPreset()), exportEncoding(choice),
                exportFrameRate(choice),
                choice.size == ExportSizeChoice::uhd4K ? QStringLiteral("Exporting 4K…")
                                                       : QStringLiteral("Exporting…"));
}

void StudioExports::exportVideo(PixelSize size, VideoEncoding encoding, std::optional<int> fps,
                                const QString& status) {
    // The default name joins a fixed prefix, the active language id and the size, then the
    // format's extension: for "es" at 1920×1080, the prefix followed by "-es-1920x1080" and the
    // extension.
    const std::string_view extension = exportFileExtension(encoding.format);
    const QString defaultName =
        QStringLiteral("Pelliwick-%1-%2x%3")
            .arg(studio_.activeLanguageID())
            .arg(size.width)
            .arg(size.height) +
        QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
    const std::optional<std::filesystem::path> chosen =
        filePanels().chooseExportFile(defaultName, encoding.format);
    // isExporting is checked again after the panel returns, so an export begun while the panel was
    // open does not get a second one beside it.
    if (!chosen || chosen->empty() || studio_.isExporting()) return;

    const auto control = beginExport(status);

    // Every value the job needs is copied in here, so its worker never reads the studio.
    SingleVideoExport job;
    job.compositor = studio_.compositor();
    job.sourceVideoURL = studio_.sourceVideoURL();
    job.sourceImage = fallbackPicture(studio_.sourceImage());
    job.timeline = studio_.exportTimeline();
    job.settings = studio_.zoomSettings();
    job.splitCompare = shaderValue(studio_.compareMode());
    // The sound is picked from the project's dub tracks, the cleaned voice and the movie's own
    // sound, by the active language and the English-dub choice.
    job.sound =
        chooseExportSound(studio_.currentMedia().dubTracks, studio_.activeLanguageID().toStdString(),
                          studio_.cleanedAudioURL(), studio_.sourceVideoURL(), studio_.useEnglishDub());
    job.speedRanges = studio_.speedRanges();
    job.speedSound = studio_.speedSound();
    job.outputURL = *chosen;
    job.size = size;
    // Captions are burned in only when they are shown. If the active language has no caption
    // track, job.captions stays empty and the picture has none.
    if (studio_.showCaptions()) {
        const auto captions = studio_.captions().find(studio_.activeLanguageID().toStdString());
        if (captions != studio_.captions().end()) job.captions = captions->second;
    }
    job.encoding = encoding;
    job.fps = fps;

    // The job is moved into the worker. The control is shared between the job, control_ and the
    // progress callback.
    runInBackground(
        this, [job = std::move(job), control] { return job.run(*control); },
        [size, output = *chosen](StudioExports& exports, std::future<Mp4ExportResult> result) {
            const std::optional<Mp4ExportResult> rendered = exports.outcome(result);
            if (!rendered) return;
            // For example: "Exported 1920×1080 (300f)", with the frame count the render reports.
            exports.endExport(true, QStringLiteral("Exported %1×%2 (%3f)")
                                        .arg(size.width)
                                        .arg(size.height)
                                        .arg(rendered->frames));
            exports.fileRevealer().reveal(output);
        });
}

// ---- one video per language ------------------------------------------------------------------

void StudioExports::exportAllNineLanguages() {
    if (studio_.isExporting() || !studio_.compositor()) return;
    const std::optional<std::filesystem::path> chosen =
        filePanels().chooseFolder(QStringLiteral("Export 9 Languages Here"));
    if (!chosen || chosen->empty() || studio_.isExporting()) return;

    const auto control = beginExport(QStringLiteral("Rendering master + 9 dubs…"));

    NineLanguageExport job;
    job.compositor = studio_.compositor();
    job.sourceVideoURL = studio_.sourceVideoURL();
    job.sourceImage = fallbackPicture(studio_.sourceImage());
    job.timeline = studio_.exportTimeline();
    job.settings = studio_.zoomSettings();
    job.size = exportSize(studio_.aspectPreset(), studio_.export4K());
    job.speedRanges = studio_.speedRanges();
    job.speedSound = studio_.speedSound();
    // The project's current dub tracks. The export may produce more, which are merged back below.
    job.dubbedAudioURLs = studio_.currentMedia().dubTracks;
    job.cleanedAudioURL = studio_.cleanedAudioURL();
    job.useEnglishDub = studio_.useEnglishDub();
    job.captions = studio_.captions();
    job.recordingSeconds = studio_.duration();
    for (const auto& language : studio_.dubLanguages()) job.languageIDs.push_back(language.id);
    job.folder = *chosen;
    if (studio_.showCaptions()) job.burnedCaptions = studio_.captions();

    runInBackground(
        this, [job = std::move(job), control] { return job.run(*control); },
        [folder = *chosen](StudioExports& exports, std::future<NineLanguageExport::Result> result) {
            std::optional<NineLanguageExport::Result> outcome = exports.outcome(result);
            if (!outcome) return;
            // The tracks the engine made for the export are the project's from now on.
            std::map<QString, std::filesystem::path> tracks = exports.studio_.dubbedAudioURLs();
            for (const auto& [id, track] : outcome->dubbedAudioURLs)
                tracks[QString::fromStdString(id)] = track;
            if (tracks != exports.studio_.dubbedAudioURLs()) {
                exports.studio_.setDubbedAudioURLs(std::move(tracks));
                exports.studio_.markEdited();
            }
            // The count is the number of files the job reports as written, out of 9.
            exports.endExport(true, QStringLiteral("Exported %1/9 Languages").arg(outcome->written));
            exports.fileRevealer().reveal(folder);
        });
}

// ---- step guide ------------------------------------------------------------------------------

void StudioExports::exportSOPMarkdown() {
    // Runs synchronously on the main thread, without the export bracket or an isExporting check.
    const std::optional<std::filesystem::path> chosen =
        filePanels().chooseFolder(QStringLiteral("Export Visual SOP Bundle"));
    if (!chosen || chosen->empty()) return;
    // The guide goes into a subfolder named after a fixed prefix and the active language id.
    const std::filesystem::path folder =
        *chosen / ("Pelliwick-Guide-" + studio_.activeLanguageID().toStdString());
    // Hidden temporary files that guide exports killed outright left in the guide's folder.
    TemporaryFileCleanup::removeStaleFiles(folder);
    try {
        // Any std::exception from the bundle writer ends in a "Save failed" status line instead of
        // propagating.
        const VisualSOPBundleResult result = exportVisualSOPBundle(
            folder, studio_.projectTitle().toStdString(), studio_.activeLanguage().nativeName,
            studio_.timeline().exportedSteps(studio_.sopSteps()), studio_.compositor().get(),
            studio_.sourceTexture().get(), studio_.exportTimeline().frames, studio_.zoomSettings());
        studio_.setStatusLabel(QStringLiteral("SOP Saved (%1 shots)").arg(result.screenshotCount));
        fileRevealer().reveal(result.htmlURL);
    } catch (const std::exception& error) {
        studio_.setStatusLabel(QStringLiteral("Save failed: ") + errorText(error));
    }
}

void StudioExports::exportCaptions() {
    const CaptionTracks& captions = studio_.captions();
    // At least one language must have a non-empty caption track before a folder is asked for.
    const bool any = std::any_of(captions.begin(), captions.end(),
                                 [](const auto& entry) { return !entry.second.empty(); });
    if (!any) {
        studio_.setStatusLabel(QStringLiteral("No captions yet: run Clean & Cut or Transcribe Voice"));
        return;
    }
    const std::optional<std::filesystem::path> folder =
        filePanels().chooseFolder(QStringLiteral("Export Captions"));
    if (!folder || folder->empty()) return;
    // Only the stem of the title is used: "My Demo.v2" gives "My Demo". An empty stem falls back
    // to "Captions".
    std::string base = std::filesystem::path(studio_.projectTitle().toStdString()).stem().string();
    if (base.empty()) base = "Captions";
    const StudioTimeline& timeline = studio_.timeline();
    try {
        const std::vector<std::filesystem::path> written = writeCaptionFiles(
            *folder, base, captions, [&timeline](double t) { return timeline.exportTimeAt(t); });
        studio_.setStatusLabel(QStringLiteral("Captions Saved (%1 files)").arg(written.size()));
        // Reveals the first file written. Nothing is revealed when no file was written.
        if (!written.empty()) fileRevealer().reveal(written.front());
    } catch (const std::exception& error) {
        studio_.setStatusLabel(QStringLiteral("Save failed: ") + errorText(error));
    }
}

void StudioExports::importCaptions() {
    // Captions are imported into the active language's track.
    const std::string lang = studio_.activeLanguageID().toStdString();
    const auto language = std::find_if(studio_.dubLanguages().begin(), studio_.dubLanguages().end(),
                                       [&](const DubLanguage& l) { return l.id == lang; });
    // The listed name when the language is found, otherwise its id.
    const QString name =
        QString::fromStdString(language != studio_.dubLanguages().end() ? language->name : lang);
    const std::optional<std::filesystem::path> file =
        filePanels().chooseCaptionFile(QStringLiteral("Import Captions for ") + name);
    if (!file || file->empty()) return;
    try {
        std::vector<CaptionSegment> segments = readCaptionFile(*file);
        const std::size_t count = segments.size();
        // Replaces the language's whole caption script as one edit.
        studio_.edit(edits::SetCaptionScript{lang, std::move(segments)});
        studio_.setStatusLabel(QStringLiteral("Imported %1 captions for %2").arg(count).arg(name));
    } catch (const CaptionFileError& error) {
        studio_.setStatusLabel(QStringLiteral("Cannot import %1: %2")
                                   .arg(QString::fromStdString(file->filename().string()), errorText(error)));
    }
}

}  // namespace lumaquill
