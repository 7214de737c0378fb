#include "studio/NineLanguageExport.h"

#include <algorithm>
#include <optional>

#include "engine/bridge/LocalEngineBridge.h"
#include "engine/common/AtomicFile.h"
#include "engine/common/TemporaryFileCleanup.h"
#include "engine/media/AudioVideoMux.h"
#include "studio/CaptionBurnIn.h"
#include "studio/SingleVideoExport.h"
#include "studio/TemporaryRender.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace {

void copyWhole(const std::filesystem::path& from, const std::filesystem::path& to) {
    AtomicFile output(to);
    std::filesystem::copy_file(from, output.path(), std::filesystem::copy_options::overwrite_existing);
    output.commit();
}

}  // namespace

NineLanguageExport::Result NineLanguageExport::run(const ExportControl& control) const {
    // Hidden temporary files that exports killed outright left in the output folder.
    TemporaryFileCleanup::removeStaleFiles(folder);

    // A language with captions gets a picture of its own; the others share one master.
    const auto captionsOf = [this](const std::string& id) -> const std::vector<CaptionSegment>* {
        const auto found = captions.find(id);
        return found != captions.end() && !found->second.empty() ? &found->second : nullptr;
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
    const double total = std::max((renders + 1) * count, 1.0);
    double done = 0;
    // Always the processed picture, whatever the preview compares.
    const auto render = [&](const std::filesystem::path& to, const std::vector<CaptionSegment>* burned) {
        Mp4ExportOptions options;
        options.cancel = &control.cancel;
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
        render(master->path(), nullptr);
    }

    Result result;
    result.dubbedAudioURLs = dubbedAudioURLs;

    std::vector<std::string> missing;
    for (const auto& id : languageIDs) {
        if (!result.dubbedAudioURLs.contains(id)) missing.push_back(id);
    }
    if (!missing.empty()) {
        control.throwIfCancelled();
        for (auto& track : LocalEngineBridge::synthesizeDubsLocal(missing, folder / "dub-tracks")) {
            result.dubbedAudioURLs[track.lang] = std::move(track.wavURL);
        }
    }

    const std::vector<SoundStretch> kept = keptSourceStretches(timeline, speedRanges, speedSound);
    for (const auto& id : languageIDs) {
        control.throwIfCancelled();
        std::optional<TemporaryRender> own;
        if (const std::vector<CaptionSegment>* burned = captionsOf(id)) {
            own.emplace(workingfiles::masterRender());
            render(own->path(), burned);
        }
        const std::filesystem::path& picture = own ? own->path() : master->path();
        const std::filesystem::path output = folder / ("Pelliwick-" + id + ".mp4");
        if (const auto track = result.dubbedAudioURLs.find(id); track != result.dubbedAudioURLs.end()) {
            muxVideoAndAudio(picture, track->second, output, ExportFormat::mp4, kept);
        } else {
            copyWhole(picture, output);
        }
        ++result.written;
        done += 1;
        control.report(done / total);
    }
    return result;
}

}  // namespace lumaquill
