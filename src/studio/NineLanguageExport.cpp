#include "studio/NineLanguageExport.h"

#include "engine/bridge/LocalEngineBridge.h"
#include "engine/common/AtomicFile.h"
#include "engine/common/TemporaryFileCleanup.h"
#include "engine/media/AudioVideoMux.h"
#include "studio/SingleVideoExport.h"
#include "studio/TemporaryRender.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace {

constexpr double kMasterShare = 0.5;  // of the progress; the languages share the rest

void copyWhole(const std::filesystem::path& from, const std::filesystem::path& to) {
    AtomicFile output(to);
    std::filesystem::copy_file(from, output.path(), std::filesystem::copy_options::overwrite_existing);
    output.commit();
}

}  // namespace

NineLanguageExport::Result NineLanguageExport::run(const ExportControl& control) const {
    // Hidden temporary files that exports killed outright left in the output folder.
    TemporaryFileCleanup::removeStaleFiles(folder);
    const TemporaryRender master(workingfiles::masterRender());

    Mp4ExportOptions options;
    options.cancel = &control.cancel;
    options.progress = [&control](int done, int total) {
        if (total > 0) control.report(kMasterShare * done / total);
    };
    // Always the processed picture, whatever the preview compares.
    exportMP4(*compositor, sourceVideoURL, sourceImage, timeline.frames, settings, master.path(), size.width,
              size.height, timeline.fps, 0, options);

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
    const double count = static_cast<double>(languageIDs.size());
    for (const auto& id : languageIDs) {
        control.throwIfCancelled();
        const std::filesystem::path output = folder / ("Pelliwick-" + id + ".mp4");
        if (const auto track = result.dubbedAudioURLs.find(id); track != result.dubbedAudioURLs.end()) {
            muxVideoAndAudio(master.path(), track->second, output, ExportFormat::mp4, kept);
        } else {
            copyWhole(master.path(), output);
        }
        ++result.written;
        control.report(kMasterShare + (1.0 - kMasterShare) * result.written / count);
    }
    return result;
}

}  // namespace lumaquill
