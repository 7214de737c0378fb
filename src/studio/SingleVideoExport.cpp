#include "studio/SingleVideoExport.h"

#include <cmath>

#include "engine/common/AtomicFile.h"
#include "engine/common/TemporaryFileCleanup.h"
#include "engine/media/AudioVideoMux.h"
#include "studio/CaptionBurnIn.h"

namespace lumaquill {

namespace {

constexpr double kRenderShareWithSound = 0.9;  // of the progress; the mux takes the rest

}  // namespace

std::vector<std::pair<double, double>> keptSourceStretches(const CameraTimeline& timeline) {
    std::vector<std::pair<double, double>> stretches;
    if (timeline.empty() || timeline.fps <= 0) return stretches;
    const double step = 1.0 / timeline.fps;
    for (const CameraFrameState& frame : timeline.frames) {
        const double start = frame.sourceTime;
        if (!stretches.empty() && std::abs(start - stretches.back().second) < 0.5 * step)
            stretches.back().second = start + step;
        else
            stretches.emplace_back(start, start + step);
    }
    if (stretches.size() == 1 && std::abs(stretches.front().first) < 0.5 * step) stretches.clear();
    return stretches;
}

Mp4ExportResult SingleVideoExport::run(const ExportControl& control) const {
    // Hidden temporary files that exports killed outright left in the output folder.
    TemporaryFileCleanup::removeStaleFiles(outputURL.parent_path());
    const bool hasSound = sound.has_value() && exportCarriesSound(encoding.format);
    // The silent render is a hidden file beside the output (removed however the export ends, a
    // SIGINT or SIGTERM included); the mux then writes the output with the sound.
    std::optional<AtomicFile> silent;
    if (hasSound) silent.emplace(outputURL);
    const std::filesystem::path& target = hasSound ? silent->path() : outputURL;

    const double renderShare = hasSound ? kRenderShareWithSound : 1.0;
    Mp4ExportOptions options;
    options.cancel = &control.cancel;
    options.encoding = encoding;
    options.overlay = CaptionBurnIn::exportOverlay(captions, size.width, size.height);
    options.progress = [&control, renderShare](int done, int total) {
        if (total > 0) control.report(renderShare * done / total);
    };
    const bool otherRate = fps && *fps != timeline.fps && !timeline.empty();
    const CameraTimeline& written = otherRate ? timeline.resampled(*fps) : timeline;
    const Mp4ExportResult rendered =
        exportMP4(*compositor, sourceVideoURL, sourceImage, written.frames, settings, target, size.width,
                  size.height, written.fps, splitCompare, options);

    if (hasSound) {
        control.throwIfCancelled();
        // The mux writes a file of its own beside this one and moves it here; only the commit
        // below replaces the output, so a cancel during the mux still leaves the old file.
        AtomicFile output(outputURL);
        muxVideoAndAudio(target, *sound, output.path(), encoding.format, keptSourceStretches(timeline));
        control.throwIfCancelled();
        output.commit();
    }
    control.report(1.0);
    return rendered;
}

}  // namespace lumaquill
