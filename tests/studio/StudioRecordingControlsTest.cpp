// The record command's controls with the real X11 recorder, under services of this program's own
// (Xvfb, D-Bus with the accessibility bus, PulseAudio) whose accessibility switch starts off, as on
// most desktops: the recording switches it on, so a toolkit that follows it names the clicked
// button, and restores it; a pause leaves its span out of the movie and the events.

#include "engine/capture/CaptureSupport.h"
#include "engine/capture/ScreenRecorder.h"
#include "engine/capture/atspi/AccessibilityBus.h"
#include "studio/MainThread.h"
#include "studio/StudioCommandFixture.h"
#include "studio/StudioRecordingSession.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
namespace fs = std::filesystem;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CaptureEnvironment);

class StudioRecordingControlsTest : public StudioCommandTest {
protected:
    void SetUp() override {
        REQUIRE_CAPTURE_SERVICES();
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        ensureGuiApplication();
        qputenv("QT_QPA_PLATFORM", platform);
        StudioCommandTest::SetUp();
        ASSERT_TRUE(atspi::setAccessibilityEnabled(false));
        recorder =
            ScreenRecorder::makeForX11([](std::function<void()> task) { runOnMainThread(std::move(task)); });
        studio->setRecorder(recorder);
    }

    void TearDown() override {
        if (studio && studio->isRecording()) {
            studio->toggleRecording();
            waitForToggle();
        }
        StudioCommandTest::TearDown();
        recorder.reset();
    }

    bool waitForToggle() {
        return waitUntil([&] { return !studio->isTogglingRecording(); }, 30000);
    }

    static void clickAt(int x, int y) {
        run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
        QTest::qWait(150);
        run({"xdotool", "click", "1"});
    }

    std::vector<InteractionEvent> clicks() const {
        std::vector<InteractionEvent> found;
        for (const InteractionEvent& event : studio->events())
            if (event.kind == InteractionKind::click) found.push_back(event);
        return found;
    }

    std::shared_ptr<ScreenRecorder> recorder;
};

// A Qt application reads the switch when it starts: the window opened during the recording names
// its button.
TEST_F(StudioRecordingControlsTest, ClicksNameTheirButtonOnceTheRecordingSwitchedAccessibilityOn) {
    studio->toggleRecording();
    ASSERT_TRUE(waitForToggle());
    ASSERT_TRUE(studio->isRecording()) << studio->statusLabel().toStdString();
    EXPECT_TRUE(atspi::isAccessibilityEnabled());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Recording"));
    setenv("CAPTURE_TEST_WINDOW_DESKTOP_ACCESSIBILITY", "1", 1);
    TestWindow window("Controls Window", 500, 300, 600, 400);
    unsetenv("CAPTURE_TEST_WINDOW_DESKTOP_ACCESSIBILITY");
    ASSERT_TRUE(window.shown());
    QTest::qWait(1500);  // its widgets reach the accessibility bus
    clickAt(window.button().x + 30, window.button().y + 20);
    QTest::qWait(600);
    studio->toggleRecording();
    ASSERT_TRUE(waitForToggle());

    EXPECT_FALSE(atspi::isAccessibilityEnabled());
    const std::vector<InteractionEvent> found = clicks();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].axRole, "AXButton");
    EXPECT_EQ(found[0].axTitle, "Save");
    EXPECT_EQ(found[0].windowTitle, "Controls Window");
}

TEST_F(StudioRecordingControlsTest, APauseIsLeftOutOfTheMovieAndTheEvents) {
    TestWindow window("Pause Window", 500, 300, 600, 400);
    ASSERT_TRUE(window.shown());
    const int x = window.button().x + 30;
    const int y = window.button().y + 20;
    StudioRecordingSession& session = studio->recordingSession();

    studio->toggleRecording();
    ASSERT_TRUE(waitForToggle());
    ASSERT_TRUE(studio->isRecording());
    const auto started = std::chrono::steady_clock::now();
    const auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    QTest::qWait(800);
    const double first = since();
    clickAt(x, y);
    QTest::qWait(700);

    session.pause();
    ASSERT_TRUE(waitForToggle());
    ASSERT_TRUE(session.isPaused());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Paused"));
    const double pausedAt = since();
    const double elapsedAtPause = session.elapsedSeconds();
    clickAt(x + 40, y);  // while paused: not an event
    QTest::qWait(1800);
    EXPECT_NEAR(session.elapsedSeconds(), elapsedAtPause, 0.05) << "paused time does not count";
    session.resume();
    const double pausedFor = since() - pausedAt;
    ASSERT_TRUE(waitForToggle());
    EXPECT_FALSE(session.isPaused());
    QTest::qWait(700);
    const double last = since();
    clickAt(x + 80, y);
    QTest::qWait(700);
    studio->toggleRecording();
    const double wall = since();
    ASSERT_TRUE(waitForToggle());

    EXPECT_NEAR(studio->duration(), wall - pausedFor, 0.5);
    const std::vector<InteractionEvent> found = clicks();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0].t, first, 0.4);
    EXPECT_NEAR(found[1].t, last - pausedFor, 0.4) << "later events move back by the pause";
    // The movie has no gap: its frames follow each other closely all along (a pause kept in the
    // movie would leave a hole as long as the pause).
    ASSERT_TRUE(studio->sourceVideoURL());
    std::istringstream times(run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                  "packet=pts_time", "-of", "csv=p=0", studio->sourceVideoURL()->string()}));
    std::vector<double> frameTimes;
    for (double time = 0; times >> time;) frameTimes.push_back(time);
    std::sort(frameTimes.begin(), frameTimes.end());
    ASSERT_GT(frameTimes.size(), 30u);
    double widest = 0;
    for (std::size_t i = 1; i < frameTimes.size(); ++i)
        widest = std::max(widest, frameTimes[i] - frameTimes[i - 1]);
    EXPECT_LT(widest, 0.5);
    EXPECT_NEAR(frameTimes.back(), studio->duration(), 0.5);
}

}  // namespace
}  // namespace lumaquill
