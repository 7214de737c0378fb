// Reference frames: a few representative frames rendered by both compositor backends and compared
// with PNGs kept beside this test, so that a change of the picture shows even when both backends
// change together. The references were rendered by the GL backend; to write them anew after an
// intended change of the look, run this test with LUMAQUILL_UPDATE_GOLDEN=1 and look at them
// before keeping them.

#include <gtest/gtest.h>

#include <QDir>
#include <cstdlib>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/model/BackdropStyle.h"
#include "engine/render/CpuSpringCompositor.h"

namespace lumaquill {
namespace {

// A screen-like picture made from its pixels alone (no fonts, no scaler): a desktop gradient, a
// window with a title bar, a sidebar, text-like one-pixel rules and a blue button.
QImage goldenSource() {
    constexpr int width = 960, height = 600;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) row[x] = qRgb(40 + x * 60 / width, 70 + y * 50 / height, 120);
    }
    auto fill = [&](int x0, int y0, int x1, int y1, QRgb color) {
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = x0; x < x1; ++x) row[x] = color;
        }
    };
    fill(60, 40, 900, 560, qRgb(246, 247, 249));  // window
    fill(60, 40, 900, 76, qRgb(222, 225, 230));   // title bar
    for (int i = 0; i < 3; ++i) fill(76 + 22 * i, 52, 88 + 22 * i, 64, qRgb(200 + 20 * i, 90 + 40 * i, 80));
    fill(60, 76, 240, 560, qRgb(233, 236, 241));  // sidebar
    for (int i = 0; i < 8; ++i) fill(80, 100 + 34 * i, 200 - 9 * i, 112 + 34 * i, qRgb(150, 156, 168));
    for (int i = 0; i < 24; ++i) {  // text-like rules, one pixel high
        const int y = 110 + 16 * i;
        fill(270, y, 860 - (i * 37) % 220, y + 1, qRgb(30, 34, 42));
    }
    fill(640, 470, 860, 530, qRgb(40, 96, 220));  // button
    fill(690, 497, 810, 503, qRgb(255, 255, 255));
    return image;
}

struct GoldenFrame {
    const char* name;
    CameraFrameState camera;
    SpringZoomSettings settings;
    std::int32_t compare;
};

std::vector<GoldenFrame> goldenFrames() {
    using test::camera;
    SpringZoomSettings zoomed;
    zoomed.backdrop = BackdropStyle::auroraNight;
    SpringZoomSettings split;
    split.backdrop = BackdropStyle::canyonDusk;
    split.splitPosition = 0.42;
    SpringZoomSettings rounded;
    rounded.backdrop = BackdropStyle::royalVelvet;
    rounded.windowPadding = 0.16;
    rounded.cornerRadius = 70;
    rounded.showCursorReticle = false;
    return {
        // Zoomed onto the button while clicking it: pointer, motion trail, click ring, reticle.
        {"zoomed-click", camera(2.4f, 0.76f, 0.8f, 0.79f, 0.83f, 0.5f, -0.25f, 0.6f, 2.5), zoomed, 0},
        // The A/B split: the source on the left, the processed frame on the right.
        {"split", camera(1.6f, 0.45f, 0.4f, 0.5f, 0.42f, 0, 0, 0.3f, 4.0), split, 1},
        // At rest on a wide backdrop: a strongly rounded window, its shadow, no reticle.
        {"rounded-window", camera(1, 0.5f, 0.5f, 0.3f, 0.25f, 0, 0, 0, 7.0), rounded, 0},
    };
}

constexpr int kWidth = 480, kHeight = 270;

QString goldenPath(const char* name) {
    return QDir(QStringLiteral(LUMAQUILL_GOLDEN_DIR)).filePath(QString::fromLatin1(name) + ".png");
}

// Pixels more than 2 levels from the reference in any channel, and the largest difference.
struct Difference {
    int worst = 0;
    int beyondTwo = 0;
};

Difference compare(const QImage& reference, const QImage& frame) {
    Difference d;
    for (int y = 0; y < reference.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < reference.width(); ++x) {
            const int distance = test::channelDistance(a[x], b[x]);
            d.worst = std::max(d.worst, distance);
            if (distance > 2) ++d.beyondTwo;
        }
    }
    return d;
}

TEST(GoldenFrameTest, BothBackendsRenderTheReferenceFrames) {
    SpringCompositor& gpu = test::sharedGpuCompositor();
    CpuSpringCompositor cpu;
    const QImage source = goldenSource();
    const bool update = std::getenv("LUMAQUILL_UPDATE_GOLDEN") != nullptr;
    for (const GoldenFrame& golden : goldenFrames()) {
        SCOPED_TRACE(golden.name);
        if (update) {
            auto texture = gpu.makeTexture(source);
            ASSERT_TRUE(texture);
            auto frame =
                gpu.renderImage(*texture, kWidth, kHeight, golden.camera, golden.settings, golden.compare);
            ASSERT_TRUE(frame);
            ASSERT_TRUE(frame->convertToFormat(QImage::Format_RGB32).save(goldenPath(golden.name)));
        }
        QImage reference(goldenPath(golden.name));
        ASSERT_FALSE(reference.isNull()) << "missing " << goldenPath(golden.name).toStdString();
        reference = reference.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(reference.size(), QSize(kWidth, kHeight));
        for (SpringCompositor* compositor : {&gpu, static_cast<SpringCompositor*>(&cpu)}) {
            SCOPED_TRACE(compositor->deviceDescription());
            auto texture = compositor->makeTexture(source);
            ASSERT_TRUE(texture);
            auto frame = compositor->renderImage(*texture, kWidth, kHeight, golden.camera, golden.settings,
                                                 golden.compare);
            ASSERT_TRUE(frame);
            // The backends agree within 2 levels, 4 at about one pixel in a thousand where the
            // window blends two mip levels: the reference allows the same.
            const Difference d = compare(reference, frame->convertToFormat(QImage::Format_RGB32));
            EXPECT_LE(d.worst, 4);
            EXPECT_LE(d.beyondTwo, kWidth * kHeight / 500) << "largest difference " << d.worst;
        }
    }
}

}  // namespace
}  // namespace lumaquill
