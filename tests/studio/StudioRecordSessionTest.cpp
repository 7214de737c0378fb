// The record command with the real X11 recorder, under the capture tests' own Xvfb, D-Bus and
// AT-SPI bus and PulseAudio: the studio records the display while xdotool clicks an accessible
// "Save" button, and the recording becomes the project with one guide step per click.

#include "engine/capture/AccessibilityTracker.h"
#include "engine/capture/CaptureSupport.h"
#include "engine/capture/ScreenRecorder.h"
#include "studio/MainThread.h"
#include "studio/StudioCommandFixture.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
namespace fs = std::filesystem;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CaptureEnvironment);

class StudioRecordSessionTest : public StudioCommandTest {
protected:
    void SetUp() override {
        REQUIRE_CAPTURE_SERVICES();
        // The studio itself needs no window: its application stays offscreen while the test window
        // it records shows on the test's X server.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        ensureGuiApplication();
        qputenv("QT_QPA_PLATFORM", platform);
        StudioCommandTest::SetUp();

        ASSERT_TRUE(AccessibilityTracker::requestPermissionIfNeeded());
        recorder =
            ScreenRecorder::makeForX11([](std::function<void()> task) { runOnMainThread(std::move(task)); });
        studio->setRecorder(recorder);
        studio->setAxTrusted(AccessibilityTracker::isTrusted());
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

    // Moves the pointer there and clicks, letting the studio's event loop run meanwhile: the
    // tracker's handlers run on it.
    static void clickAt(int x, int y) {
        run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
        QTest::qWait(150);
        run({"xdotool", "click", "1"});
    }

    std::vector<std::string> captures() const {
        std::vector<std::string> names = entries(workingFolder());
        std::erase_if(names, [](const std::string& name) { return !name.starts_with("capture-"); });
        return names;
    }

    std::shared_ptr<ScreenRecorder> recorder;
};

TEST_F(StudioRecordSessionTest, TwoQuickTogglesStartOneRecording) {
    studio->toggleRecording();
    EXPECT_TRUE(studio->isTogglingRecording());
    studio->toggleRecording();  // still starting: ignored
    ASSERT_TRUE(waitForToggle());

    EXPECT_TRUE(studio->isRecording());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Recording"));
    EXPECT_TRUE(recorder->isRecording());
    ASSERT_FALSE(studio->availableTargets().empty());
    EXPECT_EQ(studio->availableTargets().front().title, "Display 1 (1920\u00D71080)");
    EXPECT_EQ(captures().size(), 1u);
}

TEST_F(StudioRecordSessionTest, ARecordingWithClicksBecomesTheProject) {
    TestWindow window("Studio Record Test", 500, 300, 600, 400);
    ASSERT_TRUE(window.shown());
    const Rect button = window.button();
    const int cx = button.x + button.width / 2;
    const int cy = button.y + button.height / 2;

    studio->toggleRecording();
    ASSERT_TRUE(waitForToggle());
    ASSERT_TRUE(studio->isRecording());
    const auto started = std::chrono::steady_clock::now();
    QTest::qWait(400);
    clickAt(cx, cy);
    QTest::qWait(700);  // past the double-click interval: two single clicks
    clickAt(cx + 10, cy);
    QTest::qWait(600);
    studio->toggleRecording();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(studio->isTogglingRecording());
    ASSERT_TRUE(waitForToggle());

    EXPECT_FALSE(studio->isRecording());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Captured 2 clicks"));
    const std::vector<std::string> movies = captures();
    ASSERT_EQ(movies.size(), 1u);
    ASSERT_TRUE(studio->sourceVideoURL());
    EXPECT_EQ(*studio->sourceVideoURL(), workingFolder() / movies[0]);
    EXPECT_EQ(studio->projectTitle(),
              QString::fromStdString(fs::path(movies[0]).stem().string()) + ".pelliwick");
    EXPECT_NEAR(studio->duration(), wall, 0.5) << "the movie runs from start to stop";
    EXPECT_FALSE(studio->waveformPeaks().empty());

    const std::vector<InteractionEvent>& events = studio->events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const InteractionEvent& e) { return e.kind == InteractionKind::click; }),
              2);
    ASSERT_EQ(studio->sopSteps().size(), 2u);
    for (const SOPStep& step : studio->sopSteps()) {
        SCOPED_TRACE(step.stepNumber);
        EXPECT_EQ(step.actionTitle, "Click Save");
        EXPECT_EQ(step.axRole, "AXButton");
        EXPECT_EQ(step.detail, "capture_test_window");
    }
    EXPECT_LT(studio->sopSteps()[0].timestamp, studio->sopSteps()[1].timestamp);
    EXPECT_EQ(studio->bakedTimeline().size(), static_cast<std::size_t>(std::ceil(studio->duration() * 60)));
}

}  // namespace
}  // namespace lumaquill
