// The studio's export commands: one video, one video per language, and the step guide.

#include <QFile>
#include <QPointer>
#include <exception>

#include "engine/common/TemporaryFileCleanup.h"
#include "engine/guide/VisualSOPBundle.h"
#include "engine/render/SpringCompositor.h"
#include "studio/DesktopFileRevealer.h"
#include "studio/DialogFilePanels.h"
#include "studio/MainThread.h"
#include "studio/NineLanguageExport.h"
#include "studio/SingleVideoExport.h"
#include "studio/StudioViewModel.h"

namespace lumaquill {

namespace {

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

std::optional<QImage> fallbackPicture(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace

template <class Result>
std::optional<Result> StudioViewModel::exportOutcome(StudioViewModel& studio, std::future<Result>& result) {
    try {
        return result.get();
    } catch (const ExportCancelledError&) {
        studio.endExport(false, QStringLiteral("Export cancelled"));
    } catch (const std::exception& error) {
        studio.endExport(false, errorText(error));
    }
    return std::nullopt;
}

void StudioViewModel::setFilePanels(std::unique_ptr<FilePanels> panels) { filePanels_ = std::move(panels); }

void StudioViewModel::setFileRevealer(std::unique_ptr<FileRevealer> revealer) {
    fileRevealer_ = std::move(revealer);
}

FilePanels& StudioViewModel::filePanels() {
    if (!filePanels_) filePanels_ = std::make_unique<DialogFilePanels>();
    return *filePanels_;
}

FileRevealer& StudioViewModel::fileRevealer() {
    if (!fileRevealer_) fileRevealer_ = std::make_unique<DesktopFileRevealer>();
    return *fileRevealer_;
}

// ---- progress and cancel ---------------------------------------------------------------------

void StudioViewModel::setExportProgress(double value) {
    exportProgress_ = value;
    emit exportProgressChanged();
}

std::shared_ptr<ExportControl> StudioViewModel::beginExport(const QString& status) {
    const std::uint64_t generation = ++exportGeneration_;
    auto control = std::make_shared<ExportControl>();
    // Reports come from the export's thread; a report is passed on only when it has moved by a
    // step, and applied only while this export is still the running one.
    constexpr double kSteps = 200;
    auto lastStep = std::make_shared<std::atomic<int>>(0);
    control->progress = [studio = QPointer<StudioViewModel>(this), generation, lastStep,
                         kSteps](double fraction) {
        const int step = static_cast<int>(fraction * kSteps);
        if (step <= lastStep->load()) return;
        lastStep->store(step);
        runOnMainThread([studio, generation, fraction] {
            if (studio && studio->isExporting_ && studio->exportGeneration_ == generation) {
                studio->setExportProgress(fraction);
            }
        });
    };
    exportControl_ = control;
    setIsExporting(true);
    setExportProgress(0);
    setStatusLabel(status);
    return control;
}

void StudioViewModel::endExport(bool succeeded, QString status) {
    exportControl_.reset();
    ++exportGeneration_;
    setIsExporting(false);
    setExportProgress(succeeded ? 1.0 : 0.0);
    setStatusLabel(std::move(status));
}

void StudioViewModel::cancelExport() {
    if (isExporting_ && exportControl_) exportControl_->cancel = true;
}

// ---- one video -------------------------------------------------------------------------------

void StudioViewModel::exportCurrentMP4(std::optional<bool> force4K) {
    if (isExporting_ || !compositor_) return;
    const bool use4K = force4K.value_or(export4K_);
    const PixelSize size = exportSize(aspectPreset_, use4K);

    const QString defaultName =
        QStringLiteral("Pelliwick-%1-%2x%3.mp4").arg(activeLanguageID_).arg(size.width).arg(size.height);
    const std::optional<std::filesystem::path> chosen = filePanels().chooseMovieFile(defaultName);
    if (!chosen || chosen->empty() || isExporting_) return;

    const auto control = beginExport(use4K ? QStringLiteral("Exporting 4K…") : QStringLiteral("Exporting…"));

    SingleVideoExport job;
    job.compositor = compositor_;
    job.sourceVideoURL = sourceVideoURL_;
    job.sourceImage = fallbackPicture(sourceImage_);
    job.timeline = exportTimeline();
    job.settings = zoomSettings_;
    job.splitCompare = shaderValue(compareMode_);
    if (auto dub = dubbedAudioURLs_.find(activeLanguageID_); dub != dubbedAudioURLs_.end()) {
        job.sound = dub->second;
    } else if (cleanedAudioURL_) {
        job.sound = cleanedAudioURL_;
    } else {
        job.sound = sourceVideoURL_;
    }
    job.outputURL = *chosen;
    job.size = size;

    runInBackground(
        this, [job = std::move(job), control] { return job.run(*control); },
        [size, output = *chosen](StudioViewModel& studio, std::future<int> result) {
            const std::optional<int> frames = exportOutcome(studio, result);
            if (!frames) return;
            studio.endExport(
                true, QStringLiteral("Exported %1×%2 (%3f)").arg(size.width).arg(size.height).arg(*frames));
            studio.fileRevealer().reveal(output);
        });
}

// ---- one video per language ------------------------------------------------------------------

void StudioViewModel::exportAllNineLanguages() {
    if (isExporting_ || !compositor_) return;
    const std::optional<std::filesystem::path> chosen =
        filePanels().chooseFolder(QStringLiteral("Export 9 Languages Here"));
    if (!chosen || chosen->empty() || isExporting_) return;

    const auto control = beginExport(QStringLiteral("Rendering master + 9 dubs…"));

    NineLanguageExport job;
    job.compositor = compositor_;
    job.sourceVideoURL = sourceVideoURL_;
    job.sourceImage = fallbackPicture(sourceImage_);
    job.timeline = exportTimeline();
    job.settings = zoomSettings_;
    job.size = exportSize(aspectPreset_, export4K_);
    for (const auto& [id, track] : dubbedAudioURLs_) job.dubbedAudioURLs[id.toStdString()] = track;
    for (const auto& language : dubLanguages_) job.languageIDs.push_back(language.id);
    job.folder = *chosen;

    runInBackground(
        this, [job = std::move(job), control] { return job.run(*control); },
        [folder = *chosen](StudioViewModel& studio, std::future<NineLanguageExport::Result> result) {
            std::optional<NineLanguageExport::Result> outcome = exportOutcome(studio, result);
            if (!outcome) return;
            const NineLanguageExport::Result& exported = *outcome;
            for (const auto& [id, track] : exported.dubbedAudioURLs) {
                auto& kept = studio.dubbedAudioURLs_[QString::fromStdString(id)];
                if (kept != track) studio.markEdited();
                kept = track;
            }
            studio.endExport(true, QStringLiteral("Exported %1/9 Languages").arg(exported.written));
            studio.fileRevealer().reveal(folder);
        });
}

// ---- step guide ------------------------------------------------------------------------------

void StudioViewModel::exportSOPMarkdown() {
    const std::optional<std::filesystem::path> chosen =
        filePanels().chooseFolder(QStringLiteral("Export Visual SOP Bundle"));
    if (!chosen || chosen->empty()) return;
    const std::filesystem::path folder = *chosen / ("Pelliwick-Guide-" + activeLanguageID_.toStdString());
    // Hidden temporary files that guide exports killed outright left in the guide's folder.
    TemporaryFileCleanup::removeStaleFiles(folder);
    try {
        const VisualSOPBundleResult result =
            exportVisualSOPBundle(folder, projectTitle_.toStdString(), activeLanguage().nativeName, sopSteps_,
                                  compositor_.get(), sourceTexture_.get(), bakedTimeline_, zoomSettings_);
        setStatusLabel(QStringLiteral("SOP Saved (%1 shots)").arg(result.screenshotCount));
        fileRevealer().reveal(result.htmlURL);
    } catch (const std::exception& error) {
        setStatusLabel(QStringLiteral("Save failed: ") + errorText(error));
    }
}

}  // namespace lumaquill
