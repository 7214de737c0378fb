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

std::vector<SoundStretch> keptSourceStretches(const CameraTimeline& timeline,
                                              const std::vector<SpeedRange>& speeds, SpeedSound sound) {
    std::vector<SoundStretch> stretches;
    if (timeline.empty() || timeline.fps <= 0) return stretches;
    const double step = 1.0 / timeline.fps;
    std::vector<std::size_t> frameCounts;  // of each stretch
    std::vector<bool> shortened;           // whether the next stretch cut its end short
    const auto speedOf = [&](double t) {
        for (const SpeedRange& range : speeds) {
            if (range.speed > 0 && range.contains(t)) return range.speed;
        }
        return 1.0;
    };
    for (const CameraFrameState& frame : timeline.frames) {
        const double start = frame.sourceTime;
        const double speed = speedOf(start);
        if (!stretches.empty()) {
            SoundStretch& last = stretches.back();
            if (last.tempo == speed && std::abs(start - last.end) < 0.5 * step) {
                last.end = start + speed * step;
                ++frameCounts.back();
                continue;
            }
            // A sped-up stretch's last frame may reach past the next one's time: its sound ends
            // there and plays a little faster to fill its frames.
            if (last.tempo != 1 && start < last.end - 0.01 * step && start > last.start) {
                last.end = start;
                shortened.back() = true;
            }
        }
        stretches.push_back(SoundStretch{start, start + speed * step, speed, mutesSpeed(sound, speed)});
        frameCounts.push_back(1);
        shortened.push_back(false);
    }
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        if (shortened[i])
            stretches[i].tempo = (stretches[i].end - stretches[i].start) / (frameCounts[i] * step);
    }
    const SoundStretch& only = stretches.front();
    if (stretches.size() == 1 && std::abs(only.start) < 0.5 * step && only.tempo == 1 && !only.muted)
        stretches.clear();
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
        muxVideoAndAudio(target, *sound, output.path(), encoding.format,
                         keptSourceStretches(timeline, speedRanges, speedSound));
        control.throwIfCancelled();
        output.commit();
    }
    control.report(1.0);
    return rendered;
}

}  // namespace lumaquill
