// The target picker and the countdown shown before a recording, rendered offscreen: the picker
// lists the recorder's targets by name with a tile each and preselects the last choice; the
// countdown counts 3-2-1 over the area and ends once. Both are also written as PNG files beside
// the test program for a look (recording-picker.png, recording-countdown.png).

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "UiTestSupport.h"
#include "ui/RecordCountdown.h"
#include "ui/RecordTargetPicker.h"
#include "ui/RecordingPreferences.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;

// Builds one capture target. A display gets 1920×1080 and display ID 1; a window gets 800×600 and
// the optional window ID, so the flag alone picks between the two shapes.
CaptureTargetInfo target(std::string id, std::string title, std::string app, bool display,
                         std::optional<std::uint32_t> window = std::nullopt) {
    CaptureTargetInfo info;
    info.id = std::move(id);
    info.title = std::move(title);
    info.appName = std::move(app);
    info.isDisplay = display;
    info.width = display ? 1920 : 800;
    info.height = display ? 1080 : 600;
    info.windowID = window;
    if (display) info.displayID = 1;
    return info;
}

// The rows are expected in the given order. A window row joins title and app name with a dash,
// while the display row and "Terminal", whose title equals its app name, show the title alone.
TEST(RecordingControlsView, ThePickerListsTargetsByNameAndPreselectsTheLastChoice) {
    ensureApplication();
    const std::vector<CaptureTargetInfo> targets{
        target("display-1", "Display 1 (1920\u00D71080)", "Full Display", true),
        target("win-77", "Invoice.pdf", "Document Viewer", false, 77),
        target("win-78", "Terminal", "Terminal", false, 78),
    };
    // Each case pairs a remembered ID with the row expected as preselected. A remembered ID
    // missing from the list ("win-5") falls back to the first row, as if nothing were remembered.
    const struct {
        const char* name;
        std::optional<QString> last;
        std::string chosen;
    } cases[] = {
        {"nothing remembered: the first", std::nullopt, "display-1"},
        {"the window chosen last", QStringLiteral("win-77"), "win-77"},
        {"a remembered target that is gone: the first", QStringLiteral("win-5"), "display-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordTargetPicker picker(targets, c.last);
        auto* list = picker.findChild<QListWidget*>();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Display 1 (1920\u00D71080)"));
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Invoice.pdf — Document Viewer"));
        EXPECT_EQ(list->item(2)->text(), QStringLiteral("Terminal"));
        // Every row, display or window, must carry a non-null icon.
        for (int row = 0; row < list->count(); ++row) EXPECT_FALSE(list->item(row)->icon().isNull());
        ASSERT_TRUE(picker.chosen());
        EXPECT_EQ(picker.chosen()->id, c.chosen);
    }

    // With no targets nothing is chosen, and any button labelled "Record" must be disabled.
    RecordTargetPicker empty({}, std::nullopt);
    EXPECT_FALSE(empty.chosen());
    for (QPushButton* button : empty.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Record")) EXPECT_FALSE(button->isEnabled());

    // Shown and grabbed only to write the PNG for a look; the save result is the only check made.
    RecordTargetPicker shown(targets, QStringLiteral("win-77"));
    shown.resize(660, 420);
    shown.show();
    QTest::qWait(50);
    EXPECT_TRUE(shown.grab().save(QStringLiteral("recording-picker.png")));
}

TEST(RecordingControlsView, TheCountdownCountsThreeTwoOneOverTheAreaAndEndsOnce) {
    ensureApplication();
    RecordCountdown countdown;
    QSignalSpy finished(&countdown, &RecordCountdown::finished);
    QSignalSpy cancelled(&countdown, &RecordCountdown::cancelled);
    // Starting puts the countdown over exactly the given rectangle, visible and at 3.
    countdown.start(QRect(100, 80, 640, 400));
    EXPECT_TRUE(countdown.isVisible());
    EXPECT_EQ(countdown.geometry(), QRect(100, 80, 640, 400));
    EXPECT_EQ(countdown.remaining(), 3);
    // Rendered over a solid blue fill so the darkening can be measured. The corner must come out
    // darker than the fill, and the point 60 px above the centre of the 640×400 area must differ
    // from the corner where the badge is drawn.
    QImage frame(countdown.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(40, 90, 160));
    countdown.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(frame.save(QStringLiteral("recording-countdown.png")));
    // The area is darkened, and the badge with its number drawn at the centre.
    EXPECT_LT(qGray(frame.pixel(5, 5)), qGray(QColor(40, 90, 160).rgb()));
    EXPECT_NE(frame.pixel(320, 200 - 60), frame.pixel(5, 5));

    // The count must reach 2 within 2 s and finish within another 4 s, ending hidden at 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return countdown.remaining() == 2; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 4000));
    EXPECT_FALSE(countdown.isVisible());
    EXPECT_EQ(countdown.remaining(), 0);
    // A further 1.2 s wait shows that finished is emitted once, not on later ticks.
    QTest::qWait(1200);
    EXPECT_EQ(finished.count(), 1);

    // Cancelling right after starting emits cancelled and hides the widget; the wait afterwards
    // checks that finished stays at 1.
    countdown.start(QRect(0, 0, 320, 200));
    countdown.cancel();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(countdown.isVisible());
    QTest::qWait(1200);
    EXPECT_EQ(finished.count(), 1) << "a cancelled count never starts the recording";
}

TEST(RecordingControlsView, PreferencesRememberTheTargetAndTheCountdownSwitch) {
    ensureApplication();
    // The settings name carries the process ID, so each test process writes its own file.
    // QSettings with the same organisation and name gives the file to remove at the end.
    const QString file = QStringLiteral("RecordingTest-%1").arg(QCoreApplication::applicationPid());
    RecordingPreferences preferences(file);
    // Defaults: no remembered target, countdown on, stop shortcut Ctrl+Alt+R.
    EXPECT_FALSE(preferences.lastTarget());
    EXPECT_TRUE(preferences.countdown());
    EXPECT_EQ(preferences.stopShortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+R")));
    preferences.setLastTarget(QStringLiteral("win-77"));
    preferences.setCountdown(false);
    // A second instance on the same file must read back what the first one wrote, so the values
    // persist beyond the object.
    const RecordingPreferences again(file);
    EXPECT_EQ(again.lastTarget(), QStringLiteral("win-77"));
    EXPECT_FALSE(again.countdown());
    QFile::remove(QSettings(QStringLiteral("Lumaquill"), file).fileName());
}

}  // namespace
}  // namespace lumaquill
