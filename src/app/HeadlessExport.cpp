#include "app/HeadlessExport.h"

#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/NumberText.h"
#include "engine/common/DecimalText.h"
#include "engine/common/WorkerThread.h"
#include "engine/media/Mp4Export.h"
#include "engine/model/DecodingError.h"
#include "engine/model/InteractionEvent.h"
#include "engine/render/CompositorError.h"
#include "engine/render/SpringCompositor.h"
#include "studio/StudioViewModel.h"

namespace lumaquill {

namespace {

int fail(std::FILE* err, const std::string& message) {
    std::fputs(("ERROR: " + message + "\n").c_str(), err);
    std::fflush(err);
    return 1;
}

// The whole file, or the system's reason it cannot be read.
bool readWholeFile(const std::string& path, std::string& contents, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        reason = std::strerror(errno);
        return false;
    }
    contents = std::move(text).str();
    return true;
}

}  // namespace

std::optional<QImage> decodeSourceImage(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::string headlessResultLine(const std::string& outputPath, long long frames, double elapsedMs,
                               long long axSegments) {
    const double renderFps = static_cast<double>(frames) / std::max(elapsedMs / 1000.0, 0.001);
    const std::string output = nlohmann::json(outputPath).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "{\"ok\":true,\"output\":" + output + ",\"frames\":" + std::to_string(frames) +
           ",\"elapsed_ms\":" + fixedDecimalText(elapsedMs, 1) + ",\"render_fps\":" + fixedDecimalText(renderFps, 1) +
           ",\"ax_segments\":" + std::to_string(axSegments) + "}";
}

int runHeadlessExport(const ExportLaunch& launch, std::FILE* out, std::FILE* err) {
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
            return fail(err, "Failed to decode --events JSON at " + *launch.eventsPath + ": " + error.description());
        }
    }

    // 4. Duration.
    if (launch.durationOverride) {
        const double duration = *launch.durationOverride;
        if (!std::isfinite(duration) || !(duration > 0.05)) {
            return fail(err, "--duration must be a positive number > 0.05s (got " + shortestNumberText(duration) + ")");
        }
        studio.setDuration(duration);
    }

    // 5. Segments and the baked camera timeline.
    studio.rebuildTimeline();

    // 6. The GPU compositor.
    if (!studio.compositor()) return fail(err, "Metal compositor unavailable");

    // 7. The export, on a worker thread.
    std::shared_ptr<SpringCompositor> compositor = studio.compositor();
    const QImage fallbackImage = studio.sourceImage();
    const std::vector<CameraFrameState> timeline = studio.bakedTimeline();
    const SpringZoomSettings settings = studio.zoomSettings();
    Mp4ExportResult result;
    try {
        result = runOnWorkerThread([&] {
                     return exportMP4(*compositor, launch.sourceVideoURL, fallbackImage, timeline, settings,
                                      launch.outputURL, 1920, 1080, 60, launch.splitCompare);
                 }).get();
    } catch (const CompositorError& error) {
        return fail(err, error.description());
    } catch (const std::exception& error) {
        return fail(err, error.what());
    }

    // 8. The result line.
    const std::string line = headlessResultLine(launch.outputURL.string(), result.frames, result.elapsedMs,
                                                static_cast<long long>(studio.zoomSegments().size()));
    std::fputs((line + "\n").c_str(), out);
    std::fflush(out);
    return 0;
}

}  // namespace lumaquill
