/*
 * Exports one MP4 per language into a folder from a copy of the studio's values. It works in three
 * stages. First it renders a shared master picture if any language lacks burned-in captions. Then
 * it asks the engine to synthesize the dub tracks that are still missing. Then it renders each
 * captioned language's own picture and muxes every picture with its chosen sound, or with
 * generated silence when there is none. One progress fraction covers every stage, and cancellation
 * is checked before the engine call and before each language.
 */
#include "studio/NineLanguageExport.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/bridge/LocalEngineBridge.h"
#include "engine/common/AtomicFile.h"
#include "engine/common/TemporaryFileCleanup.h"
#include "engine/media/AudioVideoMux.h"
#include "studio/CaptionBurnIn.h"
#include "studio/ExportSound.h"
#include "studio/SingleVideoExport.h"
#include "studio/TemporaryRender.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace {

// A tenth of a second of silence as a WAV file (48 kHz, 16-bit mono), for a language without
// sound: the mux pads it to the video's length.
void writeSilence(const std::filesystem::path& path) {
    constexpr std::uint32_t kRate = 48000;
    // 48000 / 10 * 2 = 9600 bytes: 4800 mono 16-bit samples, which is a tenth of a second.
    constexpr std::uint32_t kDataBytes = kRate / 10 * 2;
    std::string bytes;
    // Appends `size` bytes of `value`, low byte first, as WAV headers require.
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    // The RIFF size counts the 36 header bytes after this field plus the data: 36 + 9600 = 9636.
    put(36 + kDataBytes, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // one channel
    put(kRate, 4);
    // Byte rate is the sample rate times 2 bytes per mono frame (96000). Block align is 2 and bits
    // per sample is 16.
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(kDataBytes, 4);
    bytes.append(kDataBytes, '\0');
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace

NineLanguageExport::Result NineLanguageExport::run(const ExportControl& control) const {
    // Hidden temporary files that exports killed outright left in the output folder.
    TemporaryFileCleanup::removeStaleFiles(folder);

    // A language with captions gets a picture of its own; the others share one master.
    const auto captionsOf = [this](const std::string& id) -> const std::vector<CaptionSegment>* {
        const auto found = burnedCaptions.find(id);
        // A captions entry that exists but is empty counts as no captions, so that language uses
        // the master.
        return found != burnedCaptions.end() && !found->second.empty() ? &found->second : nullptr;
    };
    int renders = 0;
    bool needsMaster = false;
    for (const auto& id : languageIDs) {
        if (captionsOf(id)) {
            ++renders;
        } else {
            needsMaster = true;
        }
    }
    if (needsMaster) ++renders;
    // Progress: a render counts as much as all the languages' muxes together.
    const double count = static_cast<double>(languageIDs.size());
    // Each render weighs `count` units and each mux weighs 1. Example: 3 languages, one captioned,
    // gives renders = 2 and total = (2 + 1) * 3 = 9, which is reached as 3 + 3 + 3. The max keeps
    // the total at least 1 when there are no languages.
    const double total = std::max((renders + 1) * count, 1.0);
    double done = 0;
    // Always the processed picture, whatever the preview compares.
    const auto render = [&](const std::filesystem::path& to, const std::vector<CaptionSegment>* burned) {
        Mp4ExportOptions options;
        options.cancel = &control.cancel;
        // `before` is captured when render is called, so this render's progress runs from `before`
        // to `before + count`.
        options.progress = [&control, before = done, count, total](int frames, int of) {
            if (of > 0) control.report((before + count * frames / of) / total);
        };
        if (burned) options.overlay = CaptionBurnIn::exportOverlay(*burned, size.width, size.height);
        exportMP4(*compositor, sourceVideoURL, sourceImage, timeline.frames, settings, to, size.width,
                  size.height, timeline.fps, 0, options);
        done += count;
    };
    std::optional<TemporaryRender> master;
    if (needsMaster) {
        master.emplace(workingfiles::masterRender());
        // The master is rendered before any synthesis, so its progress comes first.
        render(master->path(), nullptr);
    }

    Result result;
    result.dubbedAudioURLs = dubbedAudioURLs;

    // Languages with a script but no track yet; English only when it speaks its dub.
    std::vector<std::string> missing;
    CaptionTracks scripts;
    for (const auto& id : languageIDs) {
        // A language whose track already exists is skipped, and so is English unless it speaks its
        // dub, so neither is synthesized again.
        if (result.dubbedAudioURLs.contains(id) || (id == "en" && !useEnglishDub)) continue;
        std::vector<CaptionSegment> script = dubScript(captions, id);
        if (script.empty()) continue;
        missing.push_back(id);
        scripts[id] = std::move(script);
    }
    if (!missing.empty()) {
        control.throwIfCancelled();
        for (auto& track : LocalEngineBridge::synthesizeTimedDubsLocal(missing, folder / "dub-tracks",
                                                                       scripts, recordingSeconds)) {
            // New engine tracks add to the given map or replace entries in it.
            result.dubbedAudioURLs[track.lang] = std::move(track.wavURL);
        }
    }

    // Computed once and applied to every language's mux.
    const std::vector<SoundStretch> kept = keptSourceStretches(timeline, speedRanges, speedSound);
    // The silent WAV is written lazily, at most once, and shared by every language that has no
    // sound.
    std::optional<TemporaryRender> silence;
    for (const auto& id : languageIDs) {
        control.throwIfCancelled();
        std::optional<TemporaryRender> own;
        if (const std::vector<CaptionSegment>* burned = captionsOf(id)) {
            own.emplace(workingfiles::masterRender());
            // `own` lives only for this iteration, so the captioned render does not outlast this
            // language's mux.
            render(own->path(), burned);
        }
        // `master` is set whenever some language lacks captions, which is exactly the case where
        // `own` is empty here.
        const std::filesystem::path& picture = own ? own->path() : master->path();
        const std::filesystem::path output = folder / ("Pelliwick-" + id + ".mp4");
        std::optional<std::filesystem::path> sound =
            chooseExportSound(result.dubbedAudioURLs, id, cleanedAudioURL, sourceVideoURL, useEnglishDub);
        if (!sound) {
            if (!silence) {
                silence.emplace(workingfiles::silentSound());
                writeSilence(silence->path());
            }
            sound = silence->path();
        }
        muxVideoAndAudio(picture, *sound, output, ExportFormat::mp4, kept);
        ++result.written;
        done += 1;
        // Progress is reported after each finished file.
        control.report(done / total);
    }
    return result;
}

}  // namespace lumaquill
