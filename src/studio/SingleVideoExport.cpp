#include "studio/SingleVideoExport.h"

#include "engine/common/AtomicFile.h"
#include "engine/common/TemporaryFileCleanup.h"
#include "engine/media/AudioVideoMux.h"
#include "studio/TemporaryRender.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace {

constexpr int kFps = 60;
constexpr double kRenderShareWithSound = 0.9;  // of the progress; the mux takes the rest

}  // namespace

int SingleVideoExport::run(const ExportControl& control) const {
    // Hidden temporary files that exports killed outright left in the output folder.
    TemporaryFileCleanup::removeStaleFiles(outputURL.parent_path());
    const bool hasSound = sound.has_value();
    const TemporaryRender silent(hasSound ? std::optional(workingfiles::silentRender()) : std::nullopt);
    const std::filesystem::path& target = hasSound ? silent.path() : outputURL;

    const double renderShare = hasSound ? kRenderShareWithSound : 1.0;
    Mp4ExportOptions options;
    options.cancel = &control.cancel;
    options.progress = [&control, renderShare](int done, int total) {
        if (total > 0) control.report(renderShare * done / total);
    };
    const Mp4ExportResult rendered = exportMP4(*compositor, sourceVideoURL, sourceImage, timeline, settings,
                                               target, size.width, size.height, kFps, splitCompare, options);

    if (hasSound) {
        control.throwIfCancelled();
        // The mux writes a file of its own beside this one and moves it here; only the commit
        // below replaces the output, so a cancel during the mux still leaves the old file.
        AtomicFile output(outputURL);
        muxVideoAndAudio(target, *sound, output.path());
        control.throwIfCancelled();
        output.commit();
    }
    control.report(1.0);
    return rendered.frames;
}

}  // namespace lumaquill
