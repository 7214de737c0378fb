// Renders a set of compositor frames to PNG files for looking at them:
//   lumaquill_render_gallery <output directory>
// Writes one frame per backdrop, a zoomed click with the pulse and motion blur, and the A/B split.

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "MockScreen.h"
#include "engine/model/BackdropStyle.h"
#include "engine/render/SpringCompositor.h"
#include "engine/render/SpringCompositorFactory.h"
#include "engine/render/SpringFrameLayout.h"

using namespace lumaquill;

int main(int argc, char** argv) {
    // A missing output directory returns 2, which keeps it apart from the render failures that
    // return 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    // This must be set before QGuiApplication is constructed, so rendering needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for the mock screen
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    try {
        const std::shared_ptr<SpringCompositor> started = makeSpringCompositor();
        const SpringCompositor& compositor = *started;
        std::printf("%s\n", compositor.deviceDescription().c_str());
        auto source = compositor.makeTexture(bench::mockScreen(2560, 1600));
        if (!source) return 1;
        // Empty results are skipped, and a file is reported only when the write succeeded.
        auto save = [&](const std::optional<QImage>& image, const QString& name) {
            if (image && image->save(out.filePath(name))) {
                std::printf("Rendered %s\n", qPrintable(out.filePath(name)));
            }
        };
        CameraFrameState rest;
        rest.time = 3.0;
        rest.cursorX = 0.62f;
        rest.cursorY = 0.5f;
        // One file per backdrop style, named by its shader index padded to two digits, e.g. index
        // 3 gives backdrop-03.png.
        for (auto style : allBackdropStyles) {
            SpringZoomSettings settings;
            settings.backdrop = style;
            save(compositor.renderImage(*source, 1920, 1080, rest, settings, 0),
                 QStringLiteral("backdrop-%1.png").arg(shaderIndex(style), 2, 10, QChar('0')));
        }
        CameraFrameState click;
        click.time = 4.6;
        click.zoom = 1.8f;
        click.centerX = 0.9f;
        click.centerY = 0.15f;
        click.cursorX = 0.88f;
        click.cursorY = 0.11f;
        click.cursorVelX = 0.35f;
        click.cursorVelY = -0.12f;
        click.clickPulse = 0.55f;
        SpringZoomSettings settings;
        auto zoomed = compositor.renderImage(*source, 1920, 1080, click, settings, 0);
        save(zoomed, "zoomed-click.png");
        if (zoomed) {
            // A close-up of the cursor, enlarged without smoothing.
            const auto layout =
                makeSpringFrameLayout(makeSpringUniforms(1920, 1080, 2560, 1600, click, settings, 0));
            const QRect around(static_cast<int>(layout.cursorX) - 110, static_cast<int>(layout.cursorY) - 80,
                               220, 160);
            save(zoomed->copy(around).scaled(880, 640), "zoomed-click-cursor.png");
            // The same camera with velocity and pulse zeroed, cropped at the same rectangle so the
            // two close-ups compare directly.
            CameraFrameState still = click;
            still.cursorVelX = still.cursorVelY = 0;
            still.clickPulse = 0;
            if (auto image = compositor.renderImage(*source, 1920, 1080, still, settings, 0)) {
                save(image->copy(around).scaled(880, 640), "still-cursor.png");
            }
        }
        // Mode 1 is saved as split.png and mode 2 as original.png.
        save(compositor.renderImage(*source, 1920, 1080, click, settings, 1), "split.png");
        save(compositor.renderImage(*source, 1920, 1080, click, settings, 2), "original.png");
        // The pastel backdrop stays in settings for both renders below.
        settings.backdrop = BackdropStyle::pastelPrism;
        save(compositor.renderImage(*source, 1080, 1920, rest, settings, 0), "vertical.png");
        save(compositor.renderImage(*source, 3840, 2160, click, settings, 0), "zoomed-click-4k.png");
    } catch (const CompositorError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
