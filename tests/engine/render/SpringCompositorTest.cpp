/*
 * Exercises the compositor and the helpers around it. It covers error texts, GL shader failures,
 * the uniform block built by makeSpringUniforms and its layout in the shader, and the window
 * layout derived from that block. It also renders frames in mode 0 (processed), mode 1 (split) and
 * mode 2 (unprocessed source). Most tests render a synthetic picture and compare pixels with what
 * the layout or the source predicts. Later tests cover rendering from several threads, render
 * targets tied to their own thread, and reading a frame back as YUV420P planes checked against a
 * CPU conversion.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <atomic>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/model/BackdropStyle.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/SpringFrameLayout.h"
#include "engine/render/SpringUniformsBridge.h"

namespace lumaquill {
namespace {

using test::channelDistance;
using test::noiseImage;
using test::sharedCompositor;
using test::solidImage;

// The texts are fixed. pipelineFailed appends its payload after "failed: ".
TEST(CompositorErrorTest, DescriptionsAreTheFixedTexts) {
    EXPECT_STREQ(CompositorError::metalUnavailable().what(), "Metal GPU device unavailable");
    EXPECT_EQ(CompositorError::pipelineFailed("boom").description(), "Metal pipeline failed: boom");
}

// Getting a description at all means the shared compositor was built in a process with no window,
// and an empty description fails.
TEST(SpringCompositorTest, ConstructsWithoutADisplayServer) {
    EXPECT_FALSE(sharedCompositor().deviceDescription().empty());
}

// The whole fragment source is replaced by one without springCompositeFragment. Construction must
// throw pipelineFailed with the missing-function text, not a compile log.
TEST(SpringCompositorTest, MissingShaderFunctionFailsConstruction) {
    SpringShaderLibrary library = SpringShaderLibrary::defaultLibrary();
    ASSERT_FALSE(library.fragmentSource.empty());
    library.fragmentSource = "void somethingElse() {}\n";
    try {
        GlSpringCompositor compositor(library);
        FAIL() << "constructed without springCompositeFragment";
    } catch (const CompositorError& error) {
        EXPECT_EQ(error.kind(), CompositorError::Case::pipelineFailed);
        EXPECT_STREQ(error.what(),
                     "Metal pipeline failed: Missing springCompositeVertex/springCompositeFragment "
                     "in default metallib");
    }
}

TEST(SpringCompositorTest, ShaderCompileErrorCarriesTheDriverLog) {
    SpringShaderLibrary library = SpringShaderLibrary::defaultLibrary();
    // Appending keeps the default source but adds a function that uses an undeclared name, so
    // compiling fails. The driver's log, which must mention "error", becomes the payload.
    library.fragmentSource += "\nvoid springCompositeFragment() { undeclaredThing = 1; }\n";
    try {
        GlSpringCompositor compositor(library);
        FAIL() << "constructed with a broken shader";
    } catch (const CompositorError& error) {
        EXPECT_EQ(error.kind(), CompositorError::Case::pipelineFailed);
        EXPECT_NE(error.payload().find("error"), std::string::npos) << error.payload();
        EXPECT_EQ(error.description(), "Metal pipeline failed: " + error.payload());
    }
}

TEST(SpringUniformsTest, FrameFillsEveryField) {
    CameraFrameState camera;
    camera.time = 2.5;
    camera.zoom = 1.5f;
    camera.centerX = 0.4f;
    camera.centerY = 0.6f;
    camera.cursorX = 0.3f;
    camera.cursorY = 0.7f;
    camera.cursorVelX = 0.2f;
    camera.cursorVelY = -0.1f;
    camera.clickPulse = 0.75f;
    // Default settings with mode 1. Fields not taken from the sizes or the camera hold the
    // SpringZoomSettings defaults: padding 0.095, radius 20, split position 0.48 and backdrop
    // index 0.
    const SpringUniformsBridge u = makeSpringUniforms(1920, 1080, 2560, 1600, camera, {}, 1);
    EXPECT_EQ(u.outputSize[0], 1920.0f);
    EXPECT_EQ(u.outputSize[1], 1080.0f);
    EXPECT_EQ(u.sourceSize[0], 2560.0f);
    EXPECT_EQ(u.sourceSize[1], 1600.0f);
    EXPECT_EQ(u.cameraCenter[0], 0.4f);
    EXPECT_EQ(u.cameraCenter[1], 0.6f);
    EXPECT_EQ(u.zoom, 1.5f);
    EXPECT_EQ(u.padding, 0.095f);
    EXPECT_EQ(u.cursorPos[0], 0.3f);
    EXPECT_EQ(u.cursorVel[1], -0.1f);
    EXPECT_EQ(u.clickPulse, 0.75f);
    EXPECT_EQ(u.cornerRadius, 20.0f);
    EXPECT_EQ(u.motionBlur, 1.0f);
    EXPECT_EQ(u.backdropStyle, 0);
    EXPECT_EQ(u.splitCompare, 1);
    EXPECT_EQ(u.showReticle, 1);
    EXPECT_EQ(u.time, 2.5f);
    EXPECT_EQ(u.splitPos, 0.48f);

    SpringZoomSettings settings;
    settings.backdrop = BackdropStyle::cleanMist;
    settings.showCursorReticle = false;
    const SpringUniformsBridge v = makeSpringUniforms(10, 10, 10, 10, camera, settings, 2);
    // cleanMist maps to backdrop index 11, and turning the reticle off gives 0.
    EXPECT_EQ(v.backdropStyle, 11);
    EXPECT_EQ(v.showReticle, 0);
}

TEST(SpringUniformsTest, ShaderBlockLayoutEqualsTheStruct) {
    const auto offsets = test::sharedGpuCompositor().shaderUniformOffsets();
    // Byte offsets in the shader's block. Two-float members take 8 bytes and scalars 4, so
    // splitPos ends at 76 + 4 = 80, the block size, member for member with SpringUniformsBridge.
    const std::map<std::string, int> expected{
        {"outputSize", 0},    {"sourceSize", 8},  {"cameraCenter", 16},  {"zoom", 24},
        {"padding", 28},      {"cursorPos", 32},  {"cursorVel", 40},     {"clickPulse", 48},
        {"cornerRadius", 52}, {"motionBlur", 56}, {"backdropStyle", 60}, {"splitCompare", 64},
        {"showReticle", 68},  {"time", 72},       {"splitPos", 76},      {"<size>", 80}};
    EXPECT_EQ(offsets, expected);
}

TEST(SpringFrameLayoutTest, PaddingAndRadiusScaleWithTheOutput) {
    CameraFrameState camera;
    SpringZoomSettings settings;
    const auto at1080 =
        makeSpringFrameLayout(makeSpringUniforms(1920, 1080, 2560, 1600, camera, settings, 0));
    const auto at4k = makeSpringFrameLayout(makeSpringUniforms(3840, 2160, 2560, 1600, camera, settings, 0));
    // Doubling both output dimensions doubles the window width, and the 20 px radius at 1080 rows
    // becomes 40 at 2160.
    EXPECT_NEAR(at4k.window.width(), 2 * at1080.window.width(), 0.01);
    EXPECT_NEAR(at4k.cornerRadiusPx, 40.0f, 1e-4);
    EXPECT_NEAR(at1080.cornerRadiusPx, 20.0f, 1e-4);
    // Height-limited: 102.6 px margins top and bottom, source aspect kept.
    EXPECT_NEAR(at1080.window.y0, 102.6f, 0.01);
    // The window is 1080 - 2 × 102.6 = 874.8 px tall and 874.8 × 1.6 = 1399.68 px wide, which fits
    // in 1920. It is centred, so x0 + x1 = 1920.
    EXPECT_NEAR(at1080.window.width() / at1080.window.height(), 1.6f, 1e-4);
    EXPECT_NEAR(at1080.window.x0 + at1080.window.x1, 1920.0f, 0.01);
}

// Renders through the shared compositor. A failure is recorded and gives an empty image.
QImage render(const SourceTexture& source, int width, int height, const CameraFrameState& camera,
              const SpringZoomSettings& settings, int mode) {
    auto image = sharedCompositor().renderImage(source, width, height, camera, settings, mode);
    EXPECT_TRUE(image.has_value());
    return image.value_or(QImage());
}

TEST(SpringCompositorTest, RenderImageSizeIsTruncated) {
    auto source = sharedCompositor().makeTexture(solidImage(64, 40, Qt::gray));
    ASSERT_TRUE(source);
    // Fractional sizes are truncated, so 2560.9 × 1600.2 becomes 2560 × 1600, and the result is
    // premultiplied ARGB32.
    auto image = sharedCompositor().renderImage(*source, 2560.9, 1600.2, {}, {}, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(2560, 1600));
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    // Zero, negative, NaN and oversized dimensions give no image. A height of 0.5 also gives none,
    // because it truncates to zero.
    for (auto [w, h] : {std::pair{0.0, 10.0}, {10.0, 0.5}, {-4.0, 10.0}, {NAN, 10.0}, {1e9, 10.0}}) {
        EXPECT_FALSE(sharedCompositor().renderImage(*source, w, h, {}, {}, 0)) << w << "x" << h;
    }
}

TEST(SpringCompositorTest, OriginalModeShowsTheSourceUnchanged) {
    const QImage picture = noiseImage(96, 60, 7);
    auto source = sharedCompositor().makeTexture(picture);
    ASSERT_TRUE(source);
    CameraFrameState camera;
    camera.zoom = 2.0f;  // the camera does not apply to the unprocessed frame
    const QImage out = render(*source, 96, 60, camera, {}, 2);
    int worst = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 96; ++x) {
            worst = std::max(worst, channelDistance(out.pixel(x, y), picture.pixel(x, y)));
        }
    }
    EXPECT_LE(worst, 1);
    // Memory order B, G, R, A.
    const uchar* first = out.constBits();
    const QRgb expected = picture.pixel(0, 0);
    // Reads the bytes directly: byte 0 is blue, byte 2 is red, and alpha is opaque.
    EXPECT_NEAR(first[0], qBlue(expected), 1);
    EXPECT_NEAR(first[2], qRed(expected), 1);
    EXPECT_EQ(first[3], 255);
}

TEST(SpringCompositorTest, SplitShowsOriginalLeftAndProcessedRight) {
    auto source = sharedCompositor().makeTexture(noiseImage(320, 200, 3));
    ASSERT_TRUE(source);
    CameraFrameState camera;
    camera.time = 1.25;
    camera.zoom = 1.6f;
    camera.centerX = 0.6f;
    camera.cursorX = 0.7f;
    camera.cursorY = 0.4f;
    camera.clickPulse = 0.5f;
    camera.cursorVelX = 0.3f;
    SpringZoomSettings settings;
    settings.splitPosition = 0.55;
    // The same camera is rendered in all three modes, so each half of the split can be compared
    // with the matching full frame.
    const QImage processed = render(*source, 400, 250, camera, settings, 0);
    const QImage split = render(*source, 400, 250, camera, settings, 1);
    const QImage original = render(*source, 400, 250, camera, settings, 2);
    // splitPosition 0.55 of 400 columns puts the divider at column 220. Six columns on each side
    // are skipped because the divider line is drawn there.
    const int divider = 220;
    int leftMismatches = 0, rightMismatches = 0;
    for (int y = 0; y < 250; ++y) {
        for (int x = 0; x < 400; ++x) {
            if (x < divider - 6 && split.pixel(x, y) != original.pixel(x, y)) ++leftMismatches;
            if (x >= divider + 6 && split.pixel(x, y) != processed.pixel(x, y)) ++rightMismatches;
        }
    }
    EXPECT_EQ(leftMismatches, 0);
    EXPECT_EQ(rightMismatches, 0);
    // The divider itself is drawn: its column is light.
    EXPECT_GT(qGray(split.pixel(divider, 20)), 200);
}

// Zoom 2 centred at (0.25, 0.25) shows the source's columns 0–199 and rows 0–119. Each 100×60
// block then fills one quarter of the window.
TEST(SpringCompositorTest, ZoomTwoOnTheTopLeftQuarterFillsTheWindowWithIt) {
    // Top-left quarter split into four coloured blocks; the rest grey.
    QImage picture = solidImage(400, 240, QColor(128, 128, 128));
    {
        QPainter painter(&picture);
        painter.fillRect(0, 0, 100, 60, QColor(220, 30, 30));
        painter.fillRect(100, 0, 100, 60, QColor(30, 200, 40));
        painter.fillRect(0, 60, 100, 60, QColor(40, 60, 230));
        painter.fillRect(100, 60, 100, 60, QColor(240, 220, 20));
    }
    auto source = sharedCompositor().makeTexture(picture);
    ASSERT_TRUE(source);
    CameraFrameState camera;
    camera.zoom = 2.0f;
    camera.centerX = 0.25f;
    camera.centerY = 0.25f;
    camera.cursorX = -1.0f;  // keep the pointer out of sight
    camera.cursorY = -1.0f;
    SpringZoomSettings settings;
    const QImage out = render(*source, 1600, 1000, camera, settings, 0);
    const auto layout = makeSpringFrameLayout(makeSpringUniforms(1600, 1000, 400, 240, camera, settings, 0));
    const auto& w = layout.window;
    const QColor quadrants[2][2] = {{QColor(220, 30, 30), QColor(30, 200, 40)},
                                    {QColor(40, 60, 230), QColor(240, 220, 20)}};
    // A grid of points, each well inside one quadrant of the window.
    for (int gy = 0; gy < 8; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
            // Samples sit at (g + 0.5)/8 of the window, so the nearest ones are 1/16 of the window
            // from a block boundary, clear of any blending there.
            const float fx = (gx + 0.5f) / 8, fy = (gy + 0.5f) / 8;
            const int x = static_cast<int>(w.x0 + fx * w.width());
            const int y = static_cast<int>(w.y0 + fy * w.height());
            // The row index comes from fy and the column index from fx, matching the layout of
            // quadrants.
            const QColor want = quadrants[fy < 0.5f ? 0 : 1][fx < 0.5f ? 0 : 1];
            EXPECT_LE(channelDistance(out.pixel(x, y), want.rgb()), 2) << x << "," << y;
        }
    }
}

// With windowPadding 0.3, the corners sampled one pixel in from each frame corner lie on the
// backdrop.
TEST(SpringCompositorTest, BackdropCornersComeFromTheStylePalette) {
    auto source = sharedCompositor().makeTexture(solidImage(160, 100, Qt::white));
    ASSERT_TRUE(source);
    CameraFrameState camera;
    camera.time = 7.3;
    for (auto style : allBackdropStyles) {
        SpringZoomSettings settings;
        settings.backdrop = style;
        settings.windowPadding = 0.3;
        const QImage out = render(*source, 480, 270, camera, settings, 0);
        const auto swatch = swatchColors(style);
        // Gives one channel's low or high bound over the style's swatch colours. The search starts
        // from 1 for the minimum and 0 for the maximum, then the result is scaled to 0..255 and
        // widened by 1.5 levels.
        auto box = [&](double RGBColor::*channel, bool high) {
            double v = high ? 0 : 1;
            for (const auto& c : swatch) v = high ? std::max(v, c.*channel) : std::min(v, c.*channel);
            return v * 255.0 + (high ? 1.5 : -1.5);
        };
        for (QPoint corner : {QPoint(1, 1), QPoint(478, 1), QPoint(1, 268), QPoint(478, 268)}) {
            const QRgb px = out.pixel(corner);
            const std::string where = std::string(rawValue(style)) + " at " + std::to_string(corner.x()) +
                                      "," + std::to_string(corner.y());
            EXPECT_GE(qRed(px), box(&RGBColor::red, false)) << where;
            EXPECT_LE(qRed(px), box(&RGBColor::red, true)) << where;
            EXPECT_GE(qGreen(px), box(&RGBColor::green, false)) << where;
            EXPECT_LE(qGreen(px), box(&RGBColor::green, true)) << where;
            EXPECT_GE(qBlue(px), box(&RGBColor::blue, false)) << where;
            EXPECT_LE(qBlue(px), box(&RGBColor::blue, true)) << where;
        }
    }
}

// The drop shadow is drawn in two parts (per pixel next to the window, from a coarse field
// farther out): walking away from the window below and beside it, the backdrop brightens smoothly,
// with no step where one part meets the other. Each point averages 16 pixels across the walk so
// the dither cancels out.
TEST(SpringCompositorTest, DropShadowFadesWithoutSeams) {
    auto source = sharedCompositor().makeTexture(solidImage(160, 100, Qt::white));
    ASSERT_TRUE(source);
    CameraFrameState camera;
    camera.time = 2.0;
    // A wide output and a square one, so the backdrop margins beside and below the window differ
    // between the two.
    for (auto [width, height] : {std::pair{1920, 1080}, {1280, 1280}}) {
        SpringZoomSettings settings;
        settings.backdrop = BackdropStyle::cleanMist;
        settings.windowPadding = 0.2;
        const QImage out = render(*source, width, height, camera, settings, 0);
        const SpringFrameLayout layout =
            makeSpringFrameLayout(makeSpringUniforms(width, height, 160, 100, camera, settings, 0));
        const auto luma = [&](int x, int y) {
            const QRgb c = out.pixel(x, y);
            return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
        };
        // Brightness at distance d (pixels) outside the window: below it, and to its right.
        const int cx = static_cast<int>((layout.window.x0 + layout.window.x1) / 2);
        const int cy = static_cast<int>((layout.window.y0 + layout.window.y1) / 2);
        // Each walk starts at the rounded-up window edge. Its reach stops one pixel short of the
        // image border, so at(reach) stays inside the image.
        const struct {
            const char* side;
            std::function<double(int)> at;
            int reach;
        } walks[] = {
            {"below",
             [&](int d) {
                 double sum = 0;
                 for (int i = -8; i < 8; ++i)
                     sum += luma(cx + i, static_cast<int>(std::ceil(layout.window.y1)) + d);
                 return sum / 16;
             },
             height - static_cast<int>(std::ceil(layout.window.y1)) - 1},
            {"right",
             [&](int d) {
                 double sum = 0;
                 for (int i = -8; i < 8; ++i)
                     sum += luma(static_cast<int>(std::ceil(layout.window.x1)) + d, cy + i);
                 return sum / 16;
             },
             width - static_cast<int>(std::ceil(layout.window.x1)) - 1},
        };
        for (const auto& walk : walks) {
            SCOPED_TRACE(std::string(walk.side) + " at " + std::to_string(width) + "x" +
                         std::to_string(height));
            // At least 150 px of backdrop are needed for the walk to pass beyond the shadow.
            ASSERT_GT(walk.reach, 150);
            // Six pixels out must be more than 15 levels darker than the far end, which shows a
            // shadow is present.
            EXPECT_LT(walk.at(6), walk.at(walk.reach) - 15) << "no shadow next to the window";
            // A step shows as one pixel-to-pixel change out of line with its neighbours'.
            std::vector<double> rise;
            // rise[i] is the brightness change from d = 3 + i to d = 4 + i.
            for (int d = 3; d < walk.reach; ++d) rise.push_back(walk.at(d + 1) - walk.at(d));
            for (std::size_t i = 1; i + 1 < rise.size(); ++i) {
                // Each step is compared with the mean of its two neighbours. On a smooth fade this
                // second difference stays near zero, so 0.75 flags a seam. The printed distance is
                // i + 4 because rise starts at d = 3.
                const double jump = rise[i] - 0.5 * (rise[i - 1] + rise[i + 1]);
                ASSERT_LT(std::abs(jump), 0.75) << "step at " << i + 4 << " px from the window";
            }
        }
    }
}

TEST(SpringCompositorTest, FineDetailDoesNotAliasWhenScaledDown) {
    // One-pixel black and white columns shown ~1700 px wide must average out, not beat.
    QImage stripes(2560, 1600, QImage::Format_RGB32);
    for (int y = 0; y < 1600; ++y) {
        auto* row = reinterpret_cast<QRgb*>(stripes.scanLine(y));
        for (int x = 0; x < 2560; ++x) row[x] = (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    auto source = sharedCompositor().makeTexture(stripes);
    ASSERT_TRUE(source);
    CameraFrameState camera;
    camera.cursorX = -1;
    SpringZoomSettings settings;
    // Padding 0.02 leaves a window 1080 px tall and 1728 px wide, so each output pixel covers
    // about 1.48 source columns.
    settings.windowPadding = 0.02;
    const QImage out = render(*source, 1800, 1125, camera, settings, 0);
    const auto layout =
        makeSpringFrameLayout(makeSpringUniforms(1800, 1125, 2560, 1600, camera, settings, 0));
    ASSERT_GT(layout.window.width(), 1600);
    const int y = 560;
    int lowest = 255, highest = 0;
    // Stays 30 px inside the window edges. Along row 560 the grey must vary by at most 64 levels,
    // where beating between the stripes and the pixels would swing far wider.
    for (int x = static_cast<int>(layout.window.x0) + 30; x < layout.window.x1 - 30; ++x) {
        lowest = std::min(lowest, qGray(out.pixel(x, y)));
        highest = std::max(highest, qGray(out.pixel(x, y)));
    }
    EXPECT_LE(highest - lowest, 64) << "range " << lowest << ".." << highest;
}

TEST(SpringCompositorTest, TwoThreadsRenderDifferentFramesAtOnce) {
    auto& compositor = sharedCompositor();
    auto red = compositor.makeTexture(solidImage(64, 64, QColor(230, 20, 20)));
    auto blue = compositor.makeTexture(solidImage(64, 64, QColor(20, 40, 220)));
    ASSERT_TRUE(red && blue);
    // Atomic because both threads update the counters and the main thread reads them after join.
    std::atomic<int> wrongA{0}, wrongB{0}, doneA{0}, doneB{0};
    std::thread a([&] {
        // Thread a encodes into its own target and reads it back, while thread b uses renderImage.
        // Both use the compositor and textures made on the main thread.
        auto target = compositor.makeRenderTarget(320, 180);
        if (!target) return;
        std::vector<std::uint8_t> pixels(320 * 180 * 4);
        for (int i = 0; i < 40; ++i) {
            if (!compositor.encode(*red, *target, {}, {}, 2) || !target->readBGRA(pixels.data(), 320 * 4))
                continue;
            for (std::size_t p = 0; p < pixels.size(); p += 4) {
                // In BGRA bytes the red texture needs blue near 20 and red near 230. A frame
                // counts as wrong at most once.
                if (pixels[p] > 25 || pixels[p + 2] < 225) {
                    ++wrongA;
                    break;
                }
            }
            ++doneA;
        }
    });
    std::thread b([&] {
        for (int i = 0; i < 40; ++i) {
            // Widths cycle through 200, 201 and 202, so successive frames need differently sized
            // output.
            auto image = compositor.renderImage(*blue, 200 + i % 3, 120, {}, {}, 2);
            if (!image) continue;
            for (int y = 0; y < image->height(); ++y) {
                for (int x = 0; x < image->width(); ++x) {
                    if (channelDistance(image->pixel(x, y), qRgb(20, 40, 220)) > 2) {
                        ++wrongB;
                        // Setting y to the height ends the outer loop once a wrong pixel has been
                        // found.
                        y = image->height();
                        break;
                    }
                }
            }
            ++doneB;
        }
    });
    a.join();
    b.join();
    // Failed encodes, reads or renders are skipped without counting, so all 40 frames must
    // complete on each thread.
    EXPECT_EQ(doneA, 40);
    EXPECT_EQ(doneB, 40);
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

// Twelve threads run one after another, each making a texture and rendering it. Every one must
// succeed, so a finished thread must not leave the next without a working context.
TEST(SpringCompositorTest, ManyShortLivedThreadsEachGetAWorkingContext) {
    auto& compositor = sharedCompositor();
    for (int i = 0; i < 12; ++i) {
        bool ok = false;
        std::thread([&] {
            auto texture = compositor.makeTexture(solidImage(16, 16, QColor(10, 200, 90)));
            if (!texture) return;
            auto image = compositor.renderImage(*texture, 32, 32, {}, {}, 2);
            ok = image && channelDistance(image->pixel(5, 5), qRgb(10, 200, 90)) <= 1;
        }).join();
        EXPECT_TRUE(ok) << "thread " << i;
    }
}

// A reused target is not cleared between frames: every pixel of a new frame must come from its
// own passes, never from the frame before (here a magenta picture filling the whole target).
TEST(SpringRenderTargetTest, EveryPixelOfAFrameIsRedrawn) {
    auto& compositor = sharedCompositor();
    auto magenta = compositor.makeTexture(solidImage(64, 64, QColor(255, 0, 255)));
    const struct {
        int width, height, sourceWidth, sourceHeight, mode;
        double padding, radius;
        float zoom;
    } cases[] = {
        {301, 167, 160, 100, 0, 0.095, 20.0, 1.0f},  // letterboxed left and right, odd size
        {160, 301, 160, 100, 0, 0.095, 20.0, 1.0f},  // portrait output: bands above and below
        {257, 129, 160, 100, 0, 0.0, 0.0, 1.0f},     // no padding, square corners
        {257, 129, 160, 100, 0, 0.4, 60.0, 2.3f},    // radius past the window's size
        {257, 129, 160, 100, 1, 0.095, 20.0, 1.7f},  // split
    };
    for (const auto& c : cases) {
        auto source = compositor.makeTexture(noiseImage(c.sourceWidth, c.sourceHeight, 5));
        auto target = compositor.makeRenderTarget(c.width, c.height);
        ASSERT_TRUE(magenta && source && target);
        // Fills the target with magenta in mode 2, then renders the case into the same target. Any
        // magenta pixel left is stale.
        ASSERT_TRUE(compositor.encode(*magenta, *target, {}, {}, 2));
        SpringZoomSettings settings;
        settings.windowPadding = c.padding;
        settings.cornerRadius = c.radius;
        CameraFrameState camera;
        camera.zoom = c.zoom;
        ASSERT_TRUE(compositor.encode(*source, *target, camera, settings, c.mode));
        auto image = target->toImage();
        ASSERT_TRUE(image);
        int stale = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) stale += image->pixel(x, y) == qRgb(255, 0, 255);
        }
        EXPECT_EQ(stale, 0) << c.width << "x" << c.height << " mode " << c.mode;
    }
}

TEST(SpringRenderTargetTest, BelongsToTheThreadThatMadeIt) {
    auto& compositor = sharedCompositor();
    auto texture = compositor.makeTexture(solidImage(16, 16, Qt::red));
    auto target = compositor.makeRenderTarget(32, 32);
    ASSERT_TRUE(texture && target);
    bool encoded = true, read = true;
    std::vector<std::uint8_t> pixels(32 * 32 * 4);
    std::thread([&] {
        // From another thread, both encode and readBGRA must fail. Back on the making thread,
        // encode works and the pixel is pure red.
        encoded = compositor.encode(*texture, *target, {}, {}, 2);
        read = target->readBGRA(pixels.data(), 32 * 4);
    }).join();
    EXPECT_FALSE(encoded);
    EXPECT_FALSE(read);
    EXPECT_TRUE(compositor.encode(*texture, *target, {}, {}, 2));
    auto image = target->toImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(3, 3), qRgb(255, 0, 0));
    // A target of zero width is refused.
    EXPECT_FALSE(compositor.makeRenderTarget(0, 10));

    // Dropped on a thread that never rendered, a target and a texture release what they own
    // there (the framebuffers stay with their context), and the made thread's target still works.
    auto dropped = compositor.makeRenderTarget(16, 16);
    auto droppedTexture = compositor.makeTexture(solidImage(8, 8, Qt::green));
    ASSERT_TRUE(dropped && droppedTexture);
    // Releasing both objects on a thread that never rendered must leave the main thread's target
    // usable, which the final encode checks.
    std::thread([&] {
        dropped.reset();
        droppedTexture.reset();
    }).join();
    EXPECT_TRUE(compositor.encode(*texture, *target, {}, {}, 2));
}

// BT.709 limited range from 8-bit R, G, B.
double lumaOf(QRgb c) { return 16 + 219 * (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255; }
// The three formulas give BT.709 limited range without rounding. White gives Y 235. Any grey gives
// Cb = Cr = 128, since each chroma row of weights sums to zero.
double cbOf(QRgb c) {
    return 128 + 224 * (-0.114572 * qRed(c) - 0.385428 * qGreen(c) + 0.5 * qBlue(c)) / 255;
}
double crOf(QRgb c) { return 128 + 224 * (0.5 * qRed(c) - 0.454153 * qGreen(c) - 0.045847 * qBlue(c)) / 255; }

// Frame size, and bytes of padding after each plane row (0: tight rows).
class YuvReadBackTest : public ::testing::TestWithParam<std::tuple<QSize, int>> {};

TEST_P(YuvReadBackTest, PlanesMatchTheFrameConvertedOnTheCpu) {
    const auto [size, padding] = GetParam();
    auto& compositor = sharedCompositor();
    const QImage picture = noiseImage(size.width(), size.height(), 11);
    auto texture = compositor.makeTexture(picture);
    auto target = compositor.makeRenderTarget(size.width(), size.height());
    ASSERT_TRUE(texture && target);
    ASSERT_TRUE(compositor.encode(*texture, *target, {}, {}, 2));
    // Chroma planes are half size, rounded up: 33×17 gives 17×9, and 17×1 gives 9×1.
    const int w = size.width(), h = size.height(), cw = (w + 1) / 2, ch = (h + 1) / 2;
    // Each plane row is followed by padding bytes that readYUV420P must leave alone.
    const int ys = w + padding, cs = cw + padding;
    // Planes with a guard byte after each, to catch writes past the end; the padding after each
    // row must stay untouched too.
    std::vector<std::uint8_t> y(ys * h + 1, 0xAB), u(cs * ch + 1, 0xAB), v(cs * ch + 1, 0xAB);
    ASSERT_TRUE(target->readYUV420P(y.data(), ys, u.data(), cs, v.data(), cs));
    EXPECT_EQ(y.back(), 0xAB);
    EXPECT_EQ(u.back(), 0xAB);
    EXPECT_EQ(v.back(), 0xAB);
    int paddingWritten = 0;
    for (int row = 0; row < h; ++row) {
        // Counts padding bytes that no longer hold 0xAB after the read.
        for (int i = w; i < ys; ++i) paddingWritten += y[row * ys + i] != 0xAB;
    }
    for (int row = 0; row < ch; ++row) {
        for (int i = cw; i < cs; ++i) paddingWritten += (u[row * cs + i] != 0xAB) + (v[row * cs + i] != 0xAB);
    }
    EXPECT_EQ(paddingWritten, 0);
    auto frame = target->toImage();
    ASSERT_TRUE(frame);
    double worstY = 0, worstC = 0;
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            worstY = std::max(worstY, std::abs(y[py * ys + px] - lumaOf(frame->pixel(px, py))));
        }
    }
    for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
            double cb = 0, cr = 0;
            int n = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    // At an odd right or bottom edge the 2×2 block clamps to the last column or
                    // row and repeats it, so n is always 4.
                    const int px = std::min(2 * cx + dx, w - 1), py = std::min(2 * cy + dy, h - 1);
                    cb += cbOf(frame->pixel(px, py));
                    cr += crOf(frame->pixel(px, py));
                    ++n;
                }
            }
            worstC =
                std::max({worstC, std::abs(u[cy * cs + cx] - cb / n), std::abs(v[cy * cs + cx] - cr / n)});
        }
    }
    // 0.51 allows rounding to the nearest level and nothing more.
    EXPECT_LE(worstY, 0.51);
    EXPECT_LE(worstC, 0.51);
}

// 64 wide with rows a multiple of 8 bytes apart is read straight into the planes; the other
// cases go through a copy.
INSTANTIATE_TEST_SUITE_P(Sizes, YuvReadBackTest,
                         ::testing::Combine(::testing::Values(QSize(64, 32), QSize(70, 38), QSize(33, 17),
                                                              QSize(17, 1)),
                                            ::testing::Values(0, 16, 3)));

}  // namespace
}  // namespace lumaquill
