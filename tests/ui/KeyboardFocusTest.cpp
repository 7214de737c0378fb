/*
 * Drives a full StudioWorkspaceView from the keyboard and checks: where focus starts and where Tab
 * leads; which keys press a focused control ahead of a window shortcut; how key bursts on a slider
 * become undo steps; that mouse clicks leave focus on the timeline; and that a focused control
 * draws its ring. SetUp shows the view and waits until it is the active window, because focus and
 * key delivery depend on that. Helpers reach the three inspector pages through the inspector, and
 * they focus a control with the tab reason after showing its page. Ring checks count ring-coloured
 * pixels in a grab of the widget.
 */
#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QUndoStack>
#include <cstdlib>
#include <functional>

#include "ui/AudioInspector.h"
#include "ui/BackdropSwatch.h"
#include "ui/BackgroundInspector.h"
#include "ui/DubsInspector.h"
#include "ui/IndigoToggleRow.h"
#include "ui/InspectorCard.h"
#include "ui/LanguageTile.h"
#include "ui/StudioButton.h"
#include "ui/StudioSlider.h"
#include "ui/StudioTheme.h"
#include "ui/StudioWorkspaceView.h"
#include "ui/TimelineDeck.h"
#include "ui/TopToolbar.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

// Pixels of the focus ring's colour in a picture of `widget`.
int ringPixels(QWidget* widget) { return test::focusRingPixels(widget->grab().toImage()); }

class KeyboardFocus : public ::testing::Test {
protected:
    void SetUp() override {
        studio = test::makeStudio();
        view = std::make_unique<StudioWorkspaceView>(*studio);
        view->resize(1440, 900);
        view->show();
        // Grabs and focus checks need a painted, exposed window; if it never appears, the test
        // stops here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == view.get(); }));
    }

    BackgroundInspector* backgroundPage() const {
        // Each page is cast to the class that its tab holds, and the tests rely on that pairing.
        return static_cast<BackgroundInspector*>(view->inspector()->page(InspectorTab::background));
    }
    DubsInspector* dubsPage() const {
        return static_cast<DubsInspector*>(view->inspector()->page(InspectorTab::dubs));
    }
    AudioInspector* audioPage() const {
        return static_cast<AudioInspector*>(view->inspector()->page(InspectorTab::audio));
    }

    // A swatch on show that is not the current backdrop.
    BackdropSwatch* otherSwatch() const {
        // Returns the first visible swatch that is not the backdrop, so pressing it is sure to
        // change the setting. Returns null if every visible swatch is current.
        for (BackdropStyle style : allBackdropStyles) {
            BackdropSwatch* swatch = backgroundPage()->swatch(style);
            if (swatch->isVisibleTo(view.get()) && !swatch->isCurrent()) return swatch;
        }
        return nullptr;
    }

    // Gives `control` the keyboard focus as Tab would, after showing its inspector page.
    void focusFromKeyboard(QWidget* control, InspectorTab tab) {
        // The page must show first: a hidden control cannot take focus, and the wait below would
        // time out.
        studio->setInspectorTab(tab);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return control->hasFocus(); }));
    }

    std::unique_ptr<StudioViewModel> studio;
    std::unique_ptr<StudioWorkspaceView> view;
};

TEST_F(KeyboardFocus, TheWorkspaceOpensWithTheKeyboardOnTheTimeline) {
    // Right after showing, the timeline deck holds focus without any click or Tab.
    EXPECT_TRUE(view->timelineDeck()->hasFocus());
    // Tab goes round from the deck's own buttons to the toolbar's first control.
    QWidget* last = view->timelineDeck()->moreLanguagesChip();
    // The deck's more-languages chip is the last stop, so Tab from it must wrap round to the
    // toolbar's quilled compare segment.
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(last, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->toolbar()->compareSegment(PreviewCompareMode::quilled));
}

// Space, Enter and Return press a focused control of each kind, ahead of a window shortcut on the
// same key (the studio window plays on Space).
TEST_F(KeyboardFocus, PressKeysPressTheFocusedControl) {
    // Mirrors the studio's Space play shortcut at window scope. Its trigger count shows whether
    // Space reached the window instead of the focused control.
    QAction play;
    play.setShortcut(QKeySequence(Qt::Key_Space));
    play.setShortcutContext(Qt::WindowShortcut);
    view->addAction(&play);
    QSignalSpy played(&play, &QAction::triggered);
    BackdropSwatch* swatch = otherSwatch();
    ASSERT_NE(swatch, nullptr);
    // The starting switch states are saved so each case can check that its value flipped, rather
    // than compare with a fixed result.
    const bool autoZoom = studio->zoomSettings().enabled;
    const bool captions = studio->showCaptions();

    struct Case {
        const char* name;
        Qt::Key key;
        std::function<QWidget*()> control;
        InspectorTab tab;
        std::function<bool()> pressed;
    };
    // Each case gives a name, a key, the control, the inspector tab that shows it, and a check
    // that the press took effect.
    const std::vector<Case> cases = {
        {"compare segment, Space", Qt::Key_Space,
         [&] { return view->toolbar()->compareSegment(PreviewCompareMode::original); },
         InspectorTab::background, [&] { return studio->compareMode() == PreviewCompareMode::original; }},
        {"compare segment, Return", Qt::Key_Return,
         [&] { return view->toolbar()->compareSegment(PreviewCompareMode::split); }, InspectorTab::background,
         [&] { return studio->compareMode() == PreviewCompareMode::split; }},
        {"inspector tab, Enter", Qt::Key_Enter, [&] { return view->inspector()->tab(InspectorTab::audio); },
         InspectorTab::background, [&] { return studio->inspectorTab() == InspectorTab::audio; }},
        {"backdrop swatch, Space", Qt::Key_Space, [&] { return swatch; }, InspectorTab::background,
         [&] { return studio->zoomSettings().backdrop == swatch->style(); }},
        {"switch row, Space", Qt::Key_Space, [&] { return backgroundPage()->autoZoomRow(); },
         InspectorTab::background, [&] { return studio->zoomSettings().enabled != autoZoom; }},
        {"switch row, Return", Qt::Key_Return, [&] { return audioPage()->captionsRow(); },
         InspectorTab::audio, [&] { return studio->showCaptions() != captions; }},
        {"language tile, Space", Qt::Key_Space, [&] { return dubsPage()->languageTiles().at(2); },
         InspectorTab::dubs,
         [&] {
             return studio->activeLanguageID().toStdString() ==
                    dubsPage()->languageTiles().at(2)->language().id;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The effect must not hold beforehand, so a pass can only come from the key.
        ASSERT_FALSE(c.pressed());
        QWidget* control = c.control();
        focusFromKeyboard(control, c.tab);
        QTest::keyClick(control, c.key);
        EXPECT_TRUE(c.pressed());
        // After the press the control keeps focus, unless the press left it hidden.
        EXPECT_TRUE(control->hasFocus() || !control->isVisible());
    }
    // None of the presses, including the Space ones, reached the window shortcut.
    EXPECT_EQ(played.count(), 0);
    // With the keyboard on the timeline, Space is the window's again.
    view->timelineDeck()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->timelineDeck(), Qt::Key_Space);
    EXPECT_EQ(played.count(), 1);
}

// Arrow and page keys move a focused slider; a key press, with its auto-repeats, is one undo step.
TEST_F(KeyboardFocus, KeysMoveAFocusedSliderOneUndoStepPerBurst) {
    StudioSlider* slider = backgroundPage()->zoomSlider();
    focusFromKeyboard(slider, InspectorTab::background);
    QUndoStack& undo = studio->undoStack();
    const int steps = undo.count();
    const double start = studio->zoomSettings().maxZoom;
    // singleStep is read as hundredths of the zoom value, the same scale used for pageStep below.
    const double keyStep = slider->singleStep() * 0.01;

    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_NEAR(studio->zoomSettings().maxZoom, start + keyStep, 1e-9);
    // One key click makes exactly one undo step.
    EXPECT_EQ(undo.count(), steps + 1);

    // Held down: one press, three repeats, one release.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(slider, &press);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(slider, &repeat);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(slider, &release);
    EXPECT_NEAR(studio->zoomSettings().maxZoom, start - 3 * keyStep, 1e-9);
    EXPECT_EQ(undo.count(), steps + 2);

    // End and then PageDown are two separate bursts, giving steps + 4 in all. PageDown from the
    // maximum moves down by pageStep hundredths.
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_NEAR(studio->zoomSettings().maxZoom, slider->maximumValue(), 1e-9);
    QTest::keyClick(slider, Qt::Key_PageDown);
    EXPECT_NEAR(studio->zoomSettings().maxZoom, slider->maximumValue() - slider->pageStep() * 0.01, 1e-9);
    EXPECT_EQ(undo.count(), steps + 4);

    // Undo goes back one burst at a time: two undos remove PageDown and End, the third removes the
    // held-Left burst and the fourth the first Right.
    undo.undo();
    undo.undo();
    EXPECT_NEAR(studio->zoomSettings().maxZoom, start - 3 * keyStep, 1e-9);
    undo.undo();
    EXPECT_NEAR(studio->zoomSettings().maxZoom, start + keyStep, 1e-9);
    undo.undo();
    EXPECT_NEAR(studio->zoomSettings().maxZoom, start, 1e-9);
}

// A click presses a control but leaves the keyboard where it was: on the timeline.
TEST_F(KeyboardFocus, AClickLeavesTheFocusOnTheTimeline) {
    TimelineDeck* deck = view->timelineDeck();
    // The mouse reason gives the deck focus as a click on it would.
    deck->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(deck->hasFocus());
    // One control of each kind from the toolbar, the inspector and the deck. Each must take the
    // click without taking focus.
    const std::vector<QWidget*> clicked = {view->toolbar()->compareSegment(PreviewCompareMode::split),
                                           view->inspector()->tab(InspectorTab::background),
                                           otherSwatch(),
                                           backgroundPage()->autoZoomRow(),
                                           backgroundPage()->paddingSlider(),
                                           deck->playButton(),
                                           deck->languageChip(1)};
    for (QWidget* control : clicked) {
        SCOPED_TRACE(control->accessibleName().toStdString());
        ASSERT_TRUE(control->isVisible());
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
        // The deck keeps focus after every click, and the clicked control never gains it.
        EXPECT_TRUE(deck->hasFocus());
        EXPECT_FALSE(control->hasFocus());
    }
    // Focus staying put does not mean the clicks were ignored: the split segment did switch the
    // mode.
    EXPECT_EQ(studio->compareMode(), PreviewCompareMode::split);  // the clicks did press
}

// Each kind of control draws the ring while it has the keyboard focus, and not otherwise; the
// slider's ring goes round its thumb, wherever the thumb is.
TEST_F(KeyboardFocus, AFocusedControlDrawsTheRing) {
    struct Case {
        const char* name;
        std::function<QWidget*()> control;
        InspectorTab tab;
    };
    const std::vector<Case> cases = {
        {"toolbar button", [&] { return view->toolbar()->presetsButton(); }, InspectorTab::background},
        {"export button", [&] { return view->toolbar()->exportButton(); }, InspectorTab::background},
        {"inspector tab", [&] { return view->inspector()->tab(InspectorTab::dubs); },
         InspectorTab::background},
        {"swatch", [&] { return otherSwatch(); }, InspectorTab::background},
        {"switch row", [&] { return backgroundPage()->autoZoomRow(); }, InspectorTab::background},
        {"slider", [&] { return backgroundPage()->paddingSlider(); }, InspectorTab::background},
        {"language tile", [&] { return dubsPage()->languageTiles().front(); }, InspectorTab::dubs},
        {"deck chip", [&] { return view->timelineDeck()->languageChip(2); }, InspectorTab::background},
    };
    // For each control, the test sets the inspector tab and parks focus on the deck to take a
    // baseline grab with no ring. Keyboard focus must then add at least 40 ring pixels and change
    // the picture.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* control = c.control();
        studio->setInspectorTab(c.tab);
        view->timelineDeck()->setFocus(Qt::TabFocusReason);
        const QImage unfocused = control->grab().toImage();
        // Baseline ring pixels are subtracted, since a control's normal look can already contain
        // some pixels of the ring's colour.
        const int before = ringPixels(control);
        focusFromKeyboard(control, c.tab);
        EXPECT_GE(ringPixels(control) - before, 40);
        EXPECT_NE(control->grab().toImage(), unfocused);
    }
    // The slider's ring follows the thumb to both ends of the track, whole.
    StudioSlider* slider = backgroundPage()->paddingSlider();
    // The padding slider is checked at both ends of its track, where a ring round the thumb could
    // be cut off by the widget's edge.
    focusFromKeyboard(slider, InspectorTab::background);
    for (Qt::Key end : {Qt::Key_Home, Qt::Key_End}) {
        QTest::keyClick(slider, end);
        const QRect thumb = slider->thumbRect();
        // The thumb grown by 2 pixels on each side must still fit inside the slider, leaving room
        // for the ring.
        EXPECT_TRUE(slider->rect().contains(thumb.adjusted(-2, -2, 2, 2))) << thumb.x();
        const QImage picture = slider->grab().toImage();
        // The pixel tested is one past the thumb on the side of the track's end, where clipping
        // would show first.
        const QColor outside = picture.pixelColor(end == Qt::Key_Home ? thumb.left() - 1 : thumb.right() + 1,
                                                  thumb.center().y());
        // That pixel must match indigoLight within 12 in both blue and red.
        EXPECT_NEAR(outside.blue(), StudioTheme::indigoLight().blue(), 12);
        EXPECT_NEAR(outside.red(), StudioTheme::indigoLight().red(), 12);
    }
}

}  // namespace
}  // namespace lumaquill
