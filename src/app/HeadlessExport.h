#pragma once

#include <QImage>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "app/LaunchArguments.h"

namespace lumaquill {

// The --export-video job: a studio state from the demo sample (or the given image, events and
// duration), the spring-camera timeline, one 1920x1080 60 fps MP4 (or the --format, --fps,
// --quality and --width asked for) through the compositor, and one
// JSON result line on `out`. Failures are one "ERROR: ..." line on `err`. Returns the process exit
// status: 0 on success, 1 on failure. Needs a QGuiApplication (fonts for the demo picture) and
// runs on the main thread; the export itself runs on a worker thread while this one waits.
// With --project, the saved project replaces the demo sample (the other flags still override its
// parts) and is exported as the studio exports it: without its enabled cuts, at its aspect's
// standard size, with its sound (active dub, else cleaned voice, else the movie's own) unless
// --audio says otherwise; a project that cannot be read or misses media fails with
// "ERROR: Failed to open --project at <path>: <reason>": its media must lie inside its folder, its
// duration follow the --duration rule (unless --duration replaces it), and the sound it would
// use (active dub, cleaned voice) must be sound, else the reason names the member and the file
// ("\"cleanedAudio\" at <file>: <why>").
// Before anything is written, --source-video must open and yield a picture, and the timeline must
// bake; an events file over kMaxEventsFileBytes is refused unread. Stale temporary files of
// earlier exports that were killed are removed from the output folder (TemporaryFileCleanup).
int runHeadlessExport(const ExportLaunch& launch, std::FILE* out, std::FILE* err);

// The largest --events file read: 64 MiB.
inline constexpr std::size_t kMaxEventsFileBytes = 64u * 1024 * 1024;

// A --source-image file decoded (PNG, JPEG, WebP, BMP, TIFF, the first frame of a GIF, and any
// other format Qt's image plugins read), turned upright by its EXIF orientation; none when it
// cannot be decoded. Decoding writes nothing to standard error (image libraries that would are
// silenced while it runs).
std::optional<QImage> decodeSourceImage(const std::string& path);

// The result line:
// {"ok":true,"output":"...","frames":N,"elapsed_ms":X.X,"render_fps":Y.Y,"ax_segments":M,"format":"mp4"}
// The output path is a properly escaped JSON string (quotes, backslashes and control characters
// escaped; bytes that are not UTF-8 replaced), so every path yields a valid line.
std::string headlessResultLine(const std::string& outputPath, long long frames, double elapsedMs,
                               long long axSegments, ExportFormat format = ExportFormat::mp4);

}  // namespace lumaquill
