/*
 * Runs the studio's three local engine commands (voice clean-up, transcription and dub synthesis),
 * each as a background job whose result is applied on the main thread. Each public method checks
 * isProcessingAI, then sets it and a status line, then passes runInBackground a worker lambda
 * holding copies of what the job needs and a completion lambda that receives the actions object
 * and the future. The completion lambda unwraps the future, clears isProcessingAI on both its
 * success and failure paths, writes the results into the StudioViewModel and ends with one status
 * line. Transcription progress goes from the worker through transcriptionProgress to
 * reportTranscriptionProgress on the main thread.
 */
#include "studio/StudioEngineActions.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>

#include "engine/bridge/LocalEngineBridge.h"
#include "engine/media/WaveformPeaks.h"
#include "studio/ErrorText.h"
#include "studio/MainThread.h"
#include "studio/ProofFigures.h"
#include "studio/StudioViewModel.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace {

// Passed to cleanAudioLocal along with the source and output paths.
constexpr int kMinSilenceMs = 420;
// How many waveform peaks are taken from the cleaned track for the studio's waveform.
constexpr int kCleanedPeakCount = 96;

// The language's English name ("Spanish"), or its code when the studio does not list it.
QString languageName(const std::vector<DubLanguage>& languages, const std::string& id) {
    // The first entry with this id and a non-empty name wins. An entry with an empty name is
    // passed over, so a later entry or the bare id is used instead.
    for (const DubLanguage& language : languages) {
        if (language.id == id && !language.name.empty()) return QString::fromStdString(language.name);
    }
    return QString::fromStdString(id);
}

// " · 1 caption", " · 12 captions"
QString captionCountText(std::size_t count) {
    // A count of 1 gets no suffix. Any other count, 0 included, gets the plural: 0 gives " · 0
    // captions".
    return QStringLiteral(" · %1 caption%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// Reports the engine's transcription progress in the status line, from the worker thread it runs
// on; nothing once the actions object is gone.
LocalEngineBridge::Progress transcriptionProgress(StudioEngineActions* actions) {
    // The QPointer becomes null when the actions object is destroyed, so a report that reaches the
    // main thread after that is dropped rather than calling into a deleted object.
    QPointer<StudioEngineActions> target(actions);
    // The engine calls this on its worker thread. It only posts the fraction to the main thread,
    // where the studio may be touched.
    return [target](double fraction) {
        runOnMainThread([target, fraction] {
            if (!target) return;
            target->reportTranscriptionProgress(fraction);
        });
    };
}

}  // namespace

// Parented to the studio object, so Qt deletes this object with it, and studio_ stays valid for
// this object's whole life.
StudioEngineActions::StudioEngineActions(StudioViewModel& studio) : QObject(&studio), studio_(studio) {}

// ---- audio clean-up --------------------------------------------------------------------------

void StudioEngineActions::runLocalAudioClean() {
    // Only one engine action at a time; the request is dropped without a status line.
    if (studio_.isProcessingAI()) return;
    if (!studio_.sourceVideoURL()) {
        studio_.setStatusLabel(QStringLiteral("Import or record a video first"));
        return;
    }
    // Set before the job starts, so a second request is refused and reportTranscriptionProgress
    // accepts the progress of this job.
    studio_.setIsProcessingAI(true);
    studio_.setStatusLabel(QStringLiteral("Cleaning audio locally…"));

    struct Cleaned {
        CleanAudioOutput output;
        std::vector<float> peaks;
        std::optional<TranscriptOutput> transcript;
        std::string transcriptError;
    };
    // The source path is copied out of the optional here, which was checked above. The worker
    // never reads the studio.
    runInBackground(
        this,
        [input = *studio_.sourceVideoURL(), output = workingfiles::cleanedAudio(),
         progress = transcriptionProgress(this)] {
            Cleaned cleaned;
            // An exception from the clean-up or the peak extraction leaves the worker and surfaces
            // at result.get(), so the whole action ends with the error text.
            cleaned.output = LocalEngineBridge::cleanAudioLocal(input, output, kMinSilenceMs);
            cleaned.peaks = extractWaveformPeaks(cleaned.output.outputWav, kCleanedPeakCount);
            // The captions come from the cleaned voice; the clean-up stands when they fail.
            try {
                // Only the transcription is guarded. Its failure is kept as text and shown after
                // the clean-up results, which are applied anyway.
                cleaned.transcript =
                    LocalEngineBridge::transcribeLocal(cleaned.output.outputWav, "en", progress);
            } catch (const std::exception& error) {
                cleaned.transcriptError = error.what();
            }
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
            // The cleaned track and the edit mark are set before beginChange. Everything between
            // beginChange and endChange becomes one change.
            studio.setCleanedAudioURL(output.outputWav);
            studio.markEdited();
            studio.beginChange();
            // An empty cut list or an empty peak list keeps whatever the studio already had.
            if (!output.cuts.empty()) studio.setFillerCuts(output.cuts);
            if (!cleaned.peaks.empty()) studio.setWaveformPeaks(std::move(cleaned.peaks));
            studio.setDeepFilterEnabled(true);
            studio.setAutoCutFillers(true);
            studio.setMeasuredFigures(output.snrGainDB, output.parakeetRTFx);
            // Replaces the English caption script only when the transcription succeeded.
            if (cleaned.transcript) studio.edit(edits::SetCaptionScript{"en", cleaned.transcript->segments});
            studio.endChange();
            studio.setIsProcessingAI(false);
            // For example, with removedSeconds 3.26 and 12 segments, the line reads as the gain
            // text followed by " · −3.3 s cut · 12 captions".
            QString status =
                signedGainText(output.snrGainDB) + QString::asprintf(" · −%.1f s cut", output.removedSeconds);
            if (cleaned.transcript) {
                status += captionCountText(cleaned.transcript->segments.size());
            } else {
                status +=
                    QStringLiteral(" · No captions: ") + QString::fromStdString(cleaned.transcriptError);
            }
            studio.setStatusLabel(status);
        });
}

void StudioEngineActions::reportTranscriptionProgress(double fraction) {
    // A report that arrives after the action has finished would otherwise overwrite its final
    // status line.
    if (!studio_.isProcessingAI()) return;
    // The percentage is rounded: a fraction of 0.424 gives lround(42.4) = 42, shown as
    // "Transcribing… 42%".
    studio_.setStatusLabel(
        QStringLiteral("Transcribing… %1%").arg(static_cast<int>(std::lround(fraction * 100))));
}

void StudioEngineActions::transcribeVoice() {
    if (studio_.isProcessingAI()) return;
    // Prefers the cleaned voice and falls back to the movie's own sound.
    std::optional<std::filesystem::path> voice = studio_.cleanedAudioURL();
    if (!voice) voice = studio_.sourceVideoURL();
    if (!voice) {
        studio_.setStatusLabel(QStringLiteral("Import or record a video first"));
        return;
    }
    studio_.setIsProcessingAI(true);
    studio_.setStatusLabel(QStringLiteral("Transcribing…"));
    runInBackground(
        this,
        [voice = *voice, progress = transcriptionProgress(this)] {
            return LocalEngineBridge::transcribeLocal(voice, "en", progress);
        },
        [](StudioEngineActions& actions, std::future<TranscriptOutput> result) {
            StudioViewModel& studio = actions.studio_;
            TranscriptOutput transcript;
            try {
                transcript = result.get();
            } catch (const std::exception& error) {
                studio.setIsProcessingAI(false);
                studio.setStatusLabel(errorText(error));
                return;
            }
            // Replaces the English caption script as one edit. The language is fixed to "en", as
            // for the worker's call.
            studio.edit(edits::SetCaptionScript{"en", transcript.segments});
            studio.setIsProcessingAI(false);
            studio.setStatusLabel(QStringLiteral("Transcribed") +
                                  captionCountText(transcript.segments.size()));
        });
}

// ---- dubs ------------------------------------------------------------------------------------

void StudioEngineActions::generateLocalDubs(bool allNine) {
    if (studio_.isProcessingAI()) return;

    // Each language speaks its own script, the text of its caption segments; a language without
    // one is left out and named in the status line.
    std::vector<std::string> requested;
    // With allNine, every listed language is requested; otherwise only the active one.
    if (allNine) {
        for (const auto& language : studio_.dubLanguages()) requested.push_back(language.id);
    } else {
        requested.push_back(studio_.activeLanguageID().toStdString());
    }
    std::vector<std::string> languages;
    CaptionTracks scripts;
    QStringList unscripted;
    for (const std::string& id : requested) {
        // A language whose caption script is empty gets no dub and is named in the status line
        // instead.
        std::vector<CaptionSegment> script = dubScript(studio_.captions(), id);
        if (script.empty()) {
            unscripted << languageName(studio_.dubLanguages(), id);
            continue;
        }
        languages.push_back(id);
        scripts[id] = std::move(script);
    }
    // For example: "No script for Spanish, French yet". It is empty when every requested language
    // had a script.
    const QString missing = unscripted.isEmpty()
                                ? QString()
                                : QStringLiteral("No script for ") + unscripted.join(QStringLiteral(", ")) +
                                      QStringLiteral(" yet");
    // Nothing to synthesise: the status line shows only the missing-script text, and
    // isProcessingAI is never set.
    if (languages.empty()) {
        studio_.setStatusLabel(missing);
        return;
    }
    studio_.setIsProcessingAI(true);
    if (allNine) {
        // Counts only the languages that have a script, not all those requested.
        studio_.setStatusLabel(QStringLiteral("Synthesizing %1 local dubs…").arg(languages.size()));
    } else {
        studio_.setStatusLabel(QStringLiteral("Synthesizing ") + studio_.activeLanguageID().toUpper() +
                               QStringLiteral(" dub…"));
    }

    runInBackground(
        this,
        // Each segment is spoken at its start; the track lasts as long as the recording.
        [languages, scripts, outDir = workingfiles::dubsFolder(), length = studio_.duration()] {
            return LocalEngineBridge::synthesizeTimedDubsLocal(languages, outDir, scripts, length);
        },
        [allNine, missing, requestedCount = requested.size()](
            StudioEngineActions& actions, std::future<std::vector<DubTrackOutput>> result) {
            StudioViewModel& studio = actions.studio_;
            std::vector<DubTrackOutput> tracks;
            try {
                tracks = result.get();
            } catch (const std::exception& error) {
                studio.setIsProcessingAI(false);
                studio.setStatusLabel(errorText(error));
                return;
            }
            // Copies of the languages and the track map are changed here and then set back whole.
            std::vector<DubLanguage> languages = studio.dubLanguages();
            std::map<QString, std::filesystem::path> dubbed = studio.dubbedAudioURLs();
            for (const auto& track : tracks) {
                // A returned track replaces any earlier track of the same language. Tracks of
                // other languages stay.
                dubbed[QString::fromStdString(track.lang)] = track.wavURL;
                // Only the first listed entry with the track's id is marked ready. Its engine text
                // starts with the length to one decimal: 12.34 s gives "12.3s".
                for (auto& language : languages) {
                    if (language.id != track.lang) continue;
                    language.status = DubStatus::ready;
                    language.engine =
                        QString::asprintf("%.1fs · Qwen3-TTS", track.durationSeconds).toStdString();
                    break;
                }
            }
            studio.setDubbedAudioURLs(std::move(dubbed));
            // The project is marked edited only when the engine returned at least one track.
            if (!tracks.empty()) studio.markEdited();
            studio.setDubLanguages(std::move(languages));
            studio.setIsProcessingAI(false);
            // Counts the listed languages that have a returned track, each at most once. A track
            // for an unlisted id is not counted. For example, 9 requested, 2 without script and 7
            // tracks returned gives "7/9 Dubs Ready · No script for …".
            std::size_t ready = 0;
            for (const auto& language : studio.dubLanguages()) {
                ready += std::any_of(tracks.begin(), tracks.end(),
                                     [&](const DubTrackOutput& track) { return track.lang == language.id; });
            }
            QString status = allNine ? QStringLiteral("%1/%2 Dubs Ready").arg(ready).arg(requestedCount)
                                     : studio.activeLanguageID().toUpper() + QStringLiteral(" Dub Ready");
            if (!missing.isEmpty()) status += QStringLiteral(" · ") + missing;
            studio.setStatusLabel(status);
        });
}

}  // namespace lumaquill
