/*
 * Renders fixed studio screenshots for --render-ui. A single StudioViewModel is set up in turn by
 * each entry of kScreens. Its workspace view is drawn offscreen by renderWorkspace, encoded by
 * encodePNG and written by writeFile, and each written file is announced on the output stream. A
 * 2560 x 1600 compositor frame follows when the studio has a compositor and a source texture.
 * Settings applied for one screen stay in force for the next, so the order of kScreens matters.
 */
#include "app/StudioScreens.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <functional>
#include <system_error>

#include "app/HeadlessExport.h"
#include "engine/render/SourceTexture.h"
#include "engine/render/SpringCompositor.h"
#include "studio/StudioViewModel.h"
#include "ui/StudioWorkspaceView.h"

namespace lumaquill {

namespace {

// This is the logical layout size; the images are twice this in pixels, 2880 x 1800.
constexpr int kFrameWidth = 1440;
constexpr int kFrameHeight = 900;
constexpr double kScale = 2.0;
constexpr int kHeroWidth = 2560;
constexpr int kHeroHeight = 1600;

// Pairs one output file name with the studio changes made before that screen is drawn.
struct Screen {
    const char* fileName;
    std::function<void(StudioViewModel&)> apply;
};

const Screen kScreens[] = {
    {"mac-studio-zoom.png",
     [](StudioViewModel& studio) {
         studio.setCompareMode(PreviewCompareMode::quilled);
         studio.setInspectorTab(InspectorTab::background);
         studio.edit(edits::SetShowCaptions{true});
         studio.edit(edits::SetZoomDepth{1.65});
         studio.setCurrentTime(14.4);
         studio.edit(edits::SetActiveLanguage{QStringLiteral("en")});
     }},
    {"mac-studio-split.png",
     [](StudioViewModel& studio) {
         studio.setCompareMode(PreviewCompareMode::split);
         studio.setInspectorTab(InspectorTab::audio);
         studio.edit(edits::SetShowCaptions{false});
         studio.edit(edits::SetZoomDepth{1.65});
         // This split position stays in effect for the last screen and the hero frame.
         studio.edit(edits::SetSplitPosition{0.5});
         studio.setCurrentTime(14.4);
         studio.edit(edits::SetActiveLanguage{QStringLiteral("en")});
     }},
    {"mac-studio-dubs-sop.png",
     [](StudioViewModel& studio) {
         studio.setCompareMode(PreviewCompareMode::quilled);
         studio.setInspectorTab(InspectorTab::dubs);
         studio.edit(edits::SetShowCaptions{true});
         studio.edit(edits::SetZoomDepth{1.38});
         studio.setCurrentTime(15.65);
         studio.edit(edits::SetActiveLanguage{QStringLiteral("ja")});
     }},
};

// The workspace in snapshot mode, laid out at 1440 x 900 and drawn at pixel ratio 2. The view is
// shown without reaching the screen, so its layouts settle exactly as in a window.
std::optional<QImage> renderWorkspace(StudioViewModel& studio) {
    StudioWorkspaceView view(studio, true);
    view.setAttribute(Qt::WA_DontShowOnScreen, true);
    view.resize(kFrameWidth, kFrameHeight);
    view.show();
    // Posted layout and show events are delivered before drawing, so the view renders with its
    // settled geometry.
    QApplication::sendPostedEvents();
    QApplication::processEvents();

    QImage image(static_cast<int>(kFrameWidth * kScale), static_cast<int>(kFrameHeight * kScale),
                 QImage::Format_ARGB32_Premultiplied);
    // An image that cannot be allocated gives nullopt, and the caller then skips this screen
    // without a line.
    if (image.isNull()) return std::nullopt;
    // Ratio 2 makes render paint the 1440 x 900 layout into all 2880 x 1800 pixels.
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    view.render(&image);
    view.hide();
    // Reset so that the returned image is a plain pixel image at ratio 1.
    image.setDevicePixelRatio(1.0);
    return image;
}

std::optional<QByteArray> encodePNG(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "png");
    // A failed encoding also gives nullopt, which emitPNG treats as nothing to write.
    if (!writer.write(image)) return std::nullopt;
    return bytes;
}

// Writes the file through a temporary file renamed into place; the reason when that fails.
std::optional<std::string> writeFile(const std::filesystem::path& path, const QByteArray& bytes) {
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path.string())));
    if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
    if (file.write(bytes) != bytes.size()) {
        // The reason is read before cancelWriting, so the message is the write error's own.
        const std::string reason = file.errorString().toStdString();
        // Discards the temporary file, so any existing file at the path stays as it was.
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString().toStdString();
    return std::nullopt;
}

// Writes one screen and prints its line; the failure text when the file cannot be written.
std::optional<std::string> emitPNG(const QImage& image, const std::filesystem::path& path, std::FILE* out) {
    const std::optional<QByteArray> png = encodePNG(image);
    // When encoding failed, nothing is written or printed and no error is returned.
    if (!png) return std::nullopt;
    if (auto reason = writeFile(path, *png)) return "Cannot write " + path.string() + ": " + *reason;
    // A sample line is "Rendered out/mac-studio-zoom.png (2880x1800)".
    std::fprintf(out, "Rendered %s (%dx%d)\n", path.string().c_str(), image.width(), image.height());
    std::fflush(out);
    return std::nullopt;
}

int fail(std::FILE* err, const std::string& message) {
    std::fprintf(err, "ERROR: %s\n", message.c_str());
    std::fflush(err);
    return 1;
}

}  // namespace

int renderAllStudioScreens(const std::filesystem::path& directory,
                           const std::optional<std::string>& customImagePath, std::FILE* out,
                           std::FILE* err) {
    std::optional<QImage> customImage;
    if (customImagePath) {
        // The custom image is checked first, so a bad path fails before any folder is made.
        const std::optional<QImage> loaded = decodeSourceImage(*customImagePath);
        if (!loaded) return fail(err, "Failed to decode --source-image at " + *customImagePath);
        customImage = loaded->convertToFormat(QImage::Format_ARGB32);
    }

    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return fail(err, "Cannot create --render-ui folder " + directory.string() + ": " + error.message());
    // This catches a path that already exists as something other than a folder; the error this
    // call sets is not read.
    if (!std::filesystem::is_directory(directory, error)) {
        return fail(err, "Cannot use --render-ui folder " + directory.string() + ": " +
                             std::make_error_code(std::errc::not_a_directory).message());
    }

    // customImage is handed to the studio once, and that same studio is reused by every screen and
    // the hero frame.
    StudioViewModel studio(customImage, false, std::nullopt);
    for (const Screen& screen : kScreens) {
        screen.apply(studio);
        // A screen whose image could not be made is skipped, and the loop goes on.
        if (const std::optional<QImage> image = renderWorkspace(studio)) {
            if (auto failure = emitPNG(*image, directory / screen.fileName, out)) return fail(err, *failure);
        }
    }

    // Without a compositor or a source texture the hero frame is left out, and the job still
    // returns 0.
    if (!studio.compositor() || !studio.sourceTexture()) return 0;
    studio.setCurrentTime(4.6);
    // Drawn from the state the last screen left, with the time moved to 4.6 seconds.
    const std::optional<QImage> hero =
        studio.compositor()->renderImage(*studio.sourceTexture(), kHeroWidth, kHeroHeight,
                                         studio.currentCameraState(), studio.zoomSettings(), 0);
    if (hero) {
        if (auto failure = emitPNG(*hero, directory / "metal-hero-frame.png", out))
            return fail(err, *failure);
    }
    return 0;
}

}  // namespace lumaquill
