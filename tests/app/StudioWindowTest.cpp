/*
 * Drives a shown StudioWindow over a fresh StudioViewModel with Qt key clicks and action triggers,
 * then checks its title, menus, shortcuts, Tab order and focus rings, and how it closes. Each
 * fixture test builds its own model and window in SetUp, so undo history, trims and flags never
 * carry from one test to the next. The window's menu actions are the studio's shared
 * StudioActions, so setting model flags such as exporting, recording or compare mode changes menu
 * texts and enablement with no window call. The closing test swaps in scripted project panels so
 * save prompts answer without a dialog. MovieArgument runs with no window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <algorithm>
#include <cstdlib>
#include <deque>

#include "app/LumaquillApp.h"
#include "app/StudioWindow.h"
#include "studio/DialogFolders.h"
#include "studio/ProjectPanels.h"
#include "studio/StudioViewModel.h"
#include "ui/CinemaStage.h"
#include "ui/InspectorCard.h"
#include "ui/KeyboardShortcuts.h"
#include "ui/StudioActions.h"
#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"
#include "ui/StudioWorkspaceView.h"
#include "ui/TimelineDeck.h"
#include "ui/TopToolbar.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

// Qt allows one QApplication per process, so the first test to run makes it and every later call
// returns at once. Without a display it picks the offscreen platform unless QT_QPA_PLATFORM is
// already set. argc and argv are static because QApplication keeps referring to them for its whole
// life, and the application is never deleted, so it lasts until the process exits.
void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumaquill_window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

class StudioWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        studio = std::make_unique<StudioViewModel>(std::nullopt, false, std::nullopt);
        window = std::make_unique<StudioWindow>(*studio);
        window->show();
        // Key clicks and focus checks need a real exposed window; an ASSERT here stops the test
        // before its body runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Activation puts QApplication::focusWidget inside this window, which the Tab and Space
        // tests read.
        window->activateWindow();
    }

    // Matches the top-level menu by title with mnemonic ampersands removed ("&File" becomes
    // "File"), and lists its items with each separator as "-". A title with no menu gives an empty
    // list, so the comparison fails rather than the test crashing.
    QStringList menuItems(const QString& menuTitle) const {
        for (QAction* top : window->menuBar()->actions()) {
            if (top->text().remove('&') != menuTitle) continue;
            QStringList items;
            for (QAction* action : top->menu()->actions()) {
                items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
            return items;
        }
        return {};
    }

    std::unique_ptr<StudioViewModel> studio;
    std::unique_ptr<StudioWindow> window;
};

TEST_F(StudioWindowTest, TitleAndSizes) {
    // "[*]" is Qt's placeholder for the unsaved mark, shown only while the window is modified.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Launch.pelliwick[*] — Lumaquill"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->size(), QSize(1440, 900));
    EXPECT_EQ(window->minimumSize(), QSize(1180, 740));
    EXPECT_EQ(window->workspace()->width(), 1440);
}

TEST_F(StudioWindowTest, MenusHoldTheirItemsWithTheirShortcuts) {
    // Whole lists, separators included, are compared, so an added, dropped or reordered item
    // fails.
    EXPECT_EQ(menuItems("File"), (QStringList{"New", "Open…", "Open Recent", "-", "Import Video…", "-",
                                              "Save", "Save As…", "-", "Quit"}));
    EXPECT_EQ(menuItems("Studio"),
              (QStringList{"Play", "Start Recording", "Pause Recording", "Countdown Before Recording", "-",
                           "Export MP4…", "Export 4K UHD MP4…", "Export As…", "Export All 9 Languages…",
                           "Export Visual SOP Guide…", "Export Captions…"}));
    EXPECT_EQ(menuItems("Help"),
              (QStringList{"Open Demo Project", "Contact Support / Send Feedback…", "Keyboard Shortcuts"}));
    EXPECT_EQ(menuItems("Edit"),
              (QStringList{"Undo", "Redo", "-", "Trim Start to Playhead", "Trim End to Playhead",
                           "Reset Trim", "-", "Split at Playhead", "Speed", "-", "Add Zoom at Playhead",
                           "Delete Zoom", "Zoom Depth", "-", "Reset Zooms to Automatic"}));
    EXPECT_EQ(menuItems("View"), (QStringList{"Zoom In Timeline", "Zoom Out Timeline", "Fit Timeline"}));

    // Each action's primary shortcut; an empty QKeySequence means the action has no key.
    const struct {
        QAction* action;
        QKeySequence shortcut;
    } shortcuts[] = {
        {window->newAction(), QKeySequence(QStringLiteral("Ctrl+N"))},
        {window->openAction(), QKeySequence(QStringLiteral("Ctrl+Shift+O"))},
        {window->importAction(), QKeySequence(QStringLiteral("Ctrl+O"))},
        {window->saveAction(), QKeySequence(QStringLiteral("Ctrl+S"))},
        {window->saveAsAction(), QKeySequence(QStringLiteral("Ctrl+Shift+S"))},
        {window->playAction(), QKeySequence(QStringLiteral("Space"))},
        {window->recordAction(), QKeySequence(QStringLiteral("Ctrl+R"))},
        {window->exportAction(), QKeySequence(QStringLiteral("Ctrl+E"))},
        {window->export4KAction(), QKeySequence(QStringLiteral("Ctrl+Shift+E"))},
        {window->exportLanguagesAction(), QKeySequence()},
        {window->exportGuideAction(), QKeySequence()},
        {window->undoAction(), QKeySequence(QStringLiteral("Ctrl+Z"))},
        {window->redoAction(), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))},
        {window->trimStartAction(), QKeySequence(QStringLiteral("Ctrl+["))},
        {window->trimEndAction(), QKeySequence(QStringLiteral("Ctrl+]"))},
        {window->splitAction(), QKeySequence(QStringLiteral("Ctrl+B"))},
        {window->exportCaptionsAction(), QKeySequence()},
    };
    // The action's text is streamed on failure so the failing row can be told apart.
    for (const auto& s : shortcuts)
        EXPECT_EQ(s.action->shortcut(), s.shortcut) << s.action->text().toStdString();

    // The menu bar holds the studio's shared actions, the ones the toolbar triggers; while an
    // export runs, the exports are disabled with the reason.
    EXPECT_EQ(window->exportAction(), StudioActions::of(*studio).action(StudioAction::exportMP4));
    EXPECT_EQ(window->recordAction(), StudioActions::of(*studio).action(StudioAction::toggleRecording));
    studio->setIsExporting(true);
    for (QAction* action :
         {window->exportAction(), window->export4KAction(), window->exportLanguagesAction()}) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        EXPECT_EQ(action->toolTip(), QStringLiteral("An export is running"));
    }
    // Clearing the flag enables the exports again, so the disabling lasts only while an export
    // runs.
    studio->setIsExporting(false);
    EXPECT_TRUE(window->exportAction()->isEnabled());
}

// The Edit menu's items name the step they undo or redo, its keys reach them from anywhere in the
// window, and the title's unsaved mark follows the stack.
TEST_F(StudioWindowTest, EditMenuUndoesAndRedoesByKey) {
    // Redo answers both keys; shortcut() returns only the first, Ctrl+Shift+Z, which is why the
    // table above checks just that one.
    EXPECT_EQ(window->redoAction()->shortcuts(),
              (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                   QKeySequence(QStringLiteral("Ctrl+Y"))}));
    // A fresh model has an empty undo stack, so Undo starts disabled.
    EXPECT_FALSE(window->undoAction()->isEnabled());
    studio->setCurrentTime(4.0);
    // With the playhead at 4.0, Ctrl+[ trims the start to 4.0 and pushes a step named after the
    // edit.
    QTest::keyClick(window.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(studio->trim().startTime, 4.0);
    EXPECT_EQ(window->undoAction()->text(), QStringLiteral("Undo Trim Start"));
    EXPECT_TRUE(window->isWindowModified());

    // Undoing the only step returns the stack to where it started, so the trim is gone and the
    // unsaved mark clears.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(studio->trim().trimsNothing());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->redoAction()->text(), QStringLiteral("Redo Trim Start"));
    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(studio->trim().startTime, 4.0);
    // Undo, then redo by Ctrl+Shift+Z: both redo keys reach the same action.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(studio->trim().startTime, 4.0);

    studio->setCurrentTime(9.0);
    // Triggering the action directly does the same as its key, here trimming the end to 9.0.
    window->trimEndAction()->trigger();
    EXPECT_EQ(studio->trim().endTime, 9.0);

    studio->setCurrentTime(6.0);
    // Ctrl+B at 6.0 adds exactly one split at the playhead.
    QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(studio->splits(), std::vector<double>{6.0});
    EXPECT_EQ(window->undoAction()->text(), QStringLiteral("Undo Split at Playhead"));

    window->shortcutsAction()->trigger();
    // The shortcuts dialog is made as a child of the window, which is how findChild reaches it.
    auto* dialog = window->findChild<KeyboardShortcutsDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Keyboard Shortcuts"));
    dialog->close();
}

// The View menu's keys zoom the deck from anywhere in the window.
TEST_F(StudioWindowTest, ViewMenuZoomsTheTimelineByKey) {
    const TimelineDeck* deck = window->workspace()->timelineDeck();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The rows run in order and build on each other. Zooming in multiplies by 1.5 (1 to 1.5,
        // 2.25, then 3.375), with Ctrl+=, Ctrl+Plus and keypad Ctrl+Plus all reaching it. Ctrl+-
        // divides 3.375 back to 2.25, and Ctrl+0 fits back to 1.
        double zoom;
    } keys[] = {{Qt::Key_Equal, Qt::ControlModifier, 1.5},
                {Qt::Key_Plus, Qt::ControlModifier, 2.25},
                {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 3.375},
                {Qt::Key_Minus, Qt::ControlModifier, 2.25},
                {Qt::Key_0, Qt::ControlModifier, 1}};
    for (const auto& c : keys) {
        QTest::keyClick(window.get(), c.key, c.modifiers);
        EXPECT_NEAR(deck->view().zoom(), c.zoom, 1e-9) << c.key;
    }
}

// Counts focus-ring pixels in a grabbed picture; the assertions below compare these counts between
// the focused and unfocused grabs.
int ringPixels(const QImage& picture) { return test::focusRingPixels(picture); }

// The window opens with the keyboard on the timeline. Tab goes once round every control on show,
// in reading order: the toolbar, the stage, the inspector, the timeline; each one draws the focus
// ring while it has the focus and not after.
TEST_F(StudioWindowTest, TabGoesRoundEveryControlInOrderEachWithItsRing) {
    StudioWorkspaceView* view = window->workspace();
    TimelineDeck* deck = view->timelineDeck();
    // The deck takes the keyboard once the window shows, so the walk below starts and ends there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return deck->hasFocus(); }));

    // Every control Tab should reach: visible, enabled, accepting Tab focus, and inside this
    // window rather than a separate top-level one.
    QList<QWidget*> reachable;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->window() == window.get())
            reachable << widget;
    }
    std::vector<QWidget*> visited;
    std::vector<QImage> focused;
    // Tabs from the current focus until it comes back to the deck. The cap of 400 turns a cycle
    // that never returns into a failed ASSERT instead of a hang. Each stop grabs the control while
    // it is focused.
    for (int i = 0; i < 400; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == deck) break;
        visited.push_back(now);
        focused.push_back(now->grab().toImage());
    }
    ASSERT_EQ(QApplication::focusWidget(), deck);
    // The deck is never pushed into visited, hence the +1. Together with the count check below,
    // every reachable control is visited exactly once.
    EXPECT_EQ(static_cast<qsizetype>(visited.size()) + 1, reachable.size());
    for (QWidget* widget : reachable) {
        EXPECT_TRUE(widget == deck || std::count(visited.begin(), visited.end(), widget) == 1)
            << widget->metaObject()->className() << " " << widget->accessibleName().toStdString();
    }

    // Regions in turn; inside one, rows top to bottom and each row left to right.
    const auto region = [&](QWidget* widget) {
        // Region index in reading order: 0 toolbar, 1 stage, 2 inspector, 3 deck; -1 for a widget
        // outside all four, which would then fail the ordering check.
        const std::vector<QWidget*> regions = {view->toolbar(), view->stage(), view->inspector(), deck};
        for (std::size_t r = 0; r < regions.size(); ++r) {
            if (regions[r]->isAncestorOf(widget)) return static_cast<int>(r);
        }
        return -1;
    };
    // From the deck Tab goes first through the deck's own buttons, then round from the toolbar.
    const auto toolbarStart =
        std::find_if(visited.begin(), visited.end(), [&](QWidget* w) { return region(w) == 0; });
    ASSERT_NE(toolbarStart, visited.end());
    // Both vectors turn by the same amount, so each image stays paired with its widget. For
    // example, if the deck's own buttons fill visited[0..2] and the toolbar starts at index 3, the
    // shift is 3 and both begin at the toolbar.
    const auto shift = toolbarStart - visited.begin();
    std::rotate(visited.begin(), toolbarStart, visited.end());
    std::rotate(focused.begin(), focused.begin() + shift, focused.end());
    for (std::size_t i = 1; i < visited.size(); ++i) {
        QWidget* a = visited[i - 1];
        QWidget* b = visited[i];
        SCOPED_TRACE(a->accessibleName().toStdString() + " then " + b->accessibleName().toStdString());
        // Regions must never go backwards; inside one region the row rule below applies.
        ASSERT_LE(region(a), region(b));
        if (region(a) != region(b)) continue;
        const QRect ra(a->mapTo(window.get(), QPoint()), a->size());
        const QRect rb(b->mapTo(window.get(), QPoint()), b->size());
        // Two controls whose vertical centres lie within 8 px share a row, and the next must then
        // start further right; otherwise it must sit lower.
        const bool sameRow = std::abs(ra.center().y() - rb.center().y()) <= 8;
        EXPECT_TRUE(sameRow ? rb.left() > ra.left() : rb.center().y() > ra.center().y());
    }
    EXPECT_EQ(region(visited.front()), 0);
    EXPECT_EQ(region(visited.back()), 3);

    // Focus is back on the deck now, so each grab here shows the control unfocused. Its focused
    // picture must differ, carry at least 40 ring pixels, and have no fewer ring pixels than the
    // unfocused one.
    for (std::size_t i = 0; i < visited.size(); ++i) {
        SCOPED_TRACE(visited[i]->accessibleName().toStdString());
        const QImage unfocused = visited[i]->grab().toImage();
        // (The current backdrop's swatch already wears an indigoLight outline where the ring goes.)
        EXPECT_NE(focused[i], unfocused);
        EXPECT_GE(ringPixels(focused[i]), 40);
        EXPECT_GE(ringPixels(focused[i]), ringPixels(unfocused));
    }
}

// Space presses a focused control rather than playing; on the timeline it plays again.
TEST_F(StudioWindowTest, SpaceOnAFocusedControlPressesIt) {
    // The toolbar's split segment; pressing Space on it must choose that mode and not reach the
    // window's Space-to-play shortcut.
    StudioButton* split = window->workspace()->toolbar()->compareSegment(PreviewCompareMode::split);
    split->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return split->hasFocus(); }));
    QTest::keyClick(split, Qt::Key_Space);
    EXPECT_EQ(studio->compareMode(), PreviewCompareMode::split);
    EXPECT_FALSE(studio->isPlaying());
    // Tab moves to the next segment, and Return presses it, choosing the original picture without
    // starting playback.
    QTest::keyClick(split, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(studio->compareMode(), PreviewCompareMode::original);
    EXPECT_FALSE(studio->isPlaying());

    window->workspace()->timelineDeck()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->workspace()->timelineDeck(), Qt::Key_Space);
    EXPECT_TRUE(studio->isPlaying());
    // The second Space stops playback again, so the test ends paused.
    QTest::keyClick(window->workspace()->timelineDeck(), Qt::Key_Space);
}

TEST_F(StudioWindowTest, TitlesFollowPlaybackAndRecording) {
    // Space toggles playback from the window, and the play action's text names what the next press
    // will do.
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(studio->isPlaying());
    EXPECT_EQ(window->playAction()->text(), QStringLiteral("Pause"));
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_FALSE(studio->isPlaying());
    EXPECT_EQ(window->playAction()->text(), QStringLiteral("Play"));

    studio->setIsRecording(true);
    EXPECT_EQ(window->recordAction()->text(), QStringLiteral("Stop Recording"));
    studio->setIsRecording(false);
    EXPECT_EQ(window->recordAction()->text(), QStringLiteral("Start Recording"));

    // The video exports name the picture of a compare mode.
    studio->setCompareMode(PreviewCompareMode::split);
    // The video export texts name the compare mode's picture; the quilled mode keeps the plain
    // names.
    EXPECT_EQ(window->exportAction()->text(), QStringLiteral("Export A/B Split MP4…"));
    EXPECT_EQ(window->export4KAction()->text(), QStringLiteral("Export A/B Split 4K UHD MP4…"));
    studio->setCompareMode(PreviewCompareMode::original);
    EXPECT_EQ(window->exportAction()->text(), QStringLiteral("Export Original MP4…"));
    studio->setCompareMode(PreviewCompareMode::quilled);
    EXPECT_EQ(window->exportAction()->text(), QStringLiteral("Export MP4…"));
}

TEST_F(StudioWindowTest, CtrlOOpensTheImportPanelForMovies) {
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    QFileDialog* panel = nullptr;
    // Polls until the panel, found by its object name, exists, because it may not be there the
    // moment the key returns.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (panel = window->findChild<QFileDialog*>("importVideoPanel")) != nullptr; }));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Import Video"));
    // Only one existing file can be picked, and the first name filter accepts uppercase .MOV.
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(panel->nameFilters().first().contains(QStringLiteral("*.MOV")));
    // Choosing a file imports it.
    // It opens where movies were last imported from, else in the Videos folder, never here.
    EXPECT_EQ(panel->directory().absolutePath(),
              QDir(DialogFolders::startFolder(DialogFolders::Kind::movieToImport)).absolutePath());
    // Choosing a file imports it: this one is no movie, and the import says so.
    emit panel->fileSelected(QStringLiteral("/tmp/Pitch Deck.mp4"));
    // The selection has already been emitted, so rejecting only closes the panel; the import still
    // runs.
    panel->reject();
    // The import reports through the status label within 10 s. The failed file leaves the project
    // title as it was.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return studio->statusLabel().startsWith(
                QStringLiteral("Pitch Deck.mp4 is not a movie this program can play: "));
        },
        10000));
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("Launch.pelliwick"));
}

// Answers the project questions as the test says.
class ScriptedProjectPanels : public ProjectPanels {
public:
    // Answers to askToSaveChanges, taken from the front one per question; asked counts every
    // question.
    std::deque<UnsavedChanges>* changes = nullptr;
    std::optional<std::filesystem::path> location;
    int asked = 0;
    std::optional<std::filesystem::path> chooseProjectToOpen() override { return std::nullopt; }
    // Every save-location question gets the same path, with no dialog.
    std::optional<std::filesystem::path> chooseProjectLocation(const QString&) override { return location; }
    UnsavedChanges askToSaveChanges(const QString&) override {
        ++asked;
        const UnsavedChanges answer = changes->front();
        changes->pop_front();
        return answer;
    }
    // Restore prompts are always declined.
    bool askToRestore(const QString&) override { return false; }
};

TEST_F(StudioWindowTest, ClosingWithUnsavedChangesAsksFirst) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::deque<ProjectPanels::UnsavedChanges> answers = {ProjectPanels::UnsavedChanges::cancel,
                                                         ProjectPanels::UnsavedChanges::save};
    auto panels = std::make_unique<ScriptedProjectPanels>();
    ScriptedProjectPanels* asked = panels.get();
    panels->changes = &answers;
    // The project goes to folder/Closing; the save adds .pelliwick, holding project.json, as
    // checked below.
    panels->location = std::filesystem::path(folder.path().toStdString()) / "Closing";
    studio->setProjectPanels(std::move(panels));

    // Closing an unchanged project asks nothing (a second window shows it).
    StudioWindow other(*studio);
    other.show();
    EXPECT_TRUE(other.close());
    EXPECT_EQ(asked->asked, 0);

    // Flipping captions is an edit, so the window is marked modified and closing must ask.
    studio->setShowCaptions(!studio->showCaptions());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_FALSE(window->close());  // Cancel
    EXPECT_TRUE(window->isVisible());
    // With Save, close() first refuses, then the save runs and the window hides once it is done;
    // the wait allows up to 60 s and prints the status label on failure.
    EXPECT_FALSE(window->close());  // Save: the window closes once the project is saved
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 60000))
        << studio->statusLabel().toStdString();
    EXPECT_EQ(asked->asked, 2);
    EXPECT_TRUE(QFile::exists(folder.filePath("Closing.pelliwick/project.json")));
    // After the save the title takes the new project name, and the unsaved mark clears.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Closing.pelliwick[*] — Lumaquill"));
    EXPECT_FALSE(window->isWindowModified());

    // Don't Save closes at once.
    window->show();
    // Another edit, answered with Don't Save this time, so close() returns true at once and the
    // question count rises to 3.
    studio->setExport4K(!studio->export4K());
    answers = {ProjectPanels::UnsavedChanges::discard};
    EXPECT_TRUE(window->close());
    EXPECT_EQ(asked->asked, 3);
}

TEST(MovieArgument, FirstMovieThatIsNotAFlag) {
    // movieArgument skips the program name and takes the first argument that is no flag and has a
    // movie extension. A relative name is joined to the given base "/home/me", and uppercase .MOV
    // counts. notes.txt is passed over for b.mp4; a flag or a picture alone gives nothing.
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::filesystem::path> movie;
    } cases[] = {
        {{"lumaquill"}, std::nullopt},
        {{"lumaquill", "clip.MOV"}, std::filesystem::path("/home/me/clip.MOV")},
        {{"lumaquill", "/films/a.m4v", "b.mp4"}, std::filesystem::path("/films/a.m4v")},
        {{"lumaquill", "notes.txt", "b.mp4"}, std::filesystem::path("/home/me/b.mp4")},
        {{"lumaquill", "--x.mov"}, std::nullopt},
        {{"lumaquill", "poster.png"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(movieArgument(c.arguments, "/home/me"), c.movie) << c.arguments.back();
    }
}

TEST_F(StudioWindowTest, HelpOpensTheSupportSheet) {
    // The sheet fetches its thread when it opens (nothing listens at this address) and stores its
    // thread id in preferences kept in a folder of the test's own.
    QTemporaryDir preferences;
    // QSettings user preferences go to a temporary folder, so the sheet's stored thread id never
    // touches real preferences.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences.path());
    qputenv("LUMAQUILL_SUPPORT_URL", "http://127.0.0.1:9/");
    QAction* support = window->supportAction();
    ASSERT_TRUE(support->isEnabled());
    support->trigger();
    EXPECT_TRUE(studio->showSupportSheet());
    // Closes the sheet and removes the variable so later tests see neither.
    studio->setShowSupportSheet(false);
    qunsetenv("LUMAQUILL_SUPPORT_URL");
}

}  // namespace
}  // namespace lumaquill
