#include "studio/StudioEngineActions.h"

#include <QString>
#include <exception>
#include <map>

#include "engine/bridge/LocalEngineBridge.h"
#include "engine/media/WaveformPeaks.h"
#include "studio/MainThread.h"
#include "studio/StudioViewModel.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace {

constexpr int kMinSilenceMs = 420;
constexpr int kCleanedPeakCount = 96;

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

StudioEngineActions::StudioEngineActions(StudioViewModel& studio) : QObject(&studio), studio_(studio) {}

// ---- audio clean-up --------------------------------------------------------------------------

void StudioEngineActions::runLocalAudioClean() {
    if (studio_.isProcessingAI()) return;
    if (!studio_.sourceVideoURL()) {
        studio_.setStatusLabel(QStringLiteral("Import or record a video first"));
        return;
    }
    studio_.setIsProcessingAI(true);
    studio_.setStatusLabel(QStringLiteral("Cleaning audio locally…"));

    struct Cleaned {
        CleanAudioOutput output;
        std::vector<float> peaks;
    };
    runInBackground(
        this,
        [input = *studio_.sourceVideoURL(), output = workingfiles::cleanedAudio()] {
            Cleaned cleaned;
            cleaned.output = LocalEngineBridge::cleanAudioLocal(input, output, kMinSilenceMs);
            cleaned.peaks = extractWaveformPeaks(cleaned.output.outputWav, kCleanedPeakCount);
            return cleaned;
        },
        [](StudioEngineActions& actions, std::future<Cleaned> result) {
            StudioViewModel& studio = actions.studio_;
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
            studio.beginChange();
            if (!output.cuts.empty()) studio.setFillerCuts(output.cuts);
            if (!cleaned.peaks.empty()) studio.setWaveformPeaks(std::move(cleaned.peaks));
            studio.setDeepFilterEnabled(true);
            studio.setAutoCutFillers(true);
            studio.setMeasuredFigures(output.snrGainDB, output.parakeetRTFx);
            studio.endChange();
            studio.setIsProcessingAI(false);
            studio.setStatusLabel(
                QString::asprintf("+%.0fdB · -%.1fs cut", output.snrGainDB, output.removedSeconds));
        });
}

// ---- dubs ------------------------------------------------------------------------------------

void StudioEngineActions::generateLocalDubs(bool allNine) {
    if (studio_.isProcessingAI()) return;
    studio_.setIsProcessingAI(true);

    std::vector<std::string> languages;
    if (allNine) {
        for (const auto& language : studio_.dubLanguages()) languages.push_back(language.id);
        studio_.setStatusLabel(QStringLiteral("Synthesizing 9 local dubs…"));
    } else {
        languages.push_back(studio_.activeLanguageID().toStdString());
        studio_.setStatusLabel(QStringLiteral("Synthesizing ") + studio_.activeLanguageID().toUpper() +
                               QStringLiteral(" dub…"));
    }

    runInBackground(
        this,
        [languages, outDir = workingfiles::dubsFolder()] {
            return LocalEngineBridge::synthesizeDubsLocal(languages, outDir);
        },
        [allNine](StudioEngineActions& actions, std::future<std::vector<DubTrackOutput>> result) {
            StudioViewModel& studio = actions.studio_;
            std::vector<DubTrackOutput> tracks;
            try {
                tracks = result.get();
            } catch (const std::exception& error) {
                studio.setIsProcessingAI(false);
                studio.setStatusLabel(errorText(error));
                return;
            }
            std::vector<DubLanguage> languages = studio.dubLanguages();
            std::map<QString, std::filesystem::path> dubbed = studio.dubbedAudioURLs();
            for (const auto& track : tracks) {
                dubbed[QString::fromStdString(track.lang)] = track.wavURL;
                for (auto& language : languages) {
                    if (language.id != track.lang) continue;
                    language.status = DubStatus::ready;
                    language.engine =
                        QString::asprintf("%.1fs · Qwen3-TTS", track.durationSeconds).toStdString();
                    break;
                }
            }
            studio.setDubbedAudioURLs(std::move(dubbed));
            if (!tracks.empty()) studio.markEdited();
            studio.setDubLanguages(std::move(languages));
            studio.setIsProcessingAI(false);
            studio.setStatusLabel(allNine
                                      ? QStringLiteral("9/9 Dubs Ready")
                                      : studio.activeLanguageID().toUpper() + QStringLiteral(" Dub Ready"));
        });
}

}  // namespace lumaquill
