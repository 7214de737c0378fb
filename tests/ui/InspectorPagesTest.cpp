/*
 * Builds BackgroundInspector, AudioInspector and DubsInspector pages alone on a test studio,
 * clicks and keys their controls, and checks both the studio's stored values and each page's
 * drawing state. QSignalSpy counters on the studio's zoomSegmentsChanged, timelineChanged and
 * proofChanged signals show which derived results each edit recomputes. The spies are created only
 * when a page is shown, so setup edits made before that are not counted. The tests also cover the
 * text formatters the pages use, snapshot mode, which drops the engine buttons, and the undo entry
 * the English dub switch adds.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QUndoStack>
#include <functional>

#include "ui/AudioInspector.h"
#include "ui/BackdropSwatch.h"
#include "ui/BackgroundInspector.h"
#include "ui/CaptionsPanel.h"
#include "ui/DubsInspector.h"
#include "ui/FillerCutRow.h"
#include "ui/GuideStepRow.h"
#include "ui/IndigoToggleRow.h"
#include "ui/LanguageTile.h"
#include "ui/StudioButton.h"
#include "ui/StudioSlider.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

// Each page alone at the inspector body's width, with counters of what the studio derives: the
// zoom segments, the camera and export timelines, and the proof figures.
class InspectorPages : public ::testing::Test {
protected:
    // Each test gets its own studio, so no edit carries over between tests.
    void SetUp() override { studio = test::makeStudio(); }

    template <typename Page>
    void showPage(Page& page) {
        // A width of 240 is the one the layout checks below are measured at: four swatch columns
        // and three language columns.
        page.resize(240, 760);
        page.show();
        // The spies are made after the page shows, so their counts start at zero here and edits
        // made before showPage stay out of them.
        rebuilds = std::make_unique<QSignalSpy>(studio.get(), &StudioViewModel::zoomSegmentsChanged);
        timelines = std::make_unique<QSignalSpy>(studio.get(), &StudioViewModel::timelineChanged);
        proofs = std::make_unique<QSignalSpy>(studio.get(), &StudioViewModel::proofChanged);
    }

    std::unique_ptr<StudioViewModel> studio;
    std::unique_ptr<QSignalSpy> rebuilds;
    std::unique_ptr<QSignalSpy> timelines;
    std::unique_ptr<QSignalSpy> proofs;
};

TEST_F(InspectorPages, CategoryChipPicksTheFirstStyleOfItsCategoryWithoutRebuilding) {
    BackgroundInspector page(*studio);
    SpringZoomSettings settings = studio->zoomSettings();
    // canyonDusk is in Dusk but is not its first style, so the click below must move the backdrop
    // to show that the chip picks the first one.
    settings.backdrop = BackdropStyle::canyonDusk;  // a Dusk style, but not the first one
    studio->setZoomSettings(settings);
    showPage(page);

    QTest::mouseClick(page.categoryChip(WallpaperCategory::dusk), Qt::LeftButton);
    EXPECT_EQ(studio->selectedWallpaperCategory(), WallpaperCategory::dusk);
    EXPECT_EQ(studio->zoomSettings().backdrop, BackdropStyle::sequoiaCoast);
    // The chosen category chip is filled with controlBg and the others with elevatedBg; this is
    // how the tests read the highlight.
    EXPECT_EQ(page.categoryChip(WallpaperCategory::dusk)->face().fillTop, StudioTheme::controlBg());
    EXPECT_EQ(page.categoryChip(WallpaperCategory::macOS)->face().fillTop, StudioTheme::elevatedBg());

    // A swatch of another category moves the category highlight there.
    QTest::mouseClick(page.swatch(BackdropStyle::royalVelvet), Qt::LeftButton);
    EXPECT_EQ(studio->zoomSettings().backdrop, BackdropStyle::royalVelvet);
    // Clicking a royalVelvet swatch moves the selected category to studio, where that style
    // belongs, and that chip's label turns semibold.
    EXPECT_EQ(studio->selectedWallpaperCategory(), WallpaperCategory::studio);
    EXPECT_EQ(page.categoryChip(WallpaperCategory::studio)->face().textWeight, StudioTheme::Weight::semibold);
    // Neither the category change nor the backdrop change rebuilt the zoom segments.
    EXPECT_EQ(rebuilds->count(), 0);
}

TEST_F(InspectorPages, TwelveSwatchesInEveryCategoryAndOnlyTheBackdropIsMarked) {
    BackgroundInspector page(*studio);
    showPage(page);
    // Each category chip is clicked in turn. Exactly 12 swatches must then be visible, 44 high and
    // at least 10 wide, and exactly one must be marked current: the studio's backdrop.
    for (WallpaperCategory category : allWallpaperCategories) {
        SCOPED_TRACE(std::string(rawValue(category)));
        QTest::mouseClick(page.categoryChip(category), Qt::LeftButton);
        int shown = 0, current = 0;
        for (BackdropStyle style : allBackdropStyles) {
            BackdropSwatch* swatch = page.swatch(style);
            // Swatches of other categories fail the visibility check, so the sum counts only the
            // category on show.
            shown += swatch->isVisibleTo(&page) && swatch->width() >= 10 && swatch->height() == 44;
            current += swatch->isCurrent();
            EXPECT_EQ(swatch->isCurrent(), style == studio->zoomSettings().backdrop);
        }
        EXPECT_EQ(shown, 12);
        EXPECT_EQ(current, 1);
    }
    // Four equal columns, 7 apart.
    EXPECT_EQ(page.swatch(BackdropStyle::sonomaViolet)->x() -
                  page.swatch(BackdropStyle::indigoSilk)->geometry().right(),
              8);
    // QRect::right() is x + width − 1, so the 7-pixel gap shows as 8 in the check above. Widths
    // may differ by one pixel where the row does not split evenly.
    EXPECT_NEAR(page.swatch(BackdropStyle::indigoSilk)->width(),
                page.swatch(BackdropStyle::auroraNight)->width(), 1);
}

// Every field is set to a changed value, so the test can see that Reset writes back only padding
// and zoom, and keeps the corner radius, backdrop, split and the switched-off auto-zoom.
TEST_F(InspectorPages, ResetWritesPaddingAndZoomOnlyInOneChange) {
    BackgroundInspector page(*studio);
    SpringZoomSettings changed = studio->zoomSettings();
    changed.windowPadding = 0.02;
    changed.maxZoom = 2.3;
    changed.cornerRadius = 11;
    changed.backdrop = BackdropStyle::emberBloom;
    changed.splitPosition = 0.3;
    changed.enabled = false;
    // This is written before showPage, so the change is in no counter.
    studio->setZoomSettings(changed);
    showPage(page);
    // Counts the settings writes, to show that Reset updates both fields with one change signal
    // rather than one per field.
    QSignalSpy writes(studio.get(), &StudioViewModel::zoomSettingsChanged);

    QTest::mouseClick(page.resetButton(), Qt::LeftButton);
    SpringZoomSettings expected = changed;
    // 0.095 and 1.85 are the values Reset puts back.
    expected.windowPadding = 0.095;
    expected.maxZoom = 1.85;
    EXPECT_EQ(studio->zoomSettings(), expected);
    EXPECT_EQ(writes.count(), 1);
    // Auto-zoom is off: no segments before or after, so the camera stays as it was.
    EXPECT_EQ(rebuilds->count(), 0);
    EXPECT_EQ(timelines->count(), 0);
    // 1.85 prints rounded to one decimal as 1.9×.
    EXPECT_EQ(page.zoomValue()->text(), QStringLiteral("1.9×"));
}

TEST_F(InspectorPages, PaddingSliderWorksInPercentAndDoesNotRebuild) {
    BackgroundInspector page(*studio);
    showPage(page);
    // The slider works in percent of the frame: a padding of 0.095 shows as 9.5.
    EXPECT_NEAR(page.paddingSlider()->currentValue(), 9.5, 1e-12);  // 0.095 of the frame
    QTest::keyClick(page.paddingSlider(), Qt::Key_End);
    // End goes to the top of the slider, 15 percent, which is stored as the fraction 0.15; Home
    // then gives 0.
    EXPECT_DOUBLE_EQ(studio->zoomSettings().windowPadding, 0.15);
    QTest::keyClick(page.paddingSlider(), Qt::Key_Home);
    EXPECT_DOUBLE_EQ(studio->zoomSettings().windowPadding, 0.0);
    // Padding does not feed the zoom segments, so neither key rebuilt them.
    EXPECT_EQ(rebuilds->count(), 0);
}

TEST_F(InspectorPages, ZoomDepthPrintsOneDecimalAndItsSliderRebuilds) {
    struct Case {
        double maxZoom;
        const char* text;
    };
    // Rounding to one decimal: 2.449 gives 2.4 and 1.85 gives 1.9.
    for (const Case& c : {Case{1.85, "1.9×"}, Case{2.0, "2.0×"}, Case{1.3, "1.3×"}, Case{2.449, "2.4×"}}) {
        EXPECT_EQ(zoomDepthText(c.maxZoom), QString::fromUtf8(c.text)) << c.maxZoom;
    }
    BackgroundInspector page(*studio);
    showPage(page);
    EXPECT_EQ(page.zoomValue()->text(), QStringLiteral("1.9×"));
    QTest::keyClick(page.zoomSlider(), Qt::Key_End);
    // End takes the depth to its maximum of 2.5, and the label follows it.
    EXPECT_DOUBLE_EQ(studio->zoomSettings().maxZoom, 2.5);
    EXPECT_EQ(page.zoomValue()->text(), QStringLiteral("2.5×"));
    // Unlike padding, the depth rebuilds the segments exactly once, and the new segments must
    // reach past the old 1.9 target.
    EXPECT_EQ(rebuilds->count(), 1);
    // The rebuilt segments carry the new depth.
    ASSERT_FALSE(studio->zoomSegments().empty());
    EXPECT_GT(studio->zoomSegments().front().targetZoom, 1.9);
}

TEST_F(InspectorPages, AspectButtonsSetThePresetAndTheSubtitleFollows) {
    BackgroundInspector page(*studio);
    showPage(page);
    // Clicking the vertical preset stores it, swaps the subtitle to that preset's text and draws
    // the button in indigo.
    QTest::mouseClick(page.aspectButton(AspectPreset::vertical9x16), Qt::LeftButton);
    EXPECT_EQ(studio->aspectPreset(), AspectPreset::vertical9x16);
    EXPECT_EQ(page.aspectSubtitle()->text(), QString::fromUtf8(subtitle(AspectPreset::vertical9x16).data()));
    EXPECT_EQ(page.aspectButton(AspectPreset::vertical9x16)->face().fillTop, StudioTheme::indigo());
    // Four equal shares of the row.
    EXPECT_NEAR(page.aspectButton(AspectPreset::mac16x10)->width(),
                page.aspectButton(AspectPreset::vertical9x16)->width(), 1);
    // Changing the aspect leaves the zoom segments alone.
    EXPECT_EQ(rebuilds->count(), 0);
}

TEST_F(InspectorPages, SwitchRowsWriteTheirFieldAndRebuildWhereTheyShould) {
    // Only the background page goes through showPage. The audio page is shown at its own height so
    // both pages can be clicked while the spies count studio signals.
    BackgroundInspector background(*studio);
    AudioInspector audio(*studio, false);
    showPage(background);
    audio.resize(240, 600);
    audio.show();
    // What each switch changes of the derived values: segments, timelines, proof figures.
    struct Case {
        const char* title;
        IndigoToggleRow* row;
        std::function<bool()> field;
        int segments, timelines, proofs;
    };
    // Expected counts per flip: auto-zoom changes segments, timelines and proofs; auto-cut changes
    // only timelines and proofs; studio voice changes only proofs; captions change none.
    const Case cases[] = {
        {"Auto-Zoom Clicks", background.autoZoomRow(), [&] { return studio->zoomSettings().enabled; }, 1, 1,
         1},
        {"Auto-Cut Pauses", audio.autoCutRow(), [&] { return studio->autoCutFillers(); }, 0, 1, 1},
        {"Studio Voice", audio.studioVoiceRow(), [&] { return studio->deepFilterEnabled(); }, 0, 0, 1},
        {"Show Captions", audio.captionsRow(), [&] { return studio->showCaptions(); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.row->text(), QString::fromUtf8(c.title));
        // The starting state is read from the studio, so the table holds whether a switch begins
        // on or off.
        const bool before = c.field();
        EXPECT_EQ(c.row->isOn(), before);
        // Counts are read before each click and compared as differences, because earlier rows have
        // already moved the spies.
        const int segmentsBefore = rebuilds->count(), timelinesBefore = timelines->count(),
                  proofsBefore = proofs->count();
        // The whole row is the hit area: a tap on the title's far left flips it too.
        QTest::mouseClick(c.row, Qt::LeftButton, Qt::NoModifier, QPoint(2, c.row->height() / 2));
        EXPECT_EQ(c.field(), !before);
        EXPECT_EQ(c.row->isOn(), !before);
        EXPECT_EQ(rebuilds->count() - segmentsBefore, c.segments);
        EXPECT_EQ(timelines->count() - timelinesBefore, c.timelines);
        EXPECT_EQ(proofs->count() - proofsBefore, c.proofs);
    }
    // Each knob slides to the end its new value asks for.
    for (const Case& c : cases) {
        // The knob animates, so each one is polled for up to 3000 ms until it rests at 1.0 when on
        // or 0.0 when off.
        EXPECT_TRUE(test::waitUntil([&] { return c.row->knobPosition() == (c.field() ? 1.0 : 0.0); }, 3000))
            << c.title;
    }
}

TEST_F(InspectorPages, CutRowsFlipTheirCutAndTheExportTimelineFollows) {
    AudioInspector page(*studio, false);
    showPage(page);
    // There is one row per filler cut, and at least two, so the second row exists.
    ASSERT_EQ(page.cutRows().size(), studio->fillerCuts().size());
    ASSERT_GE(page.cutRows().size(), 2u);
    const std::vector<FillerCutRegion> original = studio->fillerCuts();
    FillerCutRow* row = page.cutRows()[1];
    EXPECT_EQ(row->text(), QStringLiteral("um"));
    // Cut 2 runs from 8.66 to 10.43 s, which is 1.77 s, printed as a negative with one decimal:
    // -1.8s.
    EXPECT_EQ(cutLengthText(original[2].duration()), QStringLiteral("-1.8s"));  // 8.66 .. 10.43

    // The click disables only the second cut. The first stays enabled, and the row's own copy of
    // the cut follows the change.
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_FALSE(studio->fillerCuts()[1].enabled);
    EXPECT_FALSE(page.cutRows()[1]->cut().enabled);
    EXPECT_TRUE(studio->fillerCuts()[0].enabled);
    QTest::mouseClick(page.cutRows()[1], Qt::LeftButton);
    // A second click restores the original list. Each flip rebuilds the export timeline once, two
    // in all, and neither touches the zoom segments.
    EXPECT_EQ(studio->fillerCuts(), original);
    EXPECT_EQ(timelines->count(), 2);
    EXPECT_EQ(rebuilds->count(), 0);

    // The rows follow the list: fewer cuts, fewer rows; none shows nothing.
    studio->setFillerCuts({original[0]});
    EXPECT_EQ(page.cutRows().size(), 1u);
    studio->setFillerCuts({});
    EXPECT_TRUE(page.cutRows().empty());
}

TEST_F(InspectorPages, SnapshotModeDropsTheEngineButtonsButKeepsExportGuide) {
    // Both modes use the same studio. With snapshot true the clean button and both dub buttons
    // come back null, while Export Guide stays.
    for (bool snapshot : {false, true}) {
        SCOPED_TRACE(snapshot ? "snapshot" : "live");
        AudioInspector audio(*studio, snapshot);
        DubsInspector dubs(*studio, snapshot);
        EXPECT_EQ(audio.cleanButton() == nullptr, snapshot);
        EXPECT_EQ(dubs.dubActiveButton() == nullptr, snapshot);
        EXPECT_EQ(dubs.dubAllButton() == nullptr, snapshot);
        ASSERT_NE(dubs.exportGuideButton(), nullptr);
        EXPECT_EQ(dubs.exportGuideButton()->face().text, QStringLiteral("Export Guide"));
        // Clean-up and transcribe; the captions list keeps its own edit buttons in both modes.
        const auto buttons = audio.findChildren<StudioButton*>();
        EXPECT_EQ(
            std::count_if(buttons.begin(), buttons.end(),
                          [&](StudioButton* button) { return !audio.captionList()->isAncestorOf(button); }),
            snapshot ? 0 : 2);
    }
}

TEST_F(InspectorPages, EngineButtonsNameTheirWorkAndWaitForTheirCommands) {
    AudioInspector audio(*studio, false);
    DubsInspector dubs(*studio, false);
    // The active dub button names the active language in capitals, here JA.
    studio->setActiveLanguageID(QStringLiteral("ja"));
    EXPECT_EQ(dubs.dubActiveButton()->face().text, QStringLiteral("Dub JA"));
    EXPECT_EQ(dubs.dubAllButton()->face().text, QStringLiteral("All 9 Local"));
    EXPECT_EQ(audio.cleanButton()->face().text, QStringLiteral("Run Local Clean & Cut"));
    for (StudioButton* button : {audio.cleanButton(), dubs.dubActiveButton(), dubs.exportGuideButton()}) {
        EXPECT_TRUE(button->isEnabled()) << button->face().text.toStdString();
    }

    // While the studio is processing, the engine buttons change their labels and are disabled;
    // Export Guide is not part of this check.
    studio->setIsProcessingAI(true);
    EXPECT_EQ(audio.cleanButton()->face().text, QStringLiteral("Cleaning Audio…"));
    EXPECT_EQ(dubs.dubActiveButton()->face().text, QStringLiteral("Working…"));
    for (StudioButton* button : {audio.cleanButton(), dubs.dubActiveButton(), dubs.dubAllButton()}) {
        EXPECT_FALSE(button->isEnabled()) << button->face().text.toStdString();
    }
    EXPECT_EQ(audio.cleanButton()->toolTip(), QStringLiteral("The local engine is still working"));
    // A disabled button does nothing when tapped.
    QSignalSpy busy(studio.get(), &StudioViewModel::isProcessingAIChanged);
    QTest::mouseClick(dubs.dubAllButton(), Qt::LeftButton);
    QTest::mouseClick(audio.cleanButton(), Qt::LeftButton);
    EXPECT_EQ(busy.count(), 0);
}

TEST_F(InspectorPages, LanguageTilesPickTheActiveLanguageAndStepRowsMoveThePlayhead) {
    DubsInspector page(*studio, false);
    showPage(page);
    // There are nine tiles. The second is Japanese and shows its code and native name.
    ASSERT_EQ(page.languageTiles().size(), 9u);
    LanguageTile* ja = page.languageTiles()[1];
    EXPECT_EQ(ja->text(), QStringLiteral("JA"));
    EXPECT_EQ(ja->language().nativeName, "日本語");
    // Three columns of equal width, 6 apart, 42 high.
    EXPECT_EQ(page.languageTiles()[3]->x(), page.languageTiles()[0]->x());
    // QRect::right() is x + width − 1, so a 6-pixel gap reads as 7 here. Tile 3 sitting under tile
    // 0 shows rows of three.
    EXPECT_EQ(ja->x() - page.languageTiles()[0]->geometry().right(), 7);
    EXPECT_EQ(ja->height(), 42);
    QTest::mouseClick(ja, Qt::LeftButton);
    EXPECT_EQ(studio->activeLanguageID(), QStringLiteral("ja"));
    // Exactly one tile is active: the one clicked.
    for (LanguageTile* tile : page.languageTiles()) EXPECT_EQ(tile->isActive(), tile == ja);

    // There is one step row per guide step. Clicking the last one seeks the playhead to that
    // step's timestamp without touching the zoom segments.
    ASSERT_EQ(page.stepRows().size(), studio->sopSteps().size());
    GuideStepRow* last = page.stepRows().back();
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(studio->currentTime(), studio->sopSteps().back().timestamp);
    EXPECT_EQ(rebuilds->count(), 0);
}

TEST_F(InspectorPages, TheEnglishDubSwitchChoosesTheEnglishVoiceAsAnUndoableEdit) {
    DubsInspector page(*studio, false);
    showPage(page);
    // The switch starts off, and the note says that exports speak the speaker's own voice.
    IndigoToggleRow* row = page.englishDubToggle();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), QStringLiteral("Use English Dub"));
    EXPECT_FALSE(row->isOn());
    EXPECT_EQ(page.englishVoiceNote()->text(), QStringLiteral("English exports speak your own voice."));

    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_TRUE(studio->useEnglishDub());
    EXPECT_TRUE(row->isOn());
    EXPECT_EQ(page.englishVoiceNote()->text(), QStringLiteral("English exports speak the English dub."));
    // The toggle goes on the undo stack as English Voice, so a single undo reverts the studio
    // value, the switch and the note together.
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("English Voice"));
    EXPECT_EQ(rebuilds->count(), 0);

    studio->undoStack().undo();
    EXPECT_FALSE(studio->useEnglishDub());
    EXPECT_FALSE(row->isOn());
    EXPECT_EQ(page.englishVoiceNote()->text(), QStringLiteral("English exports speak your own voice."));
}

}  // namespace
}  // namespace lumaquill
