// Recording on a headless Wayland desktop (sway, PipeWire, the screen-cast portal): the program's
// headless modes, the movie's colours and constant frame rate, the portal's restore token in the
// preferences, clicks from the accessibility bus, and a recorder killed mid-recording.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine/capture/CaptureBackend.h"
#include "engine/capture/ScreenRecorder.h"
#include "engine/capture/wayland/WaylandDesktop.h"
#include "engine/model/InteractionEvent.h"

namespace lumaquill {
namespace {

using test::ChildProcess;
using test::run;
using test::WaylandDesktop;
using test::WaylandWindow;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WaylandDesktop);

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::array<int, 3> pixelAt(const std::filesystem::path& movie, double time, int x, int y) {
    const std::string bytes =
        run({"ffmpeg", "-v", "error", "-ss", std::to_string(time), "-i", movie.string(), "-frames:v", "1",
             "-vf", "format=rgb24,crop=1:1:" + std::to_string(x) + ":" + std::to_string(y), "-f", "rawvideo",
             "-pix_fmt", "rgb24", "-"});
    if (bytes.size() < 3) return {-1, -1, -1};
    return {std::uint8_t(bytes[0]), std::uint8_t(bytes[1]), std::uint8_t(bytes[2])};
}

bool near(const std::array<int, 3>& colour, std::array<int, 3> expected, int tolerance = 24) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(colour[i] - expected[i]) > tolerance) return false;
    return true;
}

std::string colourText(const std::array<int, 3>& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

std::vector<long long> packetTimes(const std::filesystem::path& movie) {
    std::vector<long long> times;
    std::istringstream lines(run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                  "packet=pts", "-of", "csv=p=0", movie.string()}));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(std::stoll(line));
    return times;
}

// Records for `seconds` with the headless job while `during` runs, and returns its result line.
std::optional<nlohmann::json> recordWhile(const std::filesystem::path& movie, double seconds,
                                          const std::function<void()>& during = {}) {
    ChildProcess recording(
        {LUMAQUILL_PROGRAM, "--record-video", movie.string(), "--duration", std::to_string(seconds)}, true,
        WaylandDesktop::folder() / "record-stderr.txt");
    if (during) during();
    const std::optional<std::string> line = recording.readLine(seconds + 30);
    const int status = recording.wait();
    if (!line || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "record failed: " << readText(WaylandDesktop::folder() / "record-stderr.txt");
        return std::nullopt;
    }
    return nlohmann::json::parse(*line);
}

// Moves the pointer across the background: on wlroots a cast's first frame comes with the first
// change of the screen after it started, and the embedded cursor is one.
void nudgePointer() {
    pause(0.6);
    test::pointerMove(40, 40);
}

TEST(WaylandCapture, ListsPortalTargetsAndRecordsAtAConstantRateWithTheRestoreTokenKept) {
    REQUIRE_WAYLAND_DESKTOP();
    const nlohmann::json targets =
        nlohmann::json::parse(run({LUMAQUILL_PROGRAM, "--list-targets"}), nullptr, false);
    ASSERT_TRUE(targets.is_array()) << targets.dump();
    ASSERT_EQ(targets.size(), 1u);  // the wlroots portal shares outputs only
    EXPECT_EQ(targets[0]["id"], "portal-monitor");
    EXPECT_EQ(targets[0]["isDisplay"], true);
    EXPECT_EQ(targets[0]["width"], 0);  // nothing is known before the first cast

    // The window appears while the recording runs (on wlroots the first frame of a cast comes with
    // the first change after its start), then the screen stands still: PipeWire sends no more
    // frames, and the movie still has one every 1/60 s.
    const std::filesystem::path movie = WaylandDesktop::folder() / "still.mov";
    std::unique_ptr<WaylandWindow> window;
    const std::optional<nlohmann::json> result = recordWhile(movie, 3.5, [&] {
        pause(0.8);
        window = std::make_unique<WaylandWindow>("Wayland Test", 300, 200, 600, 400);
    });
    ASSERT_TRUE(window && window->placed());
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["ok"], true);
    EXPECT_EQ((*result)["output"], movie.string());
    const double duration = (*result)["duration"].get<double>();
    EXPECT_GT(duration, 1.5);
    EXPECT_LT(duration, 3.6);
    EXPECT_NEAR((*result)["frames"].get<double>(), duration * 60, 1.5);
    const std::vector<long long> times = packetTimes(movie);
    ASSERT_EQ(times.size(), (*result)["frames"].get<std::size_t>());
    for (std::size_t i = 1; i < times.size(); ++i) ASSERT_EQ(times[i] - times[i - 1], 1500) << "frame " << i;

    // The desktop at its own size, with the window's known colours in their places.
    const std::string size = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                  "stream=width,height", "-of", "csv=p=0", movie.string()});
    EXPECT_EQ(size, "1280,720\n");
    for (const double time : {duration - 1.0, duration - 0.1}) {
        EXPECT_TRUE(near(pixelAt(movie, time, 600, 500), {255, 0, 0}))
            << colourText(pixelAt(movie, time, 600, 500));
        EXPECT_TRUE(near(pixelAt(movie, time, 830, 530), {0, 0, 255}))
            << colourText(pixelAt(movie, time, 830, 530));
        EXPECT_TRUE(near(pixelAt(movie, time, 100, 100), {0x33, 0x66, 0x99}))
            << colourText(pixelAt(movie, time, 100, 100));
    }

    // The portal's answer is kept in the preferences; the next cast restores it without a prompt
    // and the targets now know its size.
    const std::filesystem::path preferences =
        std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Lumaquill" / "Lumaquill.conf";
    const std::string kept = readText(preferences);
    EXPECT_NE(kept.find("lumaquill.portal.restoreToken="), std::string::npos) << kept;
    const nlohmann::json known =
        nlohmann::json::parse(run({LUMAQUILL_PROGRAM, "--list-targets"}), nullptr, false);
    ASSERT_TRUE(known.is_array() && !known.empty());
    EXPECT_EQ(known[0]["width"], 1280);
    EXPECT_EQ(known[0]["height"], 720);
    ASSERT_TRUE(recordWhile(WaylandDesktop::folder() / "again.mov", 1.5, nudgePointer));
    EXPECT_NE(readText(preferences).find("lumaquill.portal.restoreToken="), std::string::npos);
}

TEST(WaylandCapture, AClickOnAnAccessibleButtonComesBackWithItsRoleTitleAndBounds) {
    REQUIRE_WAYLAND_DESKTOP();
    WaylandWindow window("Click Test", 300, 200, 600, 400, "#208040");
    ASSERT_TRUE(window.placed());
    ASSERT_EQ(currentCaptureBackend(), CaptureBackend::wayland);

    const std::shared_ptr<ScreenRecorder> recorder = makeScreenRecorder();
    EXPECT_NE(recorder->clickSourceNote().find("Clicks on Wayland come from the accessibility bus"),
              std::string::npos)
        << recorder->clickSourceNote();
    const std::filesystem::path movie = WaylandDesktop::folder() / "clicks.mov";
    recorder->startRecording(std::nullopt, movie);
    pause(0.8);
    ASSERT_TRUE(test::pointerClick(420, 265));  // the "Save" button: its content starts at (340, 240)
    pause(0.5);
    ASSERT_TRUE(test::pointerClick(700, 300));  // bare window background: nothing changes, nothing is told
    pause(0.8);
    const ScreenRecorderInterface::Recording recording = recorder->stopRecording();
    EXPECT_EQ(recording.videoURL, movie);

    ASSERT_EQ(recording.events.size(), 1u) << encodeInteractionEvents(recording.events).dump();
    const InteractionEvent& click = recording.events[0];
    EXPECT_EQ(click.kind, InteractionKind::click);
    EXPECT_EQ(click.axRole, "AXButton");
    EXPECT_EQ(click.axTitle, "Save");
    EXPECT_EQ(click.windowTitle, "Click Test");
    ASSERT_TRUE(click.axBounds);
    EXPECT_NEAR(click.axBounds->x * 1280, 340, 0.5);
    EXPECT_NEAR(click.axBounds->y * 720, 240, 0.5);
    EXPECT_NEAR(click.axBounds->width * 1280, 160, 0.5);
    EXPECT_NEAR(click.axBounds->height * 720, 50, 0.5);
    EXPECT_NEAR(click.x * 1280, 420, 1);  // the element's centre: Wayland tells no pointer position
    EXPECT_NEAR(click.y * 720, 265, 1);
    EXPECT_GT(click.t, 0.5);
    EXPECT_LT(click.t, 2.0);
}

TEST(WaylandCapture, SigkillLeavesAPlayableMovie) {
    REQUIRE_WAYLAND_DESKTOP();
    const std::filesystem::path killed = WaylandDesktop::folder() / "sigkill.mov";
    ChildProcess rough({LUMAQUILL_PROGRAM, "--record-video", killed.string(), "--duration", "30"}, true);
    nudgePointer();
    pause(3.0);
    rough.signal(SIGKILL);
    rough.wait();
    // Everything up to the last whole fragment (one per two seconds) decodes.
    const std::string frames =
        run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=nb_read_frames", "-of", "csv=p=0", killed.string()});
    EXPECT_GE(std::atoi(frames.c_str()), 120) << frames;
    // The killed process's cast ended with its bus connection: a new recording starts at once.
    ASSERT_TRUE(recordWhile(WaylandDesktop::folder() / "after.mov", 1.5, nudgePointer));
}

TEST(WaylandCapture, ADismissedPromptIsSaidPlainly) {
    REQUIRE_WAYLAND_DESKTOP();
    // The portal's chooser answers nothing, as when the user closes the screen-sharing prompt.
    ASSERT_EQ(test::setPortalChooser("false"), 0);
    const std::filesystem::path errors = WaylandDesktop::folder() / "declined.txt";
    ChildProcess declined({LUMAQUILL_PROGRAM, "--record-video",
                           (WaylandDesktop::folder() / "declined.mov").string(), "--duration", "1"},
                          true, errors);
    EXPECT_EQ(declined.readAll(), "");
    EXPECT_EQ(WEXITSTATUS(declined.wait()), 1);
    EXPECT_EQ(
        readText(errors),
        "ERROR: Screen sharing was not allowed: choose a screen or window in the desktop's screen-sharing "
        "prompt to record\n");
    EXPECT_FALSE(std::filesystem::exists(WaylandDesktop::folder() / "declined.mov"));
    ASSERT_EQ(test::setPortalChooser(""), 0);
}

TEST(WaylandCapture, WithoutAPortalTheErrorSaysWhatIsMissing) {
    // Needs no desktop: a Wayland session whose bus has no screen-cast portal.
    const std::filesystem::path errors =
        std::filesystem::temp_directory_path() /
        ("lumaquill-wayland-noportal-" + std::to_string(::getpid()) + ".txt");
    ChildProcess child(
        {"env", "LUMAQUILL_CAPTURE=wayland", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus",
         LUMAQUILL_PROGRAM, "--record-video", "/tmp/none.mov", "--duration", "1"},
        true, errors);
    EXPECT_EQ(child.readAll(), "");
    EXPECT_EQ(WEXITSTATUS(child.wait()), 1);
    const std::string text = readText(errors);
    std::filesystem::remove(errors);
    EXPECT_EQ(text.rfind("ERROR: Screen sharing on Wayland needs the desktop's screen-cast portal", 0), 0u)
        << text;
    EXPECT_EQ(text.find("X11"), std::string::npos) << text;
}

}  // namespace
}  // namespace lumaquill
