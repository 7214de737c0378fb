// End to end under Xvfb: clicks, double clicks and scrolls on an accessible Qt window reach the
// tracker with the element's role, title and bounds; recordings of a display and of a window carry
// the window's colours, a tone played into the default sink, and survive the window closing; the
// headless modes print their JSON and a killed recording stays playable.

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>

#include "CaptureSupport.h"
#include "engine/capture/AccessibilityTracker.h"
#include "engine/capture/ScreenRecorder.h"
#include "engine/capture/x11/CompositedWindow.h"
#include "engine/capture/x11/X11TrackerPlatform.h"
#include "engine/capture/x11/XDisplay.h"
#include "engine/capture/x11/XSettings.h"
#include "engine/model/InteractionEvent.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;

// Registers CaptureEnvironment with googletest during static initialisation; the pointer exists
// only to force the call, and googletest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CaptureEnvironment);

// The Xvfb screen size (1920x1080x24); event coordinates and bounds are these pixels divided by
// the screen size.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// Moves the pointer and waits 0.15 s, then hands `click` to "xdotool click": {"1"} is a left
// click, and {"5"} a wheel step.
void clickAt(int x, int y, const std::vector<std::string>& click) {
    run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    pause(0.15);
    std::vector<std::string> command{"xdotool", "click"};
    command.insert(command.end(), click.begin(), click.end());
    run(command);
}

// Copies the events of one kind, keeping their order.
std::vector<InteractionEvent> ofKind(const std::vector<InteractionEvent>& events, InteractionKind kind) {
    std::vector<InteractionEvent> result;
    std::copy_if(events.begin(), events.end(), std::back_inserter(result),
                 [kind](const InteractionEvent& event) { return event.kind == kind; });
    return result;
}

TEST(CaptureSession, TrackerReportsClicksOnAnAccessibleButton) {
    REQUIRE_CAPTURE_SERVICES();
    // Both permission calls must succeed under these services before the tracker is used.
    ASSERT_TRUE(AccessibilityTracker::requestPermissionIfNeeded());
    EXPECT_TRUE(AccessibilityTracker::isTrusted());
    TestWindow window("Capture Test", 300, 200, 600, 400);
    ASSERT_TRUE(window.shown());
    const Rect button = window.button();
    // The button's centre in screen pixels.
    const int cx = button.x + button.width / 2;
    const int cy = button.y + button.height / 2;

    AccessibilityTracker tracker(std::make_shared<x11::X11TrackerPlatform>());
    // Tracks the whole 1920 × 1080 screen.
    tracker.start({0, 0, kScreenWidth, kScreenHeight});
    pause(0.3);
    // A lone click, then a pair 120 ms apart, then a wheel step 100 px below the button, then a
    // relative move; the pauses keep each group apart.
    clickAt(cx, cy, {"1"});
    pause(0.8);  // past the double-click interval
    clickAt(cx, cy, {"--repeat", "2", "--delay", "120", "1"});
    pause(0.8);
    clickAt(cx, cy + 100, {"5"});
    pause(0.2);
    run({"xdotool", "mousemove_relative", "--", "30", "10"});  // device motion (a warp makes none)
    pause(0.5);
    const std::vector<InteractionEvent> events = tracker.stop();

    const auto clicks = ofKind(events, InteractionKind::click);
    ASSERT_FALSE(clicks.empty());
    const InteractionEvent& click = clicks.front();
    // Coordinates are normalised by the screen size, so an error of one pixel is allowed.
    EXPECT_NEAR(click.x, double(cx) / kScreenWidth, 1.0 / kScreenWidth);
    EXPECT_NEAR(click.y, double(cy) / kScreenHeight, 1.0 / kScreenHeight);
    EXPECT_EQ(click.axRole, "AXButton");
    EXPECT_EQ(click.axTitle, "Save");
    ASSERT_TRUE(click.axBounds);
    // Bounds are the button's pixel rectangle divided by the screen size.
    EXPECT_NEAR(click.axBounds->x, double(button.x) / kScreenWidth, 1e-9);
    EXPECT_NEAR(click.axBounds->y, double(button.y) / kScreenHeight, 1e-9);
    EXPECT_NEAR(click.axBounds->width, double(button.width) / kScreenWidth, 1e-9);
    EXPECT_NEAR(click.axBounds->height, double(button.height) / kScreenHeight, 1e-9);
    EXPECT_EQ(click.appName, "capture_test_window");
    EXPECT_EQ(click.windowTitle, "Capture Test");

    const auto doubles = ofKind(events, InteractionKind::doubleClick);
    ASSERT_EQ(doubles.size(), 1u);
    EXPECT_EQ(doubles[0].axTitle, "Save");
    // The pair yields one click and one double click, so there are two clicks in all.
    EXPECT_EQ(clicks.size(), 2u);  // the lone click and the first of the pair

    const auto scrolls = ofKind(events, InteractionKind::scroll);
    ASSERT_FALSE(scrolls.empty());
    // A scroll carries the role AXPointer, with no title and no bounds.
    EXPECT_EQ(scrolls[0].axRole, "AXPointer");
    EXPECT_EQ(scrolls[0].axTitle, "");
    EXPECT_FALSE(scrolls[0].axBounds);
    // The relative move produces at least one move event.
    EXPECT_FALSE(ofKind(events, InteractionKind::move).empty());
    // Events come out in time order.
    EXPECT_TRUE(
        std::is_sorted(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.t < b.t; }));
}

// Two presses 600 ms apart: single clicks with the default 400 ms interval, a double click once the
// desktop's settings manager says 1000 ms.
TEST(CaptureSession, TheDesktopsDoubleClickTimeCounts) {
    REQUIRE_CAPTURE_SERVICES();
    x11::DisplayHandle display = x11::openDisplay();
    ASSERT_TRUE(display);
    const std::filesystem::path settings = scratchFolder() / "xsettingsd.conf";
    // The file xsettingsd serves in the second case, setting a 1000 ms double-click time.
    std::ofstream(settings) << "Net/DoubleClickTime 1000\nNet/DoubleClickDistance 5\n";
    const struct {
        bool manager;
        std::size_t clicks, doubles;
    } cases[] = {{false, 2, 0}, {true, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manager ? "settings manager" : "defaults");
        // Default-constructed, so a manager started in this pass is stopped when the handle leaves
        // it.
        ChildProcess manager;
        if (c.manager) {
            // command -v prints nothing when the program is missing, so empty output skips the
            // test.
            if (run({"sh", "-c", "command -v xsettingsd"}).empty()) GTEST_SKIP() << "xsettingsd missing";
            manager = ChildProcess({"xsettingsd", "-c", settings.string()}, false, "/dev/null");
            // Polls up to 100 times at 0.05 s until settings can be read from the display, before
            // relying on them.
            for (int i = 0; i < 100 && !x11::readXSettings(display.get()); ++i) pause(0.05);
            ASSERT_EQ(x11::readDoubleClickSettings(display.get()).interval, 1.0);
        }
        AccessibilityTracker tracker(std::make_shared<x11::X11TrackerPlatform>());
        tracker.start({0, 0, kScreenWidth, kScreenHeight});
        pause(0.3);
        clickAt(100, 1000, {"--repeat", "2", "--delay", "600", "1"});
        pause(0.3);
        const std::vector<InteractionEvent> events = tracker.stop();
        EXPECT_EQ(ofKind(events, InteractionKind::click).size(), c.clicks);
        EXPECT_EQ(ofKind(events, InteractionKind::doubleClick).size(), c.doubles);
    }
}

TEST(CaptureSession, RecordsTheDisplayWithSystemAudioAndEvents) {
    REQUIRE_CAPTURE_SERVICES();
    TestWindow window("Capture Test", 300, 200, 600, 400);
    ASSERT_TRUE(window.shown());
    auto recorder = ScreenRecorder::makeForX11();
    const std::vector<CaptureTargetInfo> targets = recorder->listTargets();
    ASSERT_FALSE(targets.empty());
    EXPECT_TRUE(targets[0].isDisplay);
    // The first target is the display, titled with its size; the window is then found by its
    // title, and its size and application name are checked.
    EXPECT_EQ(targets[0].title, "Display 1 (1920\u00D71080)");
    const auto windowTarget = std::find_if(
        targets.begin(), targets.end(), [](const CaptureTargetInfo& t) { return t.title == "Capture Test"; });
    ASSERT_NE(windowTarget, targets.end());
    EXPECT_EQ(windowTarget->width, 600);
    EXPECT_EQ(windowTarget->height, 400);
    EXPECT_EQ(windowTarget->appName, "capture_test_window");

    const std::filesystem::path movie = scratchFolder() / "display" / "capture.mov";
    const std::filesystem::path tone = toneFile();
    // std::nullopt as the target records the whole display.
    recorder->startRecording(std::nullopt, movie);
    const auto started = std::chrono::steady_clock::now();
    // The tone goes into "sys", the default sink, while the recording runs.
    ChildProcess player({"paplay", "-d", "sys", tone.string()});
    pause(0.8);
    clickAt(window.button().x + 20, window.button().y + 20, {"1"});
    pause(1.7);
    // Wall time from start to just before stop, compared below with the movie's duration.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const ScreenRecorderInterface::Recording recording = recorder->stopRecording();
    player.wait();

    EXPECT_EQ(recording.videoURL, movie);
    EXPECT_EQ(ofKind(recording.events, InteractionKind::click).size(), 1u);
    const nlohmann::json info = probe(movie);
    ASSERT_TRUE(info.contains("streams")) << info.dump();
    ASSERT_EQ(info["streams"].size(), 3u);  // video, system audio, microphone
    const auto& video = info["streams"][0];
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], 1920);
    EXPECT_EQ(video["height"], 1080);
    // System audio is stereo, and the microphone mono.
    EXPECT_EQ(info["streams"][1]["channels"], 2);
    EXPECT_EQ(info["streams"][2]["channels"], 1);
    const double duration = std::stod(video["duration"].get<std::string>());
    // Real capture timestamps: the movie runs as long as the capture did. Two frames off when idle;
    // the first frame can come late on a loaded machine or under the sanitizers.
    EXPECT_NEAR(duration, wall, 0.3) << "wall " << wall;
    const ScreenRecorder::Statistics statistics = recorder->lastStatistics();
    EXPECT_GT(statistics.framesWritten, 30);

    // Pixels are read at 1.0 s in screen coordinates; with the window at (300, 200), (320, 350)
    // lies on its red background and (830, 530) on its blue square.
    EXPECT_TRUE(near(pixelAt(movie, 1.0, 320, 350), {255, 0, 0}));  // the window's background
    EXPECT_TRUE(near(pixelAt(movie, 1.0, 830, 530), {0, 0, 255}));  // its blue square
    EXPECT_GT(audioLevel(movie, 0), -35.0);                         // the tone played into the default sink
    EXPECT_LT(audioLevel(movie, 1), -60.0);  // nothing played into the microphone's sink
}

TEST(CaptureSession, RecordsAWindowAndSurvivesItClosing) {
    REQUIRE_CAPTURE_SERVICES();
    TestWindow window("Closing Window", 200, 150, 600, 400);
    ASSERT_TRUE(window.shown());
    auto recorder = ScreenRecorder::makeForX11();
    std::optional<CaptureTargetInfo> target;
    for (const CaptureTargetInfo& candidate : recorder->listTargets())
        if (candidate.title == "Closing Window") target = candidate;
    ASSERT_TRUE(target);

    const std::filesystem::path movie = scratchFolder() / "window.mov";
    recorder->startRecording(target, movie);
    pause(1.2);
    // The window closes 1.2 s into the recording, which goes on for 0.8 s more.
    window.close();
    pause(0.8);
    recorder->stopRecording();

    const nlohmann::json info = probe(movie);
    ASSERT_TRUE(info.contains("streams")) << info.dump();
    EXPECT_EQ(info["streams"][0]["width"], 1280);  // 600 x 400 at ratio 1: the window floors
    EXPECT_EQ(info["streams"][0]["height"], 720);
    // (20, 150) and the square's centre (530, 330) of the window, stretched to 1280 x 720.
    EXPECT_TRUE(near(pixelAt(movie, 0.5, 20 * 1280 / 600, 150 * 720 / 400), {255, 0, 0}));
    // Integer division: 530 × 1280 / 600 = 1130 and 330 × 720 / 400 = 594.
    EXPECT_TRUE(near(pixelAt(movie, 0.5, 530 * 1280 / 600, 330 * 720 / 400), {0, 0, 255}));
    // The movie keeps running after the window closes, to more than 1.7 of the 2 s.
    EXPECT_GT(std::stod(info["format"]["duration"].get<std::string>()), 1.7);
}

// Under a compositing manager a window is read from its own pixmap, so a window covering it stays
// out of the recording; without one its place on the screen is read, cover and all.
TEST(CaptureSession, ACoveredWindowUnderACompositorAndWithout) {
    REQUIRE_CAPTURE_SERVICES();
    TestWindow covered("Covered Window", 200, 150, 600, 400);
    ASSERT_TRUE(covered.shown());
    // The lime cover's rectangle, 150..950 × 100..700, encloses the covered window's 200..800 ×
    // 150..550.
    TestWindow cover("Cover", 150, 100, 800, 600, "lime");
    ASSERT_TRUE(cover.shown());
    auto recorder = ScreenRecorder::makeForX11();
    std::optional<CaptureTargetInfo> target;
    for (const CaptureTargetInfo& candidate : recorder->listTargets())
        if (candidate.title == "Covered Window") target = candidate;
    ASSERT_TRUE(target);
    x11::DisplayHandle display = x11::openDisplay();
    ASSERT_TRUE(display);

    // Without a compositor both sample points read the lime cover; with one they read the covered
    // window's red background and blue square.
    const struct {
        bool compositor;
        std::array<int, 3> background, square;
    } cases[] = {
        {false, {0, 255, 0}, {0, 255, 0}},
        {true, {255, 0, 0}, {0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compositor ? "compositor" : "none");
        // Default-constructed, so xcompmgr, when started, is stopped as the handle leaves the
        // pass.
        ChildProcess compositor;
        if (c.compositor) {
            if (run({"sh", "-c", "command -v xcompmgr"}).empty()) GTEST_SKIP() << "xcompmgr missing";
            compositor = ChildProcess({"xcompmgr"});
            // Waits up to 100 × 0.05 s for the display to report a compositor.
            for (int i = 0; i < 100 && !x11::compositorRunning(display.get()); ++i) pause(0.05);
            ASSERT_TRUE(x11::compositorRunning(display.get()));
        }
        const std::filesystem::path movie =
            scratchFolder() / (c.compositor ? "covered-composited.mov" : "covered-plain.mov");
        recorder->startRecording(target, movie);
        pause(1.2);
        recorder->stopRecording();
        // (20, 150) and the square's centre (530, 330) of the window, stretched to 1280 x 720.
        EXPECT_TRUE(near(pixelAt(movie, 0.5, 20 * 1280 / 600, 150 * 720 / 400), c.background));
        EXPECT_TRUE(near(pixelAt(movie, 0.5, 530 * 1280 / 600, 330 * 720 / 400), c.square));
    }
}

TEST(CaptureSession, HeadlessModesListTargetsAndRecordWithEvents) {
    REQUIRE_CAPTURE_SERVICES();
    TestWindow window("Headless Window", 400, 300, 500, 300);
    ASSERT_TRUE(window.shown());
    // --list-targets prints a JSON array whose first entry is the display: its id starts with
    // "display-" and its windowID is null.
    const nlohmann::json targets = nlohmann::json::parse(run({LUMAQUILL_PROGRAM, "--list-targets"}));
    ASSERT_TRUE(targets.is_array());
    EXPECT_EQ(targets[0]["id"].get<std::string>().rfind("display-", 0), 0u);
    EXPECT_EQ(targets[0]["windowID"], nullptr);

    const std::filesystem::path movie = scratchFolder() / "headless.mov";
    const std::filesystem::path events = scratchFolder() / "headless-events.json";
    // Records for 2.5 s and writes the events to a file; standard output is captured for the one
    // JSON result line.
    ChildProcess recording({LUMAQUILL_PROGRAM, "--record-video", movie.string(), "--duration", "2.5",
                            "--events-out", events.string()},
                           true);
    pause(1.0);
    clickAt(window.button().x + 30, window.button().y + 10, {"1"});
    // Waits up to 20 s for the result line, which is printed once the recording ends.
    const std::optional<std::string> line = recording.readLine(20);
    EXPECT_EQ(WEXITSTATUS(recording.wait()), 0);
    ASSERT_TRUE(line);
    const nlohmann::json result = nlohmann::json::parse(*line);
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["output"], movie.string());
    EXPECT_GT(result["frames"].get<int>(), 30);
    EXPECT_NEAR(result["duration"].get<double>(), 2.5, 0.3);
    EXPECT_EQ(result["clicks"], 1);
    const std::vector<InteractionEvent> decoded = decodeInteractionEventsText(readText(events));
    // The result's event count must match the events file, which holds exactly one click.
    EXPECT_EQ(decoded.size(), result["events"].get<std::size_t>());
    EXPECT_EQ(ofKind(decoded, InteractionKind::click).size(), 1u);
}

TEST(CaptureSession, SigtermStopsCleanlyAndSigkillLeavesAPlayableMovie) {
    REQUIRE_CAPTURE_SERVICES();
    const std::filesystem::path stopped = scratchFolder() / "sigterm.mov";
    ChildProcess gentle({LUMAQUILL_PROGRAM, "--record-video", stopped.string(), "--duration", "30"}, true);
    pause(1.5);
    // After 1.5 s of a 30 s recording, SIGTERM must end it with status 0 and a result line whose
    // duration is under 5 s.
    gentle.signal(SIGTERM);
    const std::optional<std::string> line = gentle.readLine(20);
    EXPECT_EQ(WEXITSTATUS(gentle.wait()), 0);
    ASSERT_TRUE(line);
    EXPECT_LT(nlohmann::json::parse(*line)["duration"].get<double>(), 5.0);

    const std::filesystem::path killed = scratchFolder() / "sigkill.mov";
    ChildProcess rough({LUMAQUILL_PROGRAM, "--record-video", killed.string(), "--duration", "30"}, true);
    pause(3.5);
    // SIGKILL after 3.5 s gives the program no chance to finish the file, yet ffprobe must still
    // find its streams.
    rough.signal(SIGKILL);
    rough.wait();
    const nlohmann::json info = probe(killed);
    ASSERT_TRUE(info.contains("streams")) << info.dump();
    // Everything up to the last whole fragment (one per two seconds) decodes.
    const std::string frames =
        run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=nb_read_frames", "-of", "csv=p=0", killed.string()});
    EXPECT_GE(std::atoi(frames.c_str()), 20) << frames;  // the first fragment, at any frame rate
}

TEST(CaptureSession, HeadlessRecordFailureIsOneErrorLine) {
    REQUIRE_CAPTURE_SERVICES();
    // DISPLAY is copied before it is removed and set back once the child has exited, so later
    // tests still reach the server.
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    const std::filesystem::path errors = scratchFolder() / "stderr.txt";
    ChildProcess failing(
        {LUMAQUILL_PROGRAM, "--record-video", (scratchFolder() / "none.mov").string(), "--duration", "1"},
        true, errors);
    // readAll returns once the child closes its output; standard output must stay empty, and
    // standard error must hold exactly one line.
    const std::string out = failing.readAll();
    const int status = failing.wait();
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readText(errors),
              "ERROR: Screen recording needs an X11 display that this program can open (check DISPLAY and "
              "XAUTHORITY)\n");
}

}  // namespace
}  // namespace lumaquill
