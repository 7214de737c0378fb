// The CPU compositor renders the frames the GL compositor renders: a table of camera states,
// settings, backdrops, compare modes and cursor effects through both, compared pixel by pixel.

#include <gtest/gtest.h>

#include <QPainter>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/render/CpuSpringCompositor.h"

namespace lumaquill {
namespace {

using test::channelDistance;

// A picture with smooth areas, hard edges and one-pixel lines (like a screen).
QImage screenLike(int width, int height) {
    // Noise at a sixteenth of the size, smoothly scaled up, gives gradients; the +1 keeps the
    // noise image non-empty for small sizes. RGB32 lets compare read each row as QRgb values.
    QImage image = test::noiseImage(width / 16 + 1, height / 16 + 1, 7)
                       .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    // A near-white panel with dark one-pixel lines every 5 rows, then a solid blue block, adds
    // hard edges and thin lines.
    painter.fillRect(width / 8, height / 6, width / 3, height / 4, QColor(250, 250, 252));
    painter.setPen(QColor(20, 24, 30));
    for (int y = height / 6 + 6; y < height / 6 + height / 4; y += 5) {
        painter.drawLine(width / 8 + 8, y, width / 8 + width / 4, y);
    }
    painter.fillRect(width / 2, height / 2, width / 3, height / 3, QColor(40, 90, 200));
    return image;
}

// compare selects the view mode: the table uses 0 for normal, 1 for "split" and 2 for "original".
struct Case {
    const char* name;
    int width, height;
    int sourceWidth, sourceHeight;
    CameraFrameState camera;
    SpringZoomSettings settings;
    std::int32_t compare;
};

using test::camera;

// The default arguments equal SpringZoomSettings' defaults, as the default JSON shows, so
// look(style) changes only the backdrop.
SpringZoomSettings look(BackdropStyle backdrop, double padding = 0.095, double radius = 20,
                        bool reticle = true, double blur = 1.0, double split = 0.48) {
    SpringZoomSettings s;
    s.backdrop = backdrop;
    s.windowPadding = padding;
    s.cornerRadius = radius;
    s.showCursorReticle = reticle;
    s.cursorMotionBlur = blur;
    s.splitPosition = split;
    return s;
}

std::vector<Case> cases() {
    // Zoom 1 with centre and cursor in the middle, and pulse and time at 0.
    const CameraFrameState rest = camera(1, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0);
    // Sizes include odd output and source sizes, a portrait output, a source magnified into 1080p,
    // and a 2560x1600 source shrunk into 640x360.
    std::vector<Case> table = {
        {"rest", 640, 400, 1280, 800, rest, look(BackdropStyle::indigoSilk), 0},
        {"zoomed, moving cursor, pulse", 640, 400, 1280, 800,
         camera(1.8f, 0.3f, 0.4f, 0.35f, 0.42f, 0.9f, -0.4f, 0.7f, 2.5), look(BackdropStyle::auroraNight), 0},
        {"magnified at 1080p", 1920, 1080, 800, 500,
         camera(2.6f, 0.6f, 0.55f, 0.62f, 0.5f, 0.2f, 0.1f, 0.2f, 4.0), look(BackdropStyle::emberBloom), 0},
        {"between two levels", 640, 360, 2560, 1600, camera(1.2f, 0.45f, 0.5f, 0.5f, 0.6f, 0, 0, 1.0f, 1.0),
         look(BackdropStyle::cleanMist, 0.12, 40), 0},
        {"odd source, no reticle", 500, 333, 777, 433,
         camera(1.4f, 0.5f, 0.5f, 0.52f, 0.48f, -0.6f, 0.3f, 0, 7.3),
         look(BackdropStyle::sapphireMist, 0.095, 20, false), 0},
        {"no padding, square corners", 480, 300, 960, 600, rest, look(BackdropStyle::obsidianMatte, 0, 0), 0},
        {"wide padding, round corners, portrait", 360, 640, 1280, 800,
         camera(1.5f, 0.7f, 0.3f, 0.7f, 0.3f, 0, 0, 0.5f, 9.0), look(BackdropStyle::royalVelvet, 0.3, 90), 0},
        {"split", 640, 400, 1280, 800, camera(1.6f, 0.5f, 0.5f, 0.55f, 0.5f, 0.3f, 0, 0.3f, 3.0),
         look(BackdropStyle::canyonDusk, 0.095, 20, true, 1.0, 0.4), 1},
        {"original", 640, 400, 1280, 800, rest, look(BackdropStyle::midnightWave), 2},
        {"original, two levels down", 320, 200, 1280, 800, rest, look(BackdropStyle::midnightWave), 2},
    };
    // Every backdrop at a small size, each at another time.
    for (std::size_t i = 0; i < allBackdropStyles.size(); ++i) {
        // Time 1.7 × i puts each backdrop at its own moment, for example 5.1 s for the fourth.
        table.push_back({"backdrop", 320, 200, 640, 400,
                         camera(1, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 1.7 * static_cast<double>(i)),
                         look(allBackdropStyles[i]), 0});
    }
    return table;
}

// Pixels more than 2 levels apart in any channel, and the largest difference. Where the window
// shows the source between two mip levels, the two backends differ by 3 or 4 levels at up to
// about one pixel in a thousand (whole levels, the backdrop, edges and cursor stay within 2);
// the table allows 0.2 % of the pixels at 3 or 4.
struct Difference {
    int worst = 0;
    int beyondTwo = 0;
};

// Both images must have the same size and 32-bit pixels; only a's size drives the loop.
Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int distance = channelDistance(ra[x], rb[x]);
            d.worst = std::max(d.worst, distance);
            if (distance > 2) ++d.beyondTwo;
        }
    }
    return d;
}

TEST(BackendEqualityTest, CpuFramesMatchTheGpuFrames) {
    // The GPU compositor is shared between tests, while each case makes fresh textures on both
    // backends from one source image.
    SpringCompositor& gpu = test::sharedGpuCompositor();
    CpuSpringCompositor cpu;
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const QImage source = screenLike(c.sourceWidth, c.sourceHeight);
        auto gpuSource = gpu.makeTexture(source);
        auto cpuSource = cpu.makeTexture(source);
        ASSERT_TRUE(gpuSource && cpuSource);
        const auto expected = gpu.renderImage(*gpuSource, c.width, c.height, c.camera, c.settings, c.compare);
        const auto actual = cpu.renderImage(*cpuSource, c.width, c.height, c.camera, c.settings, c.compare);
        ASSERT_TRUE(expected && actual);
        const Difference d = compare(*expected, *actual);
        // An allowance of size/500 is 0.2 %: a 640x400 frame may have 512 pixels beyond 2.
        EXPECT_LE(d.worst, 4);
        EXPECT_LE(d.beyondTwo, expected->width() * expected->height() / 500)
            << "largest difference " << d.worst;
    }
}

TEST(BackendEqualityTest, CpuYuvMatchesTheGpuYuv) {
    SpringCompositor& gpu = test::sharedGpuCompositor();
    CpuSpringCompositor cpu;
    const QImage source = screenLike(1280, 800);
    const CameraFrameState state = camera(1.7f, 0.4f, 0.5f, 0.45f, 0.5f, 0.5f, 0.2f, 0.6f, 1.5);
    // 642x361 has an odd height, so its chroma planes are 321x181, rounded up.
    for (const auto& [width, height] : {std::pair{642, 361}, std::pair{1280, 720}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::vector<std::vector<std::uint8_t>> planes[2];
        int index = 0;
        // Both backends run through the same steps; planes[0] holds the GPU output and planes[1]
        // the CPU output.
        for (SpringCompositor* compositor : {&gpu, static_cast<SpringCompositor*>(&cpu)}) {
            auto texture = compositor->makeTexture(source);
            auto target = compositor->makeRenderTarget(width, height);
            ASSERT_TRUE(texture && target);
            ASSERT_TRUE(compositor->encode(*texture, *target, state, look(BackdropStyle::pastelPrism), 0));
            const int cw = (width + 1) / 2, ch = (height + 1) / 2;
            auto& p = planes[index++];
            p = {std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height),
                 std::vector<std::uint8_t>(static_cast<std::size_t>(cw) * ch),
                 std::vector<std::uint8_t>(static_cast<std::size_t>(cw) * ch)};
            // Rows are tightly packed: the luma stride is width and the chroma stride is cw.
            ASSERT_TRUE(target->readYUV420P(p[0].data(), width, p[1].data(), cw, p[2].data(), cw));
        }
        for (int plane = 0; plane < 3; ++plane) {
            int worst = 0, beyondTwo = 0;
            for (std::size_t i = 0; i < planes[0][plane].size(); ++i) {
                const int distance = std::abs(planes[0][plane][i] - planes[1][plane][i]);
                worst = std::max(worst, distance);
                beyondTwo += distance > 2;
            }
            // The YUV path is held to a stricter bound than the RGB frames: no sample may differ
            // by more than 2.
            EXPECT_EQ(beyondTwo, 0) << "plane " << plane << ", largest difference " << worst;
        }
    }
}

}  // namespace
}  // namespace lumaquill
