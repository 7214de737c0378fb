/*
 * Renders the demo app screenshot once for the suite at 2560x1600 and probes it. Single pixels
 * check the colours of the background, sidebar, window buttons, cards, tiles and rows. Counts of a
 * text colour inside boxes check where text lands. When Inter is installed, its font weights are
 * checked too. A 2000-wide render shows that the horizontal layout follows the width while
 * vertical positions stay as at 2560. Expected colours are 0 to 1 fractions, rounded to 8-bit
 * levels and compared with a small tolerance.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "engine/demo/DemoSampleFactory.h"
#include "engine/demo/GuiApplication.h"

namespace lumaquill {
namespace {

// Channel fractions from 0 to 1; both helpers scale them by 255 and round them before comparing.
struct Rgb {
    double r, g, b;
};

::testing::AssertionResult hasColour(const QImage& image, double x, double y, Rgb expected) {
    // Coordinates are truncated, so a fractional probe such as L + 62 = 752.4 reads pixel 752.
    const QColor c = image.pixelColor(int(x), int(y));
    const int er = qRound(expected.r * 255), eg = qRound(expected.g * 255), eb = qRound(expected.b * 255);
    // One level of tolerance per channel absorbs rounding: 0.955 * 255 = 243.525 rounds to 244,
    // while the picture may hold 243. Alpha must be fully opaque.
    if (std::abs(c.red() - er) <= 1 && std::abs(c.green() - eg) <= 1 && std::abs(c.blue() - eb) <= 1 &&
        c.alpha() == 255) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << int(x) << ", " << int(y) << ") is (" << c.red() << ", " << c.green() << ", "
           << c.blue() << ", " << c.alpha() << "), expected (" << er << ", " << eg << ", " << eb << ")";
}

// Counts the pixels of a region that carry a colour (within 2 levels), e.g. text strokes.
int countColour(const QImage& image, const QRect& region, Rgb expected) {
    const int er = qRound(expected.r * 255), eg = qRound(expected.g * 255), eb = qRound(expected.b * 255);
    int n = 0;
    // QRect's bottom and right are inclusive, so the loops scan every pixel of the box.
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Two levels of tolerance, one more than hasColour, and alpha is not checked.
            // Anti-aliased edge pixels of other shades are simply not counted.
            if (std::abs(c.red() - er) <= 2 && std::abs(c.green() - eg) <= 2 && std::abs(c.blue() - eb) <= 2)
                ++n;
        }
    }
    return n;
}

class DemoScreenshot : public ::testing::Test {
protected:
    // One render is shared by every test in the suite. The GUI application must exist first
    // because fonts and painting need it.
    static void SetUpTestSuite() {
        test::ensureGuiApplication();
        shot = new QImage(DemoSampleFactory::renderRealisticMacAppUI(2560, 1600));
        // LUMAQUILL_SAVE_DEMO_UI=/path.png keeps the picture for a look.
        const QString keep = qEnvironmentVariable("LUMAQUILL_SAVE_DEMO_UI");
        if (!keep.isEmpty()) shot->save(keep);
    }
    static void TearDownTestSuite() {
        // Only the image is freed; the QGuiApplication lives on until the process ends.
        delete shot;
        shot = nullptr;
    }
    static inline QImage* shot = nullptr;
};

constexpr double W = 2560;
// Sidebar width, 24% of the picture width. The probes expect sidebar fill at 613, the edge colour
// at 615 and window background at 617.
constexpr double S = 0.24 * W;  // 614.4
// Left edge of the cards, 76 pixels right of the sidebar; the summary card's left stroke is probed
// at x = L.
constexpr double L = S + 76;    // 690.4

TEST_F(DemoScreenshot, IsAnOpaqueRgbaBitmapOfTheRequestedSize) {
    ASSERT_FALSE(shot->isNull());
    EXPECT_EQ(shot->size(), QSize(2560, 1600));
    // Premultiplied RGBA with no row padding: 2560 pixels * 4 bytes = 10240 bytes per line.
    EXPECT_EQ(shot->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(shot->bytesPerLine(), 2560 * 4);
    // A zero or negative dimension yields a null image.
    EXPECT_TRUE(DemoSampleFactory::renderRealisticMacAppUI(0, 10).isNull());
    EXPECT_TRUE(DemoSampleFactory::renderRealisticMacAppUI(10, -1).isNull());
}

TEST_F(DemoScreenshot, ElementsSitAtTheirPlacesInTheirColours) {
    // Each tile here is (2560 - 614.4 - 312) / 3 = 544.533 wide. The gap probe at L + 56 + 544.533
    // + 12 sits halfway between the first tile's right end and the second tile's left edge, 24
    // pixels on.
    const struct {
        const char* element;
        double x, y;
        Rgb colour;
    } probes[] = {
        {"window background", W - 20, 60, {0.992, 0.994, 0.998}},
        {"window background below the cards", 1500, 1580, {0.992, 0.994, 0.998}},
        {"sidebar", 20, 1580, {0.955, 0.96, 0.972}},
        {"sidebar, just left of its edge", 613, 800, {0.955, 0.96, 0.972}},
        {"sidebar edge", 615, 800, {0.885, 0.895, 0.918}},
        {"window background right of the edge", 617, 800, {0.992, 0.994, 0.998}},
        {"toolbar divider", 1500, 112, {0.905, 0.912, 0.93}},
        {"toolbar divider", 1500, 113, {0.905, 0.912, 0.93}},
        {"red window button", 48 + 13, 44 + 13, {1.0, 0.37, 0.34}},
        {"yellow window button", 92 + 13, 44 + 13, {0.99, 0.74, 0.18}},
        {"green window button", 136 + 13, 44 + 13, {0.16, 0.78, 0.25}},
        {"between the window buttons", 80, 57, {0.955, 0.96, 0.972}},
        {"selected row", 40, 246, {0.89, 0.91, 0.97}},
        {"selected row, right end", S - 40, 246, {0.89, 0.91, 0.97}},
        {"selected row's rounded corner stays sidebar", 33, 209, {0.955, 0.96, 0.972}},
        {"summary card", L + 30, 600, {1, 1, 1}},
        {"summary card stroke, top", 1500, 184, {0.88, 0.9, 0.93}},
        {"summary card stroke, left", L, 600, {0.88, 0.9, 0.93}},
        {"version pill", L + 62, 440, {0.94, 0.95, 0.97}},
        {"first metric tile", L + 56 + 300, 720, {0.972, 0.976, 0.986}},
        {"third metric tile", W - 96 - 100, 720, {0.972, 0.976, 0.986}},
        {"gap between tiles", L + 56 + 544.533 + 12, 600, {1, 1, 1}},
        {"card divider", 1500, 807, {0.91, 0.92, 0.94}},
        {"status circle", L + 62, 879, {0.12, 0.66, 0.4}},
        {"publish button", W - 420, 884, {0.14, 0.46, 0.96}},
        {"publish button, right end", W - 140, 884, {0.14, 0.46, 0.96}},
        {"checklist card", L + 20, 1300, {1, 1, 1}},
        {"checklist card stroke, bottom", 1500, 1512, {0.88, 0.9, 0.93}},
        {"first checklist row", L + 60, 1160, {0.972, 0.976, 0.986}},
        {"third checklist row", W - 130, 1146 + 220 + 80, {0.972, 0.976, 0.986}},
        {"between checklist rows", 1500, 1146 + 86 + 12, {1, 1, 1}},
    };
    for (const auto& p : probes) EXPECT_TRUE(hasColour(*shot, p.x, p.y, p.colour)) << p.element;
}

TEST_F(DemoScreenshot, TextIsDrawnInItsColourWhereItBelongs) {
    const struct {
        const char* text;
        QRect area;
        Rgb colour;
    } texts[] = {
        {"Release 2.4 heading", QRect(int(L) + 56, 240, 380, 90), {0.08, 0.1, 0.15}},
        {"Overview", QRect(60, 228, 200, 40), {0.12, 0.22, 0.62}},
        {"99.94%", QRect(int(L) + 88, 610, 240, 70), {0.08, 0.58, 0.34}},
        {"3.8 MB", QRect(int(L + 56 + 568.533 + 32), 610, 240, 70), {0.12, 0.42, 0.92}},
        {"Publish", QRect(int(W) - 342, 864, 150, 45), {1, 1, 1}},
        {"check mark", QRect(int(L) + 66, 862, 30, 36), {1, 1, 1}},
        {"Verified", QRect(int(W) - 304, 1170, 120, 36), {0.1, 0.58, 0.34}},
    };
    // More than 40 pixels of the colour in the box show that ink of that colour was drawn there;
    // which glyphs were drawn is not checked.
    for (const auto& t : texts) EXPECT_GT(countColour(*shot, t.area, t.colour), 40) << t.text;
    // Nothing of the heading's ink above its line box.
    EXPECT_EQ(countColour(*shot, QRect(int(L) + 56, 200, 380, 36), {0.08, 0.1, 0.15}), 0);
}

TEST_F(DemoScreenshot, TextUsesInterWithTheGivenWeights) {
    // Skipped rather than failed, since the checks below require the matched family to be Inter.
    if (!QFontDatabase::families().contains(QStringLiteral("Inter")))
        GTEST_SKIP() << "Inter is not installed";
    const struct {
        DemoSampleFactory::Weight weight;
        int qtWeight;
    } weights[] = {{DemoSampleFactory::Weight::medium, QFont::Medium},
                   {DemoSampleFactory::Weight::semibold, QFont::DemiBold},
                   {DemoSampleFactory::Weight::bold, QFont::Bold}};
    for (const auto& w : weights) {
        const QFontInfo info(DemoSampleFactory::font(30, w.weight));
        EXPECT_EQ(info.family(), QStringLiteral("Inter"));
        // Each weight the factory offers must match Qt's Medium, DemiBold or Bold, at a size of 30
        // pixels.
        EXPECT_EQ(info.weight(), w.qtWeight);
        EXPECT_EQ(info.pixelSize(), 30);
    }
}

TEST(DemoScreenshotNarrow, HorizontalLayoutFollowsTheWidthOnly) {
    test::ensureGuiApplication();
    const QImage narrow = DemoSampleFactory::renderRealisticMacAppUI(2000, 1600);
    ASSERT_EQ(narrow.size(), QSize(2000, 1600));
    // At 2000 wide the sidebar is 0.24 * 2000 = 480, the cards start at l = 556, and each tile is
    // (2000 - 480 - 312) / 3 = 402.667.
    const double s = 480, l = s + 76, tile = (2000 - s - 312) / 3;  // 402.667
    EXPECT_TRUE(hasColour(narrow, s - 1, 800, {0.955, 0.96, 0.972}));
    // The sidebar fill is expected at 479 and the edge colour at both 480 and 481.
    EXPECT_TRUE(hasColour(narrow, s, 800, {0.885, 0.895, 0.918}));
    EXPECT_TRUE(hasColour(narrow, s + 1, 800, {0.885, 0.895, 0.918}));
    // Second tile: its left stroke straddles l + 56 + tile + 24; inside it is the tile fill.
    const double secondTile = l + 56 + tile + 24;
    // Probes 4 pixels either side of the second tile's left and right edges: card white outside,
    // tile fill inside.
    EXPECT_TRUE(hasColour(narrow, secondTile - 4, 720, {1, 1, 1}));
    EXPECT_TRUE(hasColour(narrow, secondTile + 4, 720, {0.972, 0.976, 0.986}));
    EXPECT_TRUE(hasColour(narrow, secondTile + tile - 4, 720, {0.972, 0.976, 0.986}));
    EXPECT_TRUE(hasColour(narrow, secondTile + tile + 4, 720, {1, 1, 1}));
    // Vertical positions are those of the 2560-wide picture.
    EXPECT_TRUE(hasColour(narrow, 1500, 112, {0.905, 0.912, 0.93}));
    EXPECT_TRUE(hasColour(narrow, 1500, 184, {0.88, 0.9, 0.93}));
    // The publish button keeps its distance from the right edge, probed at width - 420 in both
    // renders.
    EXPECT_TRUE(hasColour(narrow, 2000 - 420, 884, {0.14, 0.46, 0.96}));
}

}  // namespace
}  // namespace lumaquill
