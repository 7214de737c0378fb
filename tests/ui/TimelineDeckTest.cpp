/*
 * Tests the timeline deck at two levels: the geometry that turns a lane width and a duration into
 * positions, widths and visibility, and the widget built on it over a demo studio. The geometry
 * tests pin floors, clamps and rounding with worked numbers. The widget tests drive mouse and key
 * input, then read back the studio's time, trim, cuts, splits, speed ranges and undo stack, or
 * sample pixels of a snapshot rendered on black. The widget is made 800 px wide, and expected
 * times come from the same geometry the deck reports, so x positions and times line up.
 */
#include <QAction>
#include <QImage>
#include <QPainter>
#include <QUndoStack>
#include <cmath>

#include "ui/StudioButton.h"
#include "ui/TimelineDeck.h"
#include "ui/TimelineDeckActions.h"
#include "ui/TimelineDeckGeometry.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

using G = TimelineDeckGeometry;

// Rounds to whole seconds with halves going up (0.5 gives 0:01, 59.5 gives 1:00, 15.65 gives
// 0:16). Minutes have no cap at 60 (3599.5 gives 60:00), and negative, NaN and infinite inputs all
// show 0:00.
TEST(TimelineDeckGeometry, FormatShortTimeRoundsHalvesAwayFromZero) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : {Case{59.5, "1:00"}, Case{125, "2:05"}, Case{0.4, "0:00"}, Case{0.5, "0:01"},
                          Case{14.4, "0:14"}, Case{15.65, "0:16"}, Case{3599.5, "60:00"}, Case{-1, "0:00"},
                          Case{std::nan(""), "0:00"}, Case{INFINITY, "0:00"}}) {
        EXPECT_EQ(formatShortTime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
}

TEST(TimelineDeckGeometry, LaneWidthAndScaleDurationHaveFloors) {
    struct Case {
        double offered, duration, laneWidth, scaleDuration;
    };
    for (const Case& c : {Case{200, 19.1, 320, 19.1}, Case{320, 10, 320, 10}, Case{800, 0, 800, 0.1},
                          Case{1412, 0.05, 1412, 0.1}}) {
        const G g = G::make(c.offered, c.duration);
        EXPECT_DOUBLE_EQ(g.laneWidth, c.laneWidth) << c.offered;
        EXPECT_DOUBLE_EQ(g.scaleDuration, c.scaleDuration) << c.duration;
    }
    // With duration 0 every positive time lies far to the right.
    EXPECT_DOUBLE_EQ(G::make(800, 0).position(1), 8000);
}

// A tick shows only if it is at least 0.3 s before the end and its x clears both the transport on
// the left and the chips on the right. At 800 px and 10 s (80 px/s), ticks 3 and 6 land at 240 and
// 480; tick 9 at 720 reaches the chips. At 400 px, tick 3 lands at 120, inside the transport.
TEST(TimelineDeckGeometry, TicksKeepClearOfTheEndTheTransportAndTheChips) {
    const G g = G::make(800, 10);
    std::vector<double> shown;
    for (double t : G::tickTimes) {
        if (g.tickVisible(t)) shown.push_back(t);
    }
    EXPECT_EQ(shown, (std::vector<double>{3, 6}));    // 720 is not before 590; 12 and 15 lie past 9.7
    EXPECT_FALSE(G::make(400, 10).tickVisible(3));    // 120 is inside the transport
    EXPECT_FALSE(G::make(6000, 9.2).tickVisible(9));  // within 0.3 s of the end
    EXPECT_TRUE(G::make(6000, 9.4).tickVisible(9));
}

// The block width has a floor of 84 and the band width a floor of 14; both are cut to the room
// left before 800. A 0.2 s region (16 px) gets 84 and 16, and a 0.1 s region (8 px) gets 84 and
// 14. At x 750 a 5 s region is cut to 50, at x 790 only 10 px remain, and at x 850 both widths are
// 0.
TEST(TimelineDeckGeometry, BlocksAndBandsHaveMinimumWidthsAndStopAtTheEnd) {
    const G g = G::make(800, 10);  // 80 per second
    struct Case {
        double x0, length, block, band;
    };
    for (const Case& c : {Case{0, 0.2, 84, 16}, Case{100, 2, 160, 160}, Case{750, 5, 50, 50},
                          Case{790, 0.01, 10, 10}, Case{850, 1, 0, 0}, Case{400, 0.1, 84, 14}}) {
        EXPECT_DOUBLE_EQ(g.zoomBlockWidth(c.x0, c.length), c.block) << c.x0 << " " << c.length;
        EXPECT_DOUBLE_EQ(g.cutBandWidth(c.x0, c.length), c.band) << c.x0 << " " << c.length;
    }
    // Badges stay 8 in from the left and 50 in from the right end.
    EXPECT_DOUBLE_EQ(g.cutBadgeLeft(g.position(0)), 8);
    EXPECT_DOUBLE_EQ(g.cutBadgeLeft(g.position(10)), 750);
    EXPECT_DOUBLE_EQ(g.cutBadgeLeft(240), 240);
}

// The playhead's left edge sits 4 px before the time's x (5 s gives 400 − 4 = 396). It is clamped
// to 0 at the start (0.02 s gives 1.6 − 4, so 0) and to width − 10 at or past the end (790). With
// 200 px offered, the 320 floor gives 310.
TEST(TimelineDeckGeometry, PlayheadStaysOnTheLanes) {
    struct Case {
        double width, duration, time, left;
    };
    for (const Case& c :
         {Case{800, 10, 0, 0}, Case{800, 10, 10, 790}, Case{800, 10, 12, 790}, Case{800, 10, 5, 396},
          Case{800, 10, 0.02, 0}, Case{800, 0, 0, 0}, Case{200, 10, 10, 310}}) {
        EXPECT_DOUBLE_EQ(G::make(c.width, c.duration).playheadLeft(c.time), c.left)
            << c.width << " " << c.time;
    }
}

// Builds a demo studio and an 800 px deck at the geometry's content height, and shows it so mouse
// input and rendering work.
class TimelineDeckWidget : public ::testing::Test {
protected:
    void SetUp() override {
        studio = test::makeStudio();
        deck = std::make_unique<TimelineDeck>(*studio);
        deck->resize(800, static_cast<int>(G::contentHeight));
        deck->show();
    }

    // Rendering on black makes unpainted areas read dark in the pixel checks below.
    QImage snapshot() { return test::renderedOnBlack(*deck); }

    std::unique_ptr<StudioViewModel> studio;
    std::unique_ptr<TimelineDeck> deck;
};

// The press lands in the zoom lane, where a drag scrubs; a drag on the clip selects a range
// instead. At x 400 of 800 the time is half the duration. Moves past either end clamp to the
// duration or to 0.
TEST_F(TimelineDeckWidget, PressAndDragAnywhereScrubsWithinTheTimeline) {
    const double duration = studio->duration();
    const int y = static_cast<int>(G::zoomLaneTop + 10);
    QTest::mousePress(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, y));
    EXPECT_NEAR(studio->currentTime(), duration / 2, 1e-9);  // a plain press scrubs
    QTest::mouseMove(deck.get(), QPoint(1000, y));
    EXPECT_DOUBLE_EQ(studio->currentTime(), duration);
    QTest::mouseMove(deck.get(), QPoint(-60, y));
    EXPECT_DOUBLE_EQ(studio->currentTime(), 0);
    QTest::mouseMove(deck.get(), QPoint(200, y));
    EXPECT_NEAR(studio->currentTime(), duration / 4, 1e-9);
    QTest::mouseRelease(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, y));
    // Moving without the button held does nothing.
    QTest::mouseMove(deck.get(), QPoint(600, y));
    EXPECT_NEAR(studio->currentTime(), duration / 4, 1e-9);
}

// A chip click does its own job and also scrubs: the playhead lands within 0.05 s of the chip
// centre's share of the 800 px width.
TEST_F(TimelineDeckWidget, ButtonsKeepTheirTapsAndScrubToo) {
    StudioButton* ja = deck->languageChip(1);
    EXPECT_EQ(ja->face().text, QStringLiteral("JA"));
    QTest::mouseClick(ja, Qt::LeftButton);
    EXPECT_EQ(studio->activeLanguageID(), QStringLiteral("ja"));
    EXPECT_EQ(ja->face().fillTop, StudioTheme::indigo());
    EXPECT_NEAR(studio->currentTime(), (ja->geometry().center().x()) / 800.0 * studio->duration(), 0.05);

    QTest::mouseClick(deck->moreLanguagesChip(), Qt::LeftButton);
    EXPECT_EQ(studio->inspectorTab(), InspectorTab::dubs);
    EXPECT_EQ(deck->moreLanguagesChip()->toolTip(), QStringLiteral("Show all 9 dub languages"));

    QTest::mouseClick(deck->playButton(), Qt::LeftButton);
    EXPECT_TRUE(studio->isPlaying());
    // The play button's symbol follows the playing state, even when playback is toggled through
    // the studio rather than the button.
    EXPECT_EQ(deck->playButton()->face().leading->symbol, StudioSymbol::pauseFill);
    studio->togglePlayback();
    EXPECT_EQ(deck->playButton()->face().leading->symbol, StudioSymbol::playFill);

    // The chips end at the lanes' right end, 24 wide and 5 apart.
    EXPECT_EQ(deck->moreLanguagesChip()->geometry().right() + 1, 800);
    // Language chip 4 is the one just before the "more" chip, and the gap between them is 5 px.
    EXPECT_EQ(deck->moreLanguagesChip()->x() - deck->languageChip(4)->geometry().right() - 1, 5);
}

// The status has the form "m:ss · N.Ns export": the playhead comes from formatShortTime, and the
// export length is effectiveDuration with one decimal.
TEST_F(TimelineDeckWidget, StatusReadsThePlayheadAndTheExportLength) {
    studio->setCurrentTime(14.4);
    EXPECT_EQ(deck->statusText(), QStringLiteral("0:14 · ") +
                                      QString::number(studio->effectiveDuration(), 'f', 1) +
                                      QStringLiteral("s export"));
}

TEST_F(TimelineDeckWidget, CutBandsShowOnlyForEnabledCutsWhileAutoCutIsOn) {
    // The "ah" cut (8.66 .. 10.43 s): a point inside its band, below its badge and above the waveform.
    const FillerCutRegion cut = studio->fillerCuts()[2];
    const G g = deck->deckGeometry();
    const QPoint inside(static_cast<int>(g.position(cut.endTime) - 6), static_cast<int>(G::clipTop + 9));
    const auto brightness = [&] { return qGray(snapshot().pixel(inside)); };

    // The band darkens the point. With auto-cut off, the point must be more than 30 grey levels
    // brighter. Turning auto-cut back on but disabling only this cut must give the same brightness
    // as no band.
    const int banded = brightness();
    studio->setAutoCutFillers(false);
    const int plain = brightness();
    EXPECT_GT(plain, banded + 30) << plain << " vs " << banded;

    studio->setAutoCutFillers(true);
    std::vector<FillerCutRegion> cuts = studio->fillerCuts();
    cuts[2].enabled = false;
    studio->setFillerCuts(cuts);
    EXPECT_EQ(brightness(), plain);
}

// At the start, middle and end: the knob's colour at left + 4, a bar whose blue exceeds its green
// by 60 at 3 px above the zoom lane, and a dark pixel 5 px further right, which pins the bar's
// narrow width.
TEST_F(TimelineDeckWidget, PlayheadIsDrawnWhereTheGeometrySays) {
    for (double t : {0.0, studio->duration() / 2, studio->duration()}) {
        studio->setCurrentTime(t);
        const double left = deck->deckGeometry().playheadLeft(t);
        const QImage image = snapshot();
        // The knob's middle, and the bar (1.5 wide under the knob's middle) in the gap between the
        // clip and the zoom lane.
        const QColor knob =
            image.pixelColor(static_cast<int>(left + 4), static_cast<int>(G::playheadTop + 4));
        EXPECT_EQ(knob.rgb(), StudioTheme::indigoLight().rgb()) << t;
        const QColor bar = image.pixelColor(static_cast<int>(left + 4), static_cast<int>(G::zoomLaneTop - 3));
        EXPECT_GT(bar.blue(), bar.green() + 60) << t;
        const QColor beside =
            image.pixelColor(static_cast<int>(left + 9), static_cast<int>(G::zoomLaneTop - 3));
        EXPECT_LT(beside.blue(), 40) << t;
    }
}

// Dragging on the clip selects a range, its edges move it, Delete cuts it as one undo step; a
// click without a drag clears the selection.
TEST_F(TimelineDeckWidget, DragSelectsARangeAndDeleteCutsIt) {
    // Press, drag and release on the clip selects the times of the two x positions, and the
    // playhead ends at the release point.
    const G g = deck->deckGeometry();
    const int y = static_cast<int>(G::clipTop + 20);
    QTest::mousePress(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, y));
    QTest::mouseMove(deck.get(), QPoint(300, y));
    QTest::mouseRelease(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, y));
    ASSERT_TRUE(deck->selection().has_value());
    EXPECT_NEAR(deck->selection()->first, g.scrubTime(200), 1e-9);
    EXPECT_NEAR(deck->selection()->second, g.scrubTime(300), 1e-9);
    EXPECT_NEAR(studio->currentTime(), g.scrubTime(300), 1e-9);  // the playhead follows the drag

    // The start edge dragged past the end: the range stays in order.
    QTest::mousePress(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(201, y));
    QTest::mouseMove(deck.get(), QPoint(350, y));
    QTest::mouseRelease(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(350, y));
    EXPECT_NEAR(deck->selection()->first, g.scrubTime(300), 1e-9);
    EXPECT_NEAR(deck->selection()->second, g.scrubTime(350), 1e-9);

    deck->setFocus();
    // Delete turns the selection into one manual cut and one undo entry; undoing removes the cut.
    QTest::keyClick(deck.get(), Qt::Key_Delete);
    EXPECT_FALSE(deck->selection().has_value());
    ASSERT_EQ(studio->manualCuts().size(), 1u);
    EXPECT_NEAR(studio->manualCuts()[0].startTime, g.scrubTime(300), 1e-9);
    EXPECT_NEAR(studio->manualCuts()[0].endTime, g.scrubTime(350), 1e-9);
    EXPECT_EQ(studio->undoStack().count(), 1);
    studio->undoStack().undo();
    EXPECT_TRUE(studio->manualCuts().empty());

    // A click clears a selection; Backspace with nothing selected cuts nothing.
    QTest::mousePress(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(500, y));
    QTest::mouseMove(deck.get(), QPoint(560, y));
    QTest::mouseRelease(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(560, y));
    ASSERT_TRUE(deck->selection().has_value());
    // A click without a drag at 650, outside 500..560, clears the selection. Backspace with
    // nothing selected then adds no cut.
    QTest::mouseClick(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(650, y));
    EXPECT_FALSE(deck->selection().has_value());
    QTest::keyClick(deck.get(), Qt::Key_Backspace);
    EXPECT_TRUE(studio->manualCuts().empty());
}

// Split at Playhead divides the clip; a click selects the part between the splits (or a split and
// an end) it falls in; the Speed items play the selected part faster, drawn as a tinted band, and
// Normal Speed takes that back; Delete cuts the part. Each edit is one undo step.
TEST_F(TimelineDeckWidget, SplitsMakePartsAClickSelectsAndSpeedsPlayThem) {
    const G g = deck->deckGeometry();
    const int y = static_cast<int>(G::clipTop + 20);
    TimelineDeckActions& actions = deck->actions();
    // Auto-cut is turned off so that only the speed range changes effectiveDuration.
    studio->setAutoCutFillers(false);  // only the speed changes the export's length
    // Without splits there are no parts, so a click selects nothing and the 2× speed action stays
    // disabled.
    QTest::mouseClick(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, y));
    EXPECT_FALSE(deck->selection().has_value());  // no splits, no parts
    EXPECT_FALSE(actions.speedAction(2)->isEnabled());

    // The splits are made at 500 and then at 300 but are stored in ascending order.
    for (int x : {500, 300}) {
        studio->scrub(g.scrubTime(x));
        actions.splitAction()->trigger();
    }
    EXPECT_EQ(studio->splits(), (std::vector<double>{g.scrubTime(300), g.scrubTime(500)}));
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("Split at Playhead"));
    // Each x falls in one part: 400 between the splits, 100 from 0 to the first split, 700 from
    // the last split to the duration.
    const struct {
        int x;
        double from, to;
    } parts[] = {{400, g.scrubTime(300), g.scrubTime(500)},
                 {100, 0, g.scrubTime(300)},
                 {700, g.scrubTime(500), studio->duration()}};
    for (const auto& c : parts) {
        QTest::mouseClick(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(c.x, y));
        ASSERT_TRUE(deck->selection().has_value()) << c.x;
        EXPECT_NEAR(deck->selection()->first, c.from, 1e-9) << c.x;
        EXPECT_NEAR(deck->selection()->second, c.to, 1e-9) << c.x;
    }

    QTest::mouseClick(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, y));
    // At 2× the selected part takes half its span, so the export shrinks by (t500 − t300) / 2,
    // within 2/60 s.
    const double before = studio->effectiveDuration();
    ASSERT_TRUE(actions.speedAction(2)->isEnabled());
    // The normal-speed action stays disabled until the part has a speed range to remove.
    EXPECT_FALSE(actions.speedAction(1)->isEnabled());  // nothing to play at normal speed yet
    actions.speedAction(2)->trigger();
    ASSERT_EQ(studio->speedRanges().size(), 1u);
    EXPECT_EQ(studio->speedRanges()[0], (SpeedRange{g.scrubTime(300), g.scrubTime(500), 2}));
    EXPECT_NEAR(studio->effectiveDuration(), before - (g.scrubTime(500) - g.scrubTime(300)) / 2, 2.0 / 60);
    EXPECT_TRUE(
        deck->statusText().endsWith(QString::number(studio->effectiveDuration(), 'f', 1) + "s export"));

    // The band is tinted where the range is, and carries its speed.
    const QImage shown = snapshot();
    if (const QString png = qEnvironmentVariable("LUMAQUILL_DECK_PNG"); !png.isEmpty()) shown.save(png);
    // At x 450, inside 300..500, the band's blue-over-red must beat that of x 600, outside the
    // band, by more than 80.
    const QColor inBand = shown.pixelColor(450, static_cast<int>(G::clipTop + 30));
    const QColor outside = shown.pixelColor(600, static_cast<int>(G::clipTop + 30));
    EXPECT_GT(inBand.blue() - inBand.red(), outside.blue() - outside.red() + 80);

    // The mute-above-2× choice is stored in the studio and shown as the action's checked state.
    actions.muteAboveDoubleAction()->trigger();
    EXPECT_EQ(studio->speedSound(), SpeedSound::muteAbove2x);
    EXPECT_TRUE(actions.muteAboveDoubleAction()->isChecked());
    ASSERT_TRUE(actions.speedAction(1)->isEnabled());
    // Normal Speed removes the range as its own undo step, and undoing it brings the range back.
    actions.speedAction(1)->trigger();
    EXPECT_TRUE(studio->speedRanges().empty());
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("Normal Speed"));
    studio->undoStack().undo();
    EXPECT_EQ(studio->speedRanges().size(), 1u);

    deck->setFocus();
    // The part is still selected, so Delete cuts exactly 300..500.
    QTest::keyClick(deck.get(), Qt::Key_Delete);
    ASSERT_EQ(studio->manualCuts().size(), 1u);
    EXPECT_NEAR(studio->manualCuts()[0].startTime, g.scrubTime(300), 1e-9);
    EXPECT_NEAR(studio->manualCuts()[0].endTime, g.scrubTime(500), 1e-9);
}

// The handles at the ends of the clip trim it; each drag is one undo step, and a press on a handle
// without a drag trims nothing.
TEST_F(TimelineDeckWidget, HandlesTrimTheClipOneStepPerDrag) {
    const G g = deck->deckGeometry();
    const int y = static_cast<int>(G::clipTop + 20);
    // The end handle is grabbed 2 px in from the lane's right end, just as the start handle is at
    // x 2.
    const int right = static_cast<int>(g.laneWidth) - 2;
    // A click on the handle without a drag must leave the trim untouched.
    QTest::mouseClick(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, y));
    EXPECT_TRUE(studio->trim().trimsNothing());

    // Several moves inside one press still make a single undo step; two drags leave exactly two
    // entries.
    QTest::mousePress(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, y));
    for (int x : {40, 80, 120}) QTest::mouseMove(deck.get(), QPoint(x, y));
    QTest::mouseRelease(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, y));
    EXPECT_NEAR(studio->trim().startTime, g.scrubTime(120), 1e-9);

    QTest::mousePress(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(right, y));
    for (int x : {700, 650}) QTest::mouseMove(deck.get(), QPoint(x, y));
    QTest::mouseRelease(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(650, y));
    ASSERT_TRUE(studio->trim().endTime.has_value());
    EXPECT_NEAR(*studio->trim().endTime, g.scrubTime(650), 1e-9);
    EXPECT_EQ(studio->undoStack().count(), 2);

    // The moved start handle is found where it now is.
    QTest::mousePress(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(121, y));
    QTest::mouseMove(deck.get(), QPoint(100, y));
    QTest::mouseRelease(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, y));
    EXPECT_NEAR(studio->trim().startTime, g.scrubTime(100), 1e-9);
    studio->undoStack().undo();
    EXPECT_NEAR(studio->trim().startTime, g.scrubTime(120), 1e-9);
}

// The deck's keys: frame and second steps, the ends of the kept part, and J/K/L shuttling.
TEST_F(TimelineDeckWidget, KeysStepAndShuttleThePlayhead) {
    // Auto-cut is off and the kept part is trimmed to 2..15, so Home and End have definite
    // targets.
    studio->edit(edits::SetAutoCutFillers{false});
    studio->edit(edits::TrimStartTo{2.0});
    studio->edit(edits::TrimEndTo{15.0});
    deck->setFocus();
    // An arrow steps 1/60 s. Shift with an arrow steps one second and clamps at 0 rather than at
    // the trim start (0.5 gives 0). Home goes to the trim start, 2; End goes to one 1/60 s step
    // before the trim end, 15.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double from, to;
    } steps[] = {
        {Qt::Key_Right, Qt::NoModifier, 5.0, 5.0 + 1.0 / 60},
        {Qt::Key_Left, Qt::NoModifier, 5.0, 5.0 - 1.0 / 60},
        {Qt::Key_Right, Qt::ShiftModifier, 5.0, 6.0},
        {Qt::Key_Left, Qt::ShiftModifier, 0.5, 0.0},
        {Qt::Key_Home, Qt::NoModifier, 9.0, 2.0},
        {Qt::Key_End, Qt::NoModifier, 9.0, 15.0 - 1.0 / 60},
    };
    for (const auto& c : steps) {
        studio->setCurrentTime(c.from);
        QTest::keyClick(deck.get(), c.key, c.modifiers);
        EXPECT_NEAR(studio->currentTime(), c.to, 1e-9) << c.key << " from " << c.from;
    }

    // L starts playback at 1× and doubles the rate with each press up to 8. J reverses to −1 and
    // then −2. K stops playback and leaves the rate at 1.
    const struct {
        Qt::Key key;
        bool playing;
        double rate;
    } shuttle[] = {
        {Qt::Key_L, true, 1}, {Qt::Key_L, true, 2},  {Qt::Key_L, true, 4},  {Qt::Key_L, true, 8},
        {Qt::Key_L, true, 8}, {Qt::Key_J, true, -1}, {Qt::Key_J, true, -2}, {Qt::Key_K, false, 1},
    };
    for (const auto& c : shuttle) {
        QTest::keyClick(deck.get(), c.key);
        EXPECT_EQ(studio->isPlaying(), c.playing) << c.key;
        EXPECT_EQ(studio->playbackRate(), c.rate) << c.key;
    }
    // Backward playback steps back over a cut and stops at the start of the kept part.
    studio->edit(edits::AddManualCut{ManualCut{Uuid::random(), 4.0, 5.0, true}});
    studio->setPlaybackRate(-8);
    studio->setCurrentTime(5.05);
    studio->playbackTick();
    EXPECT_LT(studio->currentTime(), 4.0);
    EXPECT_GT(studio->currentTime(), 3.9);
    // After toggling playback, one tick from 2.05 stops exactly at the trim start, 2.0, and leaves
    // playback off.
    studio->setCurrentTime(2.05);
    studio->togglePlayback();
    studio->playbackTick();
    EXPECT_DOUBLE_EQ(studio->currentTime(), 2.0);
    EXPECT_FALSE(studio->isPlaying());
}

}  // namespace
}  // namespace lumaquill
