#include "app/HeadlessExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/NumberText.h"
#include "engine/camera/SpringCameraSolver.h"
#include "engine/common/AtomicFile.h"
#include "engine/common/DecimalText.h"
#include "engine/common/TemporaryFileCleanup.h"
#include "engine/common/WorkerThread.h"
#include "engine/media/AudioVideoMux.h"
#include "engine/media/FFmpegHandles.h"
#include "engine/media/MediaError.h"
#include "engine/media/Mp4Export.h"
#include "engine/media/VideoReader.h"
#include "engine/model/DecodingError.h"
#include "engine/model/InteractionEvent.h"
#include "engine/render/CompositorError.h"
#include "engine/render/SpringCompositor.h"
#include "studio/ExportSound.h"
#include "studio/ProjectDocument.h"
#include "studio/SingleVideoExport.h"
#include "studio/StudioViewModel.h"

namespace lumaquill {

namespace {

int fail(std::FILE* err, const std::string& message) {
    std::fputs(("ERROR: " + message + "\n").c_str(), err);
    std::fflush(err);
    return 1;
}

// An open file descriptor, closed on scope exit.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The whole file, up to kMaxEventsFileBytes, or the reason it cannot be read: the system's text,
// or "file too large". Reads no more than one byte past the limit, so endless inputs (/dev/zero,
// a pipe) are refused too.
bool readWholeFile(const std::string& path, std::string& contents, std::string& reason) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        reason = std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            return false;
        }
        if (count == 0) break;
        if (text.size() + static_cast<std::size_t>(count) > kMaxEventsFileBytes) {
            reason = "file too large";
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    contents = std::move(text);
    return true;
}

// Why --source-video cannot serve as the export's source, or nothing when it can: it must open,
// have a video stream and yield at least one decoded picture.
std::optional<std::string> sourceVideoProblem(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return std::strerror(EISDIR);
    try {
        VideoReader reader(path, FramePixelFormat::yuv420p);
        if (!reader.nextFrame()) return "no video frame can be decoded";
    } catch (const MediaError& failure) {
        if (failure.code() == AVERROR_STREAM_NOT_FOUND) return "no video stream";
        return failure.description();
    }
    return std::nullopt;
}

// Why --audio cannot give the export its sound, or nothing when it can: it must open and have an
// audio stream.
std::optional<std::string> audioProblem(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return std::strerror(EISDIR);
    try {
        const InputFormatPtr input = openInput(path);
        if (firstStreamOfType(*input, AVMEDIA_TYPE_AUDIO) < 0) return "no audio stream";
    } catch (const MediaError& failure) {
        return failure.description();
    }
    return std::nullopt;
}

// Why the timeline of this duration cannot be baked (the baker's own text), when the studio baked
// nothing.
std::string bakerRefusal(const StudioViewModel& studio) {
    try {
        SpringCameraSolver().bakeTimeline({}, {}, studio.duration(), CameraTimeline::studioFps,
                                          studio.zoomSettings());
    } catch (const CameraTimelineError& error) {
        return error.what();
    }
    return "the camera timeline is empty";
}

// Silences the process's standard error (file descriptor 2) for its lifetime. Image libraries
// (libpng's default error handler among them) write their complaints there directly.
class StandardErrorSilenced {
public:
    StandardErrorSilenced() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    StandardErrorSilenced(const StandardErrorSilenced&) = delete;
    StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;
    ~StandardErrorSilenced() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

}  // namespace

std::optional<QImage> decodeSourceImage(const std::string& path) {
    const StandardErrorSilenced quiet;
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::string headlessResultLine(const std::string& outputPath, long long frames, double elapsedMs,
                               long long axSegments, ExportFormat format) {
    const double renderFps = static_cast<double>(frames) / std::max(elapsedMs / 1000.0, 0.001);
    const std::string output =
        nlohmann::json(outputPath).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "{\"ok\":true,\"output\":" + output + ",\"frames\":" + std::to_string(frames) +
           ",\"elapsed_ms\":" + fixedDecimalText(elapsedMs, 1) +
           ",\"render_fps\":" + fixedDecimalText(renderFps, 1) +
           ",\"ax_segments\":" + std::to_string(axSegments) + ",\"format\":\"" +
           std::string(exportFormatName(format)) + "\"}";
}

namespace {

int exportJob(const ExportLaunch& launch, std::FILE* out, std::FILE* err) {
    // 1. Source image.
    std::optional<QImage> customImage;
    if (launch.sourceImagePath) {
        std::optional<QImage> loaded = decodeSourceImage(*launch.sourceImagePath);
        if (!loaded) return fail(err, "Failed to decode --source-image at " + *launch.sourceImagePath);
        QImage bitmap = loaded->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (bitmap.isNull()) {
            return fail(err, "Failed to convert --source-image to CGImage at " + *launch.sourceImagePath);
        }
        customImage = std::move(bitmap);
    }

    // 2. Studio state without preferences.
    StudioViewModel studio(customImage, false, std::nullopt);

    // A saved project takes the demo sample's place; the flags below still override its parts.
    const bool fromProject = launch.projectURL.has_value();
    if (fromProject) {
        const std::string projectText = launch.projectPath.value_or(launch.projectURL->string());
        OpenedProject project;
        try {
            project = ProjectDocument::read(*launch.projectURL);
        } catch (const ProjectError& error) {
            return fail(err, "Failed to open --project at " + projectText + ": " + error.what());
        }
        if (!project.missing.empty()) {
            std::string missing;
            for (const auto& file : project.missing) missing += (missing.empty() ? "" : ", ") + file;
            return fail(err, "Failed to open --project at " + projectText + ": missing " + missing);
        }
        studio.applyOpenedProject(project);
        // The project's own length follows the rule --duration follows, unless --duration replaces it.
        const double length = project.manifest.duration;
        if (!launch.durationOverride && (!std::isfinite(length) || !(length > 0.05))) {
            return fail(err, "Failed to open --project at " + projectText +
                                 ": member \"duration\" must be a positive number > 0.05s (got " +
                                 shortestNumberText(length) + ")");
        }
    }

    // 3. Events.
    if (launch.eventsPath) {
        std::string text;
        std::string reason;
        if (!readWholeFile(*launch.eventsPath, text, reason)) {
            return fail(err, "Failed to decode --events JSON at " + *launch.eventsPath + ": " + reason);
        }
        try {
            studio.setEvents(decodeInteractionEventsText(text));
        } catch (const DecodingError& error) {
            return fail(
                err, "Failed to decode --events JSON at " + *launch.eventsPath + ": " + error.description());
        }
    }

    // 4. Duration.
    if (launch.durationOverride) {
        const double duration = *launch.durationOverride;
        if (!std::isfinite(duration) || !(duration > 0.05)) {
            // A text with more digits than the number keeps is shown as typed, not rounded.
            const std::string shown = launch.durationText && hasMoreDigitsThanADouble(*launch.durationText)
                                          ? *launch.durationText
                                          : shortestNumberText(duration);
            return fail(err, "--duration must be a positive number > 0.05s (got " + shown + ")");
        }
        studio.setDuration(duration);
    }

    // A video named on the command line is what the user asked for: the still-image fallback is
    // for the studio, not for a typo or a broken file here.
    const std::string sourceVideoText = launch.sourceVideoURL
                                            ? launch.sourceVideoPath.value_or(launch.sourceVideoURL->string())
                                            : std::string();
    if (launch.sourceVideoURL) {
        if (auto problem = sourceVideoProblem(*launch.sourceVideoURL)) {
            return fail(err, "Failed to open --source-video at " + sourceVideoText + ": " + *problem);
        }
    }
    std::optional<std::filesystem::path> sourceVideo = launch.sourceVideoURL;
    if (!sourceVideo && fromProject && studio.sourceVideoURL()) {
        sourceVideo = studio.sourceVideoURL();
        if (auto problem = sourceVideoProblem(*sourceVideo)) {
            return fail(err, "Failed to open --project at " +
                                 launch.projectPath.value_or(launch.projectURL->string()) +
                                 ": \"sourceVideo\" at " + sourceVideo->string() + ": " + *problem);
        }
    }

    // Sound, only when asked for: the source video's own, or a file's.
    std::optional<std::filesystem::path> audioURL;
    if (launch.audio) {
        std::string audioText = *launch.audio;
        if (*launch.audio == "source") {
            if (!sourceVideo) return fail(err, "--audio source needs --source-video");
            audioURL = *sourceVideo;
            audioText = launch.sourceVideoURL ? sourceVideoText : sourceVideo->string();
        } else {
            audioURL = std::filesystem::absolute(*launch.audio);
        }
        if (auto problem = audioProblem(*audioURL)) {
            return fail(err, "Failed to open --audio at " + audioText + ": " + *problem);
        }
    } else if (fromProject) {
        // The project's sound, as the studio's export chooses it (a movie without sound leaves
        // the video silent). A dub or cleaned voice that is not sound fails, naming the member and
        // the file.
        const std::string language = studio.activeLanguageID().toStdString();
        const ProjectMedia media = studio.currentMedia();
        audioURL = chooseExportSound(media.dubTracks, language, media.cleanedAudio, sourceVideo,
                                     studio.useEnglishDub());
        std::string member;
        if (media.dubTracks.contains(language) && (language != "en" || studio.useEnglishDub())) {
            member = "\"dubTracks\" entry \"" + language + "\"";
        } else if (media.cleanedAudio) {
            member = "\"cleanedAudio\"";
        }
        if (!member.empty()) {
            if (auto problem = audioProblem(*audioURL)) {
                return fail(err, "Failed to open --project at " +
                                     launch.projectPath.value_or(launch.projectURL->string()) + ": " +
                                     member + " at " + audioURL->string() + ": " + *problem);
            }
        }
    }

    // 5. Segments and the baked camera timeline. A timeline that cannot be baked is a failure,
    // not an empty movie.
    studio.rebuildTimeline();
    if (studio.bakedTimeline().empty()) return fail(err, bakerRefusal(studio));

    // 6. The GPU compositor.
    if (!studio.compositor()) return fail(err, "Metal compositor unavailable");

    // Hidden temporary files that exports killed outright left in the output folder.
    TemporaryFileCleanup::removeStaleFiles(launch.outputURL.parent_path());

    // 7. The export, on a worker thread, as the studio runs it: rendered silently, then muxed with
    // the sound (cut to the video's length) when there is one. A project is exported as the studio
    // exports it: without the frames of its enabled cuts, at its aspect's standard size.
    SingleVideoExport job;
    job.compositor = studio.compositor();
    if (!studio.sourceImage().isNull()) job.sourceImage = studio.sourceImage();
    job.sourceVideoURL = sourceVideo;
    job.timeline = fromProject ? studio.exportTimeline() : studio.timeline().bakedTimeline();
    job.settings = studio.zoomSettings();
    job.splitCompare = launch.splitCompare;
    job.sound = audioURL;
    if (fromProject) {
        job.speedRanges = studio.speedRanges();
        job.speedSound = studio.speedSound();
    }
    job.outputURL = launch.outputURL;
    // A project's captions of its active language, while it shows captions.
    if (fromProject && studio.showCaptions()) {
        const auto captions = studio.captions().find(studio.activeLanguageID().toStdString());
        if (captions != studio.captions().end()) job.captions = captions->second;
    }
    job.size = fromProject ? exportSize(studio.aspectPreset(), false) : PixelSize{1920, 1080};
    job.encoding = VideoEncoding{launch.format.value_or(ExportFormat::mp4),
                                 launch.quality.value_or(ExportQuality::high)};
    const bool animatedImage = isAnimatedImageFormat(job.encoding.format);
    if (launch.width || animatedImage)
        job.size = sizeAtWidth(job.size, launch.width.value_or(kAnimatedImageWidth));
    if (launch.fps || animatedImage)
        job.fps = exportFrameRate(job.encoding.format, launch.fps, CameraTimeline::studioFps);
    Mp4ExportResult result;
    try {
        const ExportControl control;
        result = runOnWorkerThread([&] { return job.run(control); }).get();
    } catch (const CompositorError& error) {
        return fail(err, error.description());
    } catch (const std::exception& error) {
        return fail(err, error.what());
    }

    // 8. The result line.
    const std::string line =
        headlessResultLine(launch.outputURL.string(), result.frames, result.elapsedMs,
                           static_cast<long long>(studio.zoomSegments().size()), job.encoding.format);
    std::fputs((line + "\n").c_str(), out);
    std::fflush(out);
    return 0;
}

}  // namespace

int runHeadlessExport(const ExportLaunch& launch, std::FILE* out, std::FILE* err) {
    // Nothing a library throws may end the process unreported.
    try {
        return exportJob(launch, out, err);
    } catch (const std::exception& error) {
        return fail(err, error.what());
    } catch (...) {
        return fail(err, "unexpected failure");
    }
}

}  // namespace lumaquill
