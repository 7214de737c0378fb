// The studio's long-running engine commands: recording, audio clean-up and dub synthesis.

#include <QDir>
#include <QFile>
#include <exception>

#include "engine/bridge/LocalEngineBridge.h"
#include "engine/media/WaveformPeaks.h"
#include "studio/GuideSteps.h"
#include "studio/MainThread.h"
#include "studio/StudioViewModel.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace {

constexpr int kMinSilenceMs = 420;
constexpr int kCleanedPeakCount = 96;

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

void StudioViewModel::setRecorder(std::shared_ptr<ScreenRecorderInterface> recorder) {
    recorder_ = std::move(recorder);
}

// ---- recording -------------------------------------------------------------------------------

void StudioViewModel::toggleRecording() {
    if (isTogglingRecording_) return;
    if (!recorder_) {
        setIsRecording(false);
        setStatusLabel(QStringLiteral("Screen recording is not available"));
        return;
    }
    isTogglingRecording_ = true;

    const std::shared_ptr<ScreenRecorderInterface> recorder = recorder_;
    if (isRecording_) {
        runInBackground(
            this, [recorder] { return recorder->stopRecording(); },
            [](StudioViewModel& studio, std::future<ScreenRecorderInterface::Recording> stopped) {
                ScreenRecorderInterface::Recording recording;
                try {
                    recording = stopped.get();
                } catch (const std::exception& error) {
                    studio.setIsRecording(false);
                    studio.noteRecordingStarted(std::nullopt);
                    studio.setStatusLabel(errorText(error));
                    studio.isTogglingRecording_ = false;
                    return;
                }
                studio.setIsRecording(false);
                studio.noteRecordingStarted(std::nullopt);
                // The movie becomes the project once its import has applied everything.
                const std::filesystem::path movie = recording.videoURL;
                connect(
                    &studio, &StudioViewModel::importFinished, &studio,
                    [&studio, recording = std::move(recording)]() mutable {
                        studio.finishRecording(std::move(recording));
                    },
                    Qt::SingleShotConnection);
                studio.importVideo(movie);
            });
        return;
    }

    const bool listTargets = availableTargets_.empty();
    runInBackground(
        this,
        [recorder, listTargets]() -> std::optional<std::vector<CaptureTargetInfo>> {
            if (!listTargets) return std::nullopt;
            try {
                return recorder->listTargets();
            } catch (const std::exception&) {
                return std::vector<CaptureTargetInfo>{};  // no list: the recorder chooses
            }
        },
        [](StudioViewModel& studio, std::future<std::optional<std::vector<CaptureTargetInfo>>> listed) {
            studio.startRecording(listed.get());
        });
}

void StudioViewModel::startRecording(std::optional<std::vector<CaptureTargetInfo>> listed) {
    if (listed) setAvailableTargets(std::move(*listed));

    std::optional<CaptureTargetInfo> target;
    if (selectedTargetID_) {
        const std::string wanted = selectedTargetID_->toStdString();
        for (const auto& candidate : availableTargets_) {
            if (candidate.id == wanted) {
                target = candidate;
                break;
            }
        }
    }
    if (!target && !availableTargets_.empty()) target = availableTargets_.front();

    workingfiles::ensureFolder();  // may fail: the recorder reports it
    const std::filesystem::path output = workingfiles::captureMovie();

    runInBackground(
        this, [recorder = recorder_, target, output] { recorder->startRecording(target, output); },
        [output, recorder = recorder_](StudioViewModel& studio, std::future<void> started) {
            try {
                started.get();
            } catch (const std::exception& error) {
                studio.setStatusLabel(errorText(error));
                studio.isTogglingRecording_ = false;
                return;
            }
            studio.setIsRecording(true);
            studio.noteRecordingStarted(output);
            // Where the window system limits what the tracker sees (Wayland), the status says so.
            const std::string note = recorder->clickSourceNote();
            studio.setStatusLabel(note.empty()
                                      ? QStringLiteral("Recording")
                                      : QStringLiteral("Recording. %1").arg(QString::fromStdString(note)));
            studio.isTogglingRecording_ = false;
        });
}

void StudioViewModel::finishRecording(ScreenRecorderInterface::Recording recording) {
    const std::int64_t clicks = clickCount(recording.events);
    if (!recording.events.empty()) {
        std::vector<SOPStep> steps = guideStepsFromClicks(recording.events);
        setEvents(std::move(recording.events));
        setSopSteps(std::move(steps));
    }
    rebuildTimeline();
    setStatusLabel(QStringLiteral("Captured %1 clicks").arg(clicks));
    isTogglingRecording_ = false;
}

// ---- audio clean-up --------------------------------------------------------------------------

void StudioViewModel::runLocalAudioClean() {
    if (isProcessingAI_) return;
    if (!sourceVideoURL_) {
        setStatusLabel(QStringLiteral("Import or record a video first"));
        return;
    }
    setIsProcessingAI(true);
    setStatusLabel(QStringLiteral("Cleaning audio locally…"));

    struct Cleaned {
        CleanAudioOutput output;
        std::vector<float> peaks;
    };
    runInBackground(
        this,
        [input = *sourceVideoURL_, output = workingfiles::cleanedAudio()] {
            Cleaned cleaned;
            cleaned.output = LocalEngineBridge::cleanAudioLocal(input, output, kMinSilenceMs);
            cleaned.peaks = extractWaveformPeaks(cleaned.output.outputWav, kCleanedPeakCount);
            return cleaned;
        },
        [](StudioViewModel& studio, std::future<Cleaned> result) {
            Cleaned cleaned;
            try {
                cleaned = result.get();
            } catch (const std::exception& error) {
                studio.setIsProcessingAI(false);
                studio.setStatusLabel(errorText(error));
                return;
            }
            const CleanAudioOutput& output = cleaned.output;
            studio.setCleanedAudioURL(output.outputWav);
            studio.markEdited();
            if (!output.cuts.empty()) studio.setFillerCuts(output.cuts);
            if (!cleaned.peaks.empty()) studio.setWaveformPeaks(std::move(cleaned.peaks));
            studio.setDeepFilterEnabled(true);
            studio.setAutoCutFillers(true);
            studio.rebuildTimeline();
            QuillProofMetrics proof = studio.proof();
            proof.snrGainDB = output.snrGainDB;
            proof.parakeetRTFx = output.parakeetRTFx;
            studio.setProof(proof);
            studio.setIsProcessingAI(false);
            studio.setStatusLabel(
                QString::asprintf("+%.0fdB · -%.1fs cut", output.snrGainDB, output.removedSeconds));
        });
}

// ---- dubs ------------------------------------------------------------------------------------

void StudioViewModel::generateLocalDubs(bool allNine) {
    if (isProcessingAI_) return;
    setIsProcessingAI(true);

    std::vector<std::string> languages;
    if (allNine) {
        for (const auto& language : dubLanguages_) languages.push_back(language.id);
        setStatusLabel(QStringLiteral("Synthesizing 9 local dubs…"));
    } else {
        languages.push_back(activeLanguageID_.toStdString());
        setStatusLabel(QStringLiteral("Synthesizing ") + activeLanguageID_.toUpper() +
                       QStringLiteral(" dub…"));
    }

    runInBackground(
        this,
        [languages, outDir = workingfiles::dubsFolder()] {
            return LocalEngineBridge::synthesizeDubsLocal(languages, outDir);
        },
        [allNine](StudioViewModel& studio, std::future<std::vector<DubTrackOutput>> result) {
            std::vector<DubTrackOutput> tracks;
            try {
                tracks = result.get();
            } catch (const std::exception& error) {
                studio.setIsProcessingAI(false);
                studio.setStatusLabel(errorText(error));
                return;
            }
            std::vector<DubLanguage> languages = studio.dubLanguages_;
            for (const auto& track : tracks) {
                studio.dubbedAudioURLs_[QString::fromStdString(track.lang)] = track.wavURL;
                for (auto& language : languages) {
                    if (language.id != track.lang) continue;
                    language.status = DubStatus::ready;
                    language.engine =
                        QString::asprintf("%.1fs · Qwen3-TTS", track.durationSeconds).toStdString();
                    break;
                }
            }
            if (!tracks.empty()) studio.markEdited();
            if (languages != studio.dubLanguages_) studio.setDubLanguages(std::move(languages));
            studio.rebuildTimeline();
            studio.setIsProcessingAI(false);
            studio.setStatusLabel(allNine
                                      ? QStringLiteral("9/9 Dubs Ready")
                                      : studio.activeLanguageID_.toUpper() + QStringLiteral(" Dub Ready"));
        });
}

}  // namespace lumaquill
