/*
 * Drives an ExportAsSheet through clicks, key presses and its width field, then checks the
 * ExportChoice it reports, which chips are drawn as chosen, and the size estimate with its detail
 * line. Each sheet is built from a stored choice, an aspect preset and a duration in seconds. The
 * tests read the sheet's state only through its accessors. Widgets need the application object
 * first, so the fixture creates it before any sheet. A final table fixes how estimatedSizeText
 * rounds byte counts into KB, MB and GB.
 */
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <set>

#include "ui/ExportAsSheet.h"
#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

class ExportAsSheetTest : public ::testing::Test {
protected:
    // No widget can be constructed before a QApplication exists, so every test depends on this
    // running first.
    void SetUp() override { test::ensureApplication(); }

    static void click(QWidget* chip) { QTest::mouseClick(chip, Qt::LeftButton); }
    // Collects the labels of the current rate chips in order. The chip set changes with the
    // format, so it is read fresh at each call.
    static QStringList rateTitles(const ExportAsSheet& sheet) {
        QStringList titles;
        for (const StudioButton* chip : sheet.rateChips()) titles << chip->face().text;
        return titles;
    }
    // A chip counts as chosen here when its top fill is the theme's indigo.
    static bool selected(const StudioButton* chip) { return chip->face().fillTop == StudioTheme::indigo(); }
};

// The chips a person clicks make the choice the export runs with, and every click that changes
// the file moves the estimate.
TEST_F(ExportAsSheetTest, ChipsMakeTheChoiceAndMoveTheEstimate) {
    // A default choice on a 16:9 preset with 20 seconds opens as MP4 at 60 fps, which is the third
    // rate chip, at the preset's 1920×1080.
    ExportAsSheet sheet(ExportChoice{}, AspectPreset::wide16x9, 20.0);
    EXPECT_EQ(sheet.width(), ExportAsSheet::sheetWidth);
    EXPECT_TRUE(selected(sheet.formatChip(ExportFormat::mp4)));
    EXPECT_EQ(rateTitles(sheet), (QStringList{"24 fps", "30 fps", "60 fps"}));
    EXPECT_TRUE(selected(sheet.rateChips()[2]));
    EXPECT_EQ(sheet.sizeChip(ExportSizeChoice::preset)->face().text, QStringLiteral("1920×1080"));
    EXPECT_EQ(sheet.sizeChip(ExportSizeChoice::uhd4K)->face().text, QStringLiteral("4K 3840×2160"));
    // 12 Mbit/s for 20 s.
    EXPECT_EQ(sheet.estimateLabel()->text(), QStringLiteral("About 30 MB"));
    // The estimate above works out as 12 × 20 = 240 Mbit, which is 30 MB at 8 bits to the byte.
    // The detail line joins the size, the rate and the 20 s written as m:ss.
    EXPECT_EQ(sheet.estimateDetailLabel()->text(), QStringLiteral("1920×1080 · 60 fps · 0:20"));

    // Seeds the set with the first estimate, so each later step must give an estimate text not
    // seen before; insert's second is false on a repeat.
    std::set<QString> estimates{sheet.estimateLabel()->text()};
    // Each step clicks one chip, then checks the whole choice, the detail line and that the
    // estimate moved. Choice fields are in the order format, rate, quality, size kind, width.
    const auto step = [&](QWidget* chip, const ExportChoice& expected, const char* detail) {
        click(chip);
        EXPECT_EQ(sheet.choice(), expected);
        EXPECT_EQ(sheet.estimateDetailLabel()->text(), QString::fromUtf8(detail));
        EXPECT_TRUE(estimates.insert(sheet.estimateLabel()->text()).second)
            << sheet.estimateLabel()->text().toStdString();
    };
    using F = ExportFormat;
    using Q = ExportQuality;
    using S = ExportSizeChoice;
    // Switching to WebM keeps the rate, quality and size, so only the format changes, yet the
    // estimate must still move.
    step(sheet.formatChip(F::webm), {F::webm, 60, Q::high, S::preset, 960}, "1920×1080 · 60 fps · 0:20");
    step(sheet.rateChips()[1], {F::webm, 30, Q::high, S::preset, 960}, "1920×1080 · 30 fps · 0:20");
    step(sheet.qualityChip(Q::small), {F::webm, 30, Q::small, S::preset, 960}, "1920×1080 · 30 fps · 0:20");
    step(sheet.sizeChip(S::uhd4K), {F::webm, 30, Q::small, S::uhd4K, 960}, "3840×2160 · 30 fps · 0:20");
    // Choosing a custom width uses the stored width 960, which gives 960×540 at 16:9.
    step(sheet.sizeChip(S::width), {F::webm, 30, Q::small, S::width, 960}, "960×540 · 30 fps · 0:20");
    sheet.widthField()->setValue(1281);  // odd: the picture is one pixel narrower
    // The stored width becomes the even 1280, and the height follows at 16:9 as 720.
    EXPECT_EQ(sheet.choice(), (ExportChoice{F::webm, 30, Q::small, S::width, 1280}));
    EXPECT_EQ(sheet.estimateDetailLabel()->text(), QStringLiteral("1280×720 · 30 fps · 0:20"));

    // An animated image offers its own rates and starts at its own rate and width.
    step(sheet.formatChip(F::gif), {F::gif, 15, Q::small, S::width, 960}, "960×540 · 15 fps · 0:20");
    // For GIF the rate chips are rebuilt as four entries. 15 fps comes first and is selected, and
    // the width goes back to 960 even though 1280 was entered.
    EXPECT_EQ(rateTitles(sheet), (QStringList{"15 fps", "24 fps", "30 fps", "50 fps"}));
    EXPECT_TRUE(selected(sheet.rateChips()[0]));
    EXPECT_EQ(sheet.widthField()->value(), 960);
    // The fourth chip is 50 fps, the highest GIF rate.
    step(sheet.rateChips()[3], {F::gif, 50, Q::small, S::width, 960}, "960×540 · 50 fps · 0:20");
    EXPECT_TRUE(selected(sheet.formatChip(F::gif)));
    EXPECT_FALSE(selected(sheet.formatChip(F::webm)));
}

TEST_F(ExportAsSheetTest, AStoredChoiceOpensAsItWasAndCancelKeepsNothing) {
    // A stored GIF at 60 fps and width 480, on a 16:10 preset with 95 seconds of footage.
    const ExportChoice stored{ExportFormat::gif, 60, ExportQuality::medium, ExportSizeChoice::width, 480};
    ExportAsSheet sheet(stored, AspectPreset::mac16x10, 95.0);
    // The choice reads back unchanged even though 60 is above the GIF rates; only the chosen chip
    // and the detail line show the cap.
    EXPECT_EQ(sheet.choice(), stored);
    // A rate above the animated images' cap shows as the cap.
    EXPECT_TRUE(selected(sheet.rateChips()[3]));
    // 480 wide at 16:10 is 300 high, and 95 s prints as 1:35.
    EXPECT_EQ(sheet.estimateDetailLabel()->text(), QStringLiteral("480×300 · 50 fps · 1:35"));
    EXPECT_EQ(sheet.widthField()->value(), 480);

    sheet.show();
    click(sheet.cancelButton());
    // Cancel leaves the sheet rejected. A fresh sheet with the same input is then used for Export,
    // so the two results are checked apart.
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    ExportAsSheet accepted(stored, AspectPreset::mac16x10, 95.0);
    accepted.show();
    click(accepted.exportButton());
    EXPECT_EQ(accepted.result(), QDialog::Accepted);

    // What a person sees: the studio's surface, an indigo chip for each choice.
    ExportAsSheet shown(ExportChoice{}, AspectPreset::mac16x10, 19.1);
    shown.show();
    // The pixel checks read a grab of the painted sheet, so they wait until the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    const QImage image = shown.grab().toImage();
    // Setting this environment variable to a path saves the grabbed picture there; without it the
    // test runs the same.
    if (qEnvironmentVariableIsSet("LUMAQUILL_EXPORT_SHEET_PNG"))
        image.save(qEnvironmentVariable("LUMAQUILL_EXPORT_SHEET_PNG"));
    // Two pixels in from the left edge at mid height lies on the sheet's background, away from any
    // control.
    EXPECT_EQ(image.pixelColor(QPoint(2, image.height() / 2)).rgb(), StudioTheme::surfaceBg().rgb());
    const StudioButton* chip = shown.formatChip(ExportFormat::mp4);
    // The point is mapped into sheet coordinates and then scaled by the image's device pixel
    // ratio, because the grabbed image is in device pixels.
    const QPoint fill = chip->mapTo(&shown, QPoint(3, chip->height() / 2)) * image.devicePixelRatio();
    EXPECT_EQ(image.pixelColor(fill).rgb(), StudioTheme::indigo().rgb());
}

// Tab goes through the sheet top to bottom, the frame rates in their row even after a new format
// brought new ones, and Return on the focused chip chooses it.
TEST_F(ExportAsSheetTest, TabGoesThroughTheSheetInOrder) {
    ExportAsSheet sheet(ExportChoice{}, AspectPreset::wide16x9, 20.0);
    sheet.show();
    sheet.activateWindow();
    // Focus and key delivery need the sheet to be the active window, so nothing is pressed until
    // activation is seen.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &sheet; }));
    QWidget* gif = sheet.formatChip(ExportFormat::gif);
    // Focus is given with the tab reason, as the keyboard would give it; Return on the chip then
    // chooses GIF.
    gif->setFocus(Qt::TabFocusReason);
    QTest::keyClick(gif, Qt::Key_Return);
    ASSERT_EQ(sheet.choice().format, ExportFormat::gif);
    QApplication::processEvents();  // the new rate chips show themselves once events run

    // The expected order starts after the GIF chip with the next format chip, then the four GIF
    // rate chips, the three quality chips, the three size chips, the width field and the two
    // buttons.
    std::vector<QWidget*> expected{sheet.formatChip(ExportFormat::webp)};
    expected.insert(expected.end(), sheet.rateChips().begin(), sheet.rateChips().end());
    for (ExportQuality quality : {ExportQuality::high, ExportQuality::medium, ExportQuality::small})
        expected.push_back(sheet.qualityChip(quality));
    for (ExportSizeChoice size : {ExportSizeChoice::preset, ExportSizeChoice::uhd4K, ExportSizeChoice::width})
        expected.push_back(sheet.sizeChip(size));
    expected.push_back(sheet.widthField());
    expected.push_back(sheet.cancelButton());
    expected.push_back(sheet.exportButton());
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // Focus that lands inside the expected widget also counts, since a composite control such
        // as the width spin box can hand focus to a child editor.
        EXPECT_TRUE(focused == next || next->isAncestorOf(focused)) << next->accessibleName().toStdString();
    }
}

TEST_F(ExportAsSheetTest, EstimatedSizeTexts) {
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "About 1 KB"},           {849'600, "About 850 KB"},       {4'240'000, "About 4.2 MB"},
        {38'400'000, "About 38 MB"}, {1'290'000'000, "About 1.3 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(estimatedSizeText(c.bytes), QString::fromUtf8(c.text));
}

}  // namespace
}  // namespace lumaquill
