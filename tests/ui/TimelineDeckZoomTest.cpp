#include <QImage>
#include <QWheelEvent>
#include <cmath>

#include "ui/TimelineDeck.h"
#include "ui/TimelineDeckGeometry.h"
#include "ui/TimelineDeckView.h"
#include "ui/TimelineZoomActions.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

using ZG = TimelineDeckGeometry;

// A view zoomed to `zoom` whose visible part starts at `start` (both clamped as the view does).
TimelineDeckView zoomedView(double zoom, double start, double scaleDuration) {
    TimelineDeckView view;
    view.zoomBy(zoom, start, 0, 800, scaleDuration);
    return view;
}

TEST(TimelineDeckZoomGeometry, ZoomOneMapsAsTheWholeTake) {
    // Zoom 1 is the plain scale: W * t / D one way, x / W (kept within the lane) times the duration
    // the other, with no visible-part bookkeeping that could shift either.
    struct Case {
        double width, duration, t, x;
    };
    for (const Case& c : {Case{800, 20, 5, 200}, Case{800, 20, 0, 0}, Case{1412, 19.1, 19.1, 1412},
                          Case{800, 0.05, 0.05, 400}, Case{320, 10, 7.3, 233.6}}) {
        const ZG g = ZG::make(c.width, c.duration, TimelineDeckView{});
        EXPECT_DOUBLE_EQ(g.position(c.t), g.laneWidth * c.t / g.scaleDuration) << c.t;
        EXPECT_DOUBLE_EQ(g.position(c.t), ZG::make(c.width, c.duration).position(c.t)) << c.t;
        EXPECT_DOUBLE_EQ(g.scrubTime(c.x), std::clamp(c.x / g.laneWidth, 0.0, 1.0) * c.duration) << c.x;
        EXPECT_TRUE(g.inView(c.t + 100));  // nothing is out of view at zoom 1
        EXPECT_TRUE(g.minorTicks().empty());
    }
    EXPECT_DOUBLE_EQ(ZG::make(800, 20).scrubTime(-40), 0);
    EXPECT_DOUBLE_EQ(ZG::make(800, 20).scrubTime(900), 20);
}

TEST(TimelineDeckZoomGeometry, ZoomedMappingRoundTripsAndClampsToTheTake) {
    struct Case {
        double zoom, start;            // asked for
        double shownZoom, shownStart;  // after clamping to the take (D = 20, at most zoom 40)
        double leftTime, rightTime;    // what x = 0 and x = W scrub to
    };
    for (const Case& c :
         {Case{4, 5, 4, 5, 5, 10}, Case{4, 18, 4, 15, 15, 20}, Case{4, -3, 4, 0, 0, 5},
          Case{100, 10, 40, 10, 10, 10.5}, Case{40, 19.9, 40, 19.5, 19.5, 20}, Case{0.5, 8, 1, 0, 0, 20}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " start " << c.start);
        const ZG g = ZG::make(800, 20, zoomedView(c.zoom, c.start, 20));
        EXPECT_DOUBLE_EQ(g.zoom, c.shownZoom);
        EXPECT_NEAR(g.viewStart, c.shownStart, 1e-9);
        EXPECT_NEAR(g.scrubTime(0), c.leftTime, 1e-9);
        EXPECT_NEAR(g.scrubTime(800), c.rightTime, 1e-9);
        // Past either edge of the lane a drag stays at that edge's time.
        EXPECT_NEAR(g.scrubTime(-500), c.leftTime, 1e-9);
        EXPECT_NEAR(g.scrubTime(5000), c.rightTime, 1e-9);
        for (double f : {0.0, 0.25, 0.5, 0.9, 1.0}) {
            const double t = c.leftTime + f * (c.rightTime - c.leftTime);
            EXPECT_NEAR(g.position(t), 800 * f, 1e-6) << t;
            EXPECT_NEAR(g.scrubTime(g.position(t)), t, 1e-9) << t;
        }
    }
    // Times outside the visible part lie off the lane (to be clipped), not at its edges.
    const ZG g = ZG::make(800, 20, zoomedView(4, 5, 20));
    EXPECT_NEAR(g.position(2), -480, 1e-9);
    EXPECT_NEAR(g.position(12), 1120, 1e-9);
    EXPECT_FALSE(g.inView(4.9));
    EXPECT_TRUE(g.overlapsView(3, 5.1));
    EXPECT_FALSE(g.overlapsView(10.1, 12));
    // Widths scale with the zoom: a 1 s band is 160 wide at 4x.
    EXPECT_NEAR(g.cutBandWidth(100, 1), 160, 1e-9);
    EXPECT_NEAR(g.zoomBlockWidth(100, 1), 160, 1e-9);
    // A take too short to zoom into stays whole.
    EXPECT_DOUBLE_EQ(ZG::make(800, 0.4, zoomedView(8, 0, 0.4)).zoom, 1);
}

TEST(TimelineDeckZoomGeometry, ZoomedTicksAreReadableAndNeverCollide) {
    struct Case {
        double zoom;
        double step;  // the expected label step at 800 wide over 20 s
    };
    for (const Case& c : {Case{1.2, 2}, Case{3, 1}, Case{8, 0.25}, Case{20, 0.1}, Case{40, 0.05}}) {
        const ZG g = ZG::make(800, 20, zoomedView(c.zoom, 3, 20));
        EXPECT_DOUBLE_EQ(g.tickStep().seconds, c.step) << c.zoom;
        std::vector<double> labelled;
        for (double t : g.labelTicks()) {
            if (g.tickVisible(t)) labelled.push_back(t);
        }
        ASSERT_FALSE(labelled.empty()) << c.zoom;
        QStringList texts;
        for (std::size_t i = 0; i < labelled.size(); ++i) {
            EXPECT_GE(labelled[i], g.viewStart - 1e-9);
            EXPECT_LE(labelled[i], g.visibleEnd() + 1e-9);
            if (i > 0) {
                EXPECT_GE(g.position(labelled[i]) - g.position(labelled[i - 1]), ZG::minimumTickSpacing);
            }
            texts << formatTickTime(labelled[i], c.step);
        }
        EXPECT_EQ(texts.removeDuplicates(), 0) << texts.join(' ').toStdString();
        // Minor marks fall between the labelled ticks, never on them.
        for (double t : g.minorTicks()) {
            const double k = t / c.step;
            EXPECT_GT(std::abs(k - std::round(k)), 1e-6) << t;
        }
    }
    struct Text {
        double t, step;
        const char* text;
    };
    for (const Text& c : {Text{3, 1, "0:03"}, Text{3.5, 0.5, "0:03.5"}, Text{3.25, 0.25, "0:03.25"},
                          Text{0.3 * 3, 0.1, "0:00.9"}, Text{61.05, 0.05, "1:01.05"},
                          Text{59.96, 0.1, "1:00.0"}, Text{125, 5, "2:05"}}) {
        EXPECT_EQ(formatTickTime(c.t, c.step), QString::fromUtf8(c.text)) << c.t;
    }
}

TEST(TimelineDeckZoomView, ZoomsAboutAnAnchorAndPagesToRevealATime) {
    TimelineDeckView view;
    // About t = 10 at x = 400 on an 800-wide lane over 20 s: 10 stays at 400.
    EXPECT_TRUE(view.zoomBy(4, 10, 400, 800, 20));
    EXPECT_DOUBLE_EQ(view.start(), 7.5);
    EXPECT_FALSE(view.zoomBy(1, 10, 400, 800, 20));
    // Near an end the anchor gives way to keeping the view within the take.
    view.zoomBy(1, 19.9, 400, 800, 20);
    EXPECT_DOUBLE_EQ(view.start(), 15);

    struct Case {
        double from, t, start;
        bool moved;
    };
    for (const Case& c : {Case{5, 7, 5, false}, Case{5, 10.01, 10.01, true}, Case{5, 4, 0, true},
                          Case{5, 19.9, 15, true}, Case{12, 11, 6, true}, Case{5, NAN, 5, false}}) {
        view.scrollTo(c.from, 20);
        EXPECT_EQ(view.reveal(c.t, 20), c.moved) << c.t;
        EXPECT_DOUBLE_EQ(view.start(), c.start) << c.t;
    }
    EXPECT_TRUE(view.fit());
    EXPECT_FALSE(view.reveal(19, 20));  // the whole take shows
    EXPECT_DOUBLE_EQ(view.start(), 0);
}

class TimelineDeckZoomWidget : public ::testing::Test {
protected:
    void SetUp() override {
        studio = test::makeStudio();
        studio->setAutoCutFillers(false);
        deck = std::make_unique<TimelineDeck>(*studio);
        deck->resize(800, static_cast<int>(ZG::contentHeight + ZG::scrollBarSpace));
        deck->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(deck.get()));
        deck->activateWindow();
        deck->setFocus();
    }

    ZG geometry() const { return deck->deckGeometry(); }

    void wheel(QPointF at, QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, deck->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(deck.get(), &event);
    }

    QImage snapshot() { return test::renderedOnBlack(*deck); }

    std::unique_ptr<StudioViewModel> studio;
    std::unique_ptr<TimelineDeck> deck;
};

// Ctrl+= (or Ctrl++) zooms in a step and Ctrl+- out, each keeping the playhead where it stands on
// the lane; Ctrl+0 fits the whole take. The actions are enabled as far as they can go.
TEST_F(TimelineDeckZoomWidget, ZoomKeysKeepThePlayheadInPlace) {
    const double duration = studio->duration();
    ASSERT_GT(duration, 5);
    studio->setCurrentTime(duration * 0.3);
    const double playheadX = geometry().position(studio->currentTime());
    TimelineZoomActions& actions = deck->zoomActions();
    EXPECT_FALSE(actions.zoomOutAction()->isEnabled());
    EXPECT_FALSE(actions.fitAction()->isEnabled());

    const struct {
        Qt::Key key;
        double zoom;
    } steps[] = {{Qt::Key_Equal, 1.5}, {Qt::Key_Plus, 2.25}, {Qt::Key_Equal, 3.375}, {Qt::Key_Minus, 2.25}};
    for (const auto& c : steps) {
        QTest::keyClick(deck.get(), c.key, Qt::ControlModifier);
        const ZG g = geometry();
        EXPECT_NEAR(g.zoom, c.zoom, 1e-9) << c.key;
        EXPECT_NEAR(g.visibleSpan(), g.scaleDuration / c.zoom, 1e-9) << c.key;
        EXPECT_NEAR(g.position(studio->currentTime()), playheadX, 1e-6) << c.key;
    }
    EXPECT_TRUE(actions.zoomOutAction()->isEnabled());
    QTest::keyClick(deck.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(geometry().zoom, 1);
    EXPECT_DOUBLE_EQ(geometry().viewStart, 0);
    EXPECT_FALSE(actions.fitAction()->isEnabled());

    // A playhead scrolled out of view comes to the lane's middle.
    QTest::keyClick(deck.get(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(deck.get(), Qt::Key_Equal, Qt::ControlModifier);
    wheel(QPointF(100, ZG::clipTop), QPoint(0, -120 * 100), Qt::NoModifier);
    ASSERT_FALSE(geometry().inView(studio->currentTime()));
    QTest::keyClick(deck.get(), Qt::Key_Equal, Qt::ControlModifier);
    ZG g = geometry();
    EXPECT_NEAR(g.zoom, 3.375, 1e-9);
    EXPECT_NEAR(g.position(studio->currentTime()), 400, 1e-6);

    // Zoom In stops at the deepest zoom (half a second across the lane).
    for (int i = 0; i < 40; ++i) actions.zoomInAction()->trigger();
    g = geometry();
    EXPECT_NEAR(g.visibleSpan(), TimelineDeckView::closestSpan, 1e-9);
    EXPECT_FALSE(actions.zoomInAction()->isEnabled());
    EXPECT_TRUE(g.inView(studio->currentTime()));
}

// Ctrl+wheel zooms about the time under the pointer; the plain, shifted or sideways wheel then
// scrolls the visible part, and at zoom 1 the wheel is left to others.
TEST_F(TimelineDeckZoomWidget, WheelZoomsAboutThePointerAndScrolls) {
    const QPointF at(600, ZG::clipTop + 10);
    const double pointerTime = geometry().scrubTime(at.x());
    wheel(at, QPoint(0, 240), Qt::ControlModifier);  // two notches in
    ZG g = geometry();
    EXPECT_NEAR(g.zoom, 2.25, 1e-9);
    EXPECT_NEAR(g.scrubTime(at.x()), pointerTime, 1e-9);
    wheel(at, QPoint(0, -120), Qt::ControlModifier);
    EXPECT_NEAR(geometry().zoom, 1.5, 1e-9);
    EXPECT_NEAR(geometry().scrubTime(at.x()), pointerTime, 1e-9);
    wheel(at, QPoint(0, 120), Qt::ControlModifier);

    g = geometry();
    const double start = g.viewStart;
    const double page = TimelineDeckView::wheelPage * g.visibleSpan();
    const struct {
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        double moved;
    } scrolls[] = {{QPoint(0, -120), Qt::NoModifier, page},
                   {QPoint(0, 120), Qt::ShiftModifier, -page},
                   {QPoint(-240, 0), Qt::NoModifier, 2 * page},
                   {QPoint(120, 0), Qt::NoModifier, -page}};
    double expected = start;
    for (const auto& c : scrolls) {
        wheel(at, c.angle, c.modifiers);
        expected += c.moved;
        EXPECT_NEAR(geometry().viewStart, expected, 1e-9) << c.angle.x() << "," << c.angle.y();
    }
    // Scrolling stops at the ends of the take.
    wheel(at, QPoint(0, 120 * 100), Qt::NoModifier);
    EXPECT_DOUBLE_EQ(geometry().viewStart, 0);
    wheel(at, QPoint(0, -120 * 100), Qt::NoModifier);
    EXPECT_NEAR(geometry().visibleEnd(), geometry().scaleDuration, 1e-9);

    deck->fitTimeline();
    QWheelEvent plain(at, deck->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(deck.get(), &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_DOUBLE_EQ(geometry().viewStart, 0);
}

// Zoomed in, a click scrubs to the time under it, a drag selects by the zoomed scale, and the
// playhead pages the view along when playback leaves the visible part.
TEST_F(TimelineDeckZoomWidget, ZoomedDeckScrubsSelectsAndFollowsThePlayhead) {
    const double duration = studio->duration();
    studio->setCurrentTime(duration / 2);
    deck->zoomTimeline(4);
    const ZG g = geometry();
    const double span = g.visibleSpan();
    ASSERT_GT(g.viewStart, 0);
    const int y = static_cast<int>(ZG::clipTop + 20);
    QTest::mouseClick(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, y));
    EXPECT_NEAR(studio->currentTime(), g.viewStart + 200 * span / 800, 1e-9);
    EXPECT_DOUBLE_EQ(geometry().viewStart, g.viewStart);  // a click never moves the view

    QTest::mousePress(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, y));
    QTest::mouseMove(deck.get(), QPoint(500, y));
    QTest::mouseRelease(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(500, y));
    ASSERT_TRUE(deck->selection().has_value());
    EXPECT_NEAR(deck->selection()->first, g.viewStart + 300 * span / 800, 1e-9);
    EXPECT_NEAR(deck->selection()->second, g.viewStart + 500 * span / 800, 1e-9);

    // Playback past the visible part starts the next page at the playhead.
    studio->setCurrentTime(g.visibleEnd() - 0.01);
    EXPECT_DOUBLE_EQ(geometry().viewStart, g.viewStart);
    studio->togglePlayback();
    for (int i = 0; i < 5; ++i) studio->playbackTick();
    studio->togglePlayback();
    const double now = studio->currentTime();
    ASSERT_GT(now, g.visibleEnd());
    EXPECT_TRUE(geometry().inView(now));
    EXPECT_LT(geometry().position(now), 80);

    // Opening another take fits it whole, and the range selected on this one is let go.
    ASSERT_TRUE(deck->selection().has_value());
    studio->setDuration(duration + 3);
    EXPECT_DOUBLE_EQ(geometry().zoom, 1);
    EXPECT_FALSE(deck->selection().has_value());
}

// Zoomed in, what lies outside the visible part is clipped off the lane, not pressed against its
// edges: a cut and the trimmed-off end beyond the right edge leave the lane as it was.
TEST_F(TimelineDeckZoomWidget, ItemsOutOfViewLeaveTheLaneAlone) {
    studio->setCurrentTime(1);
    deck->zoomTimeline(6);
    const ZG g = geometry();
    ASSERT_LT(g.visibleEnd(), 8);
    const QImage before = snapshot();
    studio->edit(edits::AddManualCut{ManualCut{Uuid::random(), 9.0, 10.0, true}});
    studio->edit(edits::TrimEndTo{12.0});
    deck->setSelection(std::pair{10.5, 11.0});
    const QImage after = snapshot();
    for (int x : {0, 2, 5, 790, 795, 799}) {
        for (int y : {static_cast<int>(ZG::clipTop + 5), static_cast<int>(ZG::clipTop + 30)}) {
            EXPECT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
        }
    }
    // The scroll bar's thumb shows the visible part: a sixth of the lane, brighter than its track.
    const auto [left, width] = g.scrollThumb();
    EXPECT_NEAR(width, 800.0 / 6, 1e-9);
    const int barY = static_cast<int>(ZG::scrollBarTop + ZG::scrollBarHeight / 2);
    EXPECT_GT(qGray(after.pixel(static_cast<int>(left + width / 2), barY)),
              qGray(after.pixel(static_cast<int>(left + width + 40), barY)) + 20);

    // Dragging the thumb scrolls: by its travel's share of the take.
    QTest::mousePress(deck.get(), Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(left + 10), barY));
    QTest::mouseMove(deck.get(), QPoint(static_cast<int>(left + 10 + 100), barY));
    QTest::mouseRelease(deck.get(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(static_cast<int>(left + 10 + 100), barY));
    EXPECT_NEAR(geometry().viewStart, g.viewStart + 100 / (800 - width) * (g.scaleDuration - g.visibleSpan()),
                1e-6);
    EXPECT_DOUBLE_EQ(studio->currentTime(), 1);  // the scroll bar never scrubs
}

}  // namespace
}  // namespace lumaquill
