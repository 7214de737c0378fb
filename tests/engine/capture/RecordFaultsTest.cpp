// The headless recorder against the built program, under this program's own X server, buses and
// sound server, with the desktop's accessibility switch left off as on most desktops: what it
// refuses before recording, how it treats an existing movie and a path another recording holds,
// and the accessibility switch it holds on while recording and restores after.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include "CaptureSupport.h"
#include "engine/capture/atspi/AccessibilityBus.h"
#include "engine/model/InteractionEvent.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
namespace fs = std::filesystem;

// AddGlobalTestEnvironment takes ownership of the environment and runs its SetUp before the first
// test; the variable exists only so the call happens during static initialization.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CaptureEnvironment);

struct Outcome {
    // Holds the raw wait status, so callers read the exit code through WEXITSTATUS.
    int status = -1;
    std::string out;
    std::string err;
};

Outcome record(const std::vector<std::string>& arguments) {
    // Each call numbers its own stderr file, so one run's errors never mix with another's.
    static int serial = 0;
    const fs::path errors = scratchFolder() / ("stderr-" + std::to_string(++serial) + ".txt");
    std::vector<std::string> argv{LUMAQUILL_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess child(argv, true, errors);
    Outcome outcome;
    // stdout is read to its end before wait(), and stderr only after, once the child has exited
    // and its file is complete.
    outcome.out = child.readAll();
    outcome.status = child.wait();
    outcome.err = readText(errors);
    return outcome;
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Everything in a folder but the files a test made on purpose.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted so comparisons with an earlier snapshot do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RecordFaults, RefusedBeforeAnythingIsRecorded) {
    REQUIRE_CAPTURE_SERVICES();
    const fs::path folder = scratchFolder() / "refused";
    // Each entry sets up one refusal: a folder and a pipe at movie paths, an existing movie, a
    // regular file used as a parent folder, and a folder at the events path.
    fs::create_directories(folder / "a-folder.mov");
    ASSERT_EQ(::mkfifo((folder / "a-pipe.mov").c_str(), 0600), 0);
    writeText(folder / "kept.mov", "an earlier movie");
    writeText(folder / "a-file", "not a folder");
    fs::create_directories(folder / "events-folder.json");
    // The snapshot taken before any run; every case must leave the folder exactly like this.
    const std::vector<std::string> before = namesIn(folder);
    // fresh.mov does not exist, so the cases using it are refused only for their other arguments.
    const std::string fresh = (folder / "fresh.mov").string();

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {"a folder at the path",
         {"--record-video", (folder / "a-folder.mov").string(), "--duration", "1", "--overwrite"},
         (folder / "a-folder.mov").string() + " exists and is not a regular file"},
        {"a named pipe at the path",
         {"--record-video", (folder / "a-pipe.mov").string(), "--duration", "1", "--overwrite"},
         (folder / "a-pipe.mov").string() + " exists and is not a regular file"},
        {"an existing movie without --overwrite",
         {"--record-video", (folder / "kept.mov").string(), "--duration", "1"},
         (folder / "kept.mov").string() + " already exists (--overwrite replaces it)"},
        {"a duration beyond any clock",
         {"--record-video", fresh, "--duration", "1e300"},
         "--duration is at most 86400 seconds (24 hours)"},
        {"a duration one second over a day",
         {"--record-video", fresh, "--duration", "86401"},
         "--duration is at most 86400 seconds (24 hours)"},
        {"an events file that is a folder",
         {"--record-video", fresh, "--duration", "1", "--events-out",
          (folder / "events-folder.json").string()},
         "filesystem error: cannot write the output file: Is a directory [" +
             (folder / "events-folder.json").string() + "]"},
        {"an events file under a regular file",
         {"--record-video", fresh, "--duration", "1", "--events-out",
          (folder / "a-file" / "events.json").string()},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = record(c.arguments);
        EXPECT_EQ(WEXITSTATUS(outcome.status), 1);
        EXPECT_EQ(outcome.out, "");
        // rfind at position 0 is a prefix test: the message must begin with "ERROR: ".
        ASSERT_EQ(outcome.err.rfind("ERROR: ", 0), 0u) << outcome.err;
        // An empty expected text, as for the events path under a regular file, checks only that
        // prefix.
        if (!c.error.empty()) {
            EXPECT_EQ(outcome.err, "ERROR: " + c.error + "\n");
        }
        // Nothing was recorded, nothing replaced, nothing left behind.
        EXPECT_EQ(namesIn(folder), before);
        EXPECT_EQ(readText(folder / "kept.mov"), "an earlier movie");
        // The pipe must still be a pipe, not replaced by a regular file.
        EXPECT_TRUE(fs::is_fifo(folder / "a-pipe.mov"));
    }
}

TEST(RecordFaults, AnExistingMovieIsReplacedOnlyByARecordingWithFrames) {
    REQUIRE_CAPTURE_SERVICES();
    const fs::path folder = scratchFolder() / "overwrite";
    fs::create_directories(folder);
    const fs::path movie = folder / "take.mov";
    writeText(movie, "an earlier movie");

    // A recording that fails (no display to record) leaves the earlier movie and nothing else.
    const std::string display = std::getenv("DISPLAY");
    // With DISPLAY unset the recording fails; DISPLAY is restored right after so later runs and
    // tests see the display.
    unsetenv("DISPLAY");
    const Outcome failed = record({"--record-video", movie.string(), "--duration", "1", "--overwrite"});
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(WEXITSTATUS(failed.status), 1);
    EXPECT_EQ(readText(movie), "an earlier movie");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"take.mov"});

    const Outcome replaced = record({"--record-video", movie.string(), "--duration", "1", "--overwrite"});
    ASSERT_EQ(WEXITSTATUS(replaced.status), 0) << replaced.err;
    // One second of recording is expected to report more than 10 frames.
    EXPECT_GT(nlohmann::json::parse(replaced.out)["frames"].get<int>(), 10);
    // ffprobe could read the replacement as a movie with streams.
    EXPECT_TRUE(probe(movie).contains("streams"));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"take.mov"});
}

TEST(RecordFaults, ASecondRecordingToTheSamePathFailsAtOnce) {
    REQUIRE_CAPTURE_SERVICES();
    const fs::path movie = scratchFolder() / "claimed.mov";
    // The first recording runs 30 s, long enough to hold the path through both refused attempts.
    ChildProcess first({LUMAQUILL_PROGRAM, "--record-video", movie.string(), "--duration", "30"}, true);
    // Waits up to 200 x 0.05 s = 10 s for the first recording to create the movie.
    for (int i = 0; i < 200 && !fs::exists(movie); ++i) pause(0.05);
    ASSERT_TRUE(fs::exists(movie));

    // Without --overwrite the existing file is refused first; with it, the path is refused because
    // the first recording holds it.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {"without --overwrite",
         {"--record-video", movie.string(), "--duration", "5"},
         "ERROR: " + movie.string() + " already exists (--overwrite replaces it)\n"},
        {"with --overwrite",
         {"--record-video", movie.string(), "--duration", "5", "--overwrite"},
         "ERROR: Another recording is writing to " + movie.string() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome second = record(c.arguments);
        EXPECT_EQ(WEXITSTATUS(second.status), 1);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, c.error);
    }

    // The first recording is untouched by them; a stop signal ends it with its result.
    pause(1.0);
    first.signal(SIGINT);
    // SIGINT makes the recorder print its result line, which is read before wait().
    const std::optional<std::string> line = first.readLine(20);
    EXPECT_EQ(WEXITSTATUS(first.wait()), 0);
    ASSERT_TRUE(line);
    EXPECT_GT(nlohmann::json::parse(*line)["frames"].get<int>(), 10);
    EXPECT_TRUE(probe(movie).contains("streams"));
    // The lock file beside the movie, named with a leading dot, is gone once the first recording
    // ends.
    EXPECT_FALSE(fs::exists(scratchFolder() / ".claimed.mov.lock"));
}

// The switch is off when each case starts: the recorder turns it on for the recording and off
// after, however the recording is stopped. A Qt application reads the switch when it starts, so
// the test window, started while the recording runs, puts its widgets on the bus and the click
// names the button.
TEST(RecordFaults, AccessibilityIsSwitchedOnForTheRecordingAndRestored) {
    REQUIRE_CAPTURE_SERVICES();
    // 0 stops by the 6 s duration; the signals use a 60 s duration so only the signal ends those
    // runs.
    for (const int stop : {0, SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop == 0 ? "duration" : stop == SIGTERM ? "SIGTERM" : "SIGINT");
        // Forced off at the start of each case, so the check after the run proves the recorder
        // restored it.
        ASSERT_TRUE(atspi::setAccessibilityEnabled(false));
        ASSERT_FALSE(atspi::isAccessibilityEnabled());
        const fs::path movie = scratchFolder() / ("switch-" + std::to_string(stop) + ".mov");
        const fs::path events = scratchFolder() / ("switch-" + std::to_string(stop) + ".json");
        ChildProcess recording({LUMAQUILL_PROGRAM, "--record-video", movie.string(), "--duration",
                                stop == 0 ? "6" : "60", "--events-out", events.string()},
                               true);
        bool switchedOn = false;
        // Polls up to 100 x 0.05 s = 5 s for the recorder to switch accessibility on.
        for (int i = 0; i < 100 && !switchedOn; ++i) {
            pause(0.05);
            switchedOn = atspi::isAccessibilityEnabled();
        }
        EXPECT_TRUE(switchedOn);
        // Set only around the window's launch, so its process inherits it and follows the desktop
        // switch, while later child processes do not.
        setenv("CAPTURE_TEST_WINDOW_DESKTOP_ACCESSIBILITY", "1", 1);
        TestWindow window("Switch Window", 500, 300, 500, 300);
        unsetenv("CAPTURE_TEST_WINDOW_DESKTOP_ACCESSIBILITY");
        ASSERT_TRUE(window.shown());
        pause(1.5);  // its widgets reach the accessibility bus
        // Points 20 right and 10 down from the button's corner, inside its 160x50 area.
        run({"xdotool", "mousemove", std::to_string(window.button().x + 20),
             std::to_string(window.button().y + 10)});
        pause(0.15);
        run({"xdotool", "click", "1"});
        pause(0.5);
        // With stop 0 the recording ends by itself when its 6 s duration runs out.
        if (stop != 0) recording.signal(stop);
        const std::optional<std::string> line = recording.readLine(20);
        EXPECT_EQ(WEXITSTATUS(recording.wait()), 0);
        ASSERT_TRUE(line);
        EXPECT_EQ(nlohmann::json::parse(*line)["ax"], "on");
        // The switch is off again, whichever way the recording stopped.
        EXPECT_FALSE(atspi::isAccessibilityEnabled());

        const std::vector<InteractionEvent> decoded = decodeInteractionEventsText(readText(events));
        // The first click in the events file must carry the button's role, title and bounds from
        // the accessibility lookup.
        const auto click = std::find_if(decoded.begin(), decoded.end(), [](const InteractionEvent& event) {
            return event.kind == InteractionKind::click;
        });
        ASSERT_NE(click, decoded.end());
        EXPECT_EQ(click->axRole, "AXButton");
        EXPECT_EQ(click->axTitle, "Save");
        EXPECT_TRUE(click->axBounds);
    }
}

TEST(RecordFaults, WithoutAnAccessibilityBusTheResultSaysLookupIsUnavailable) {
    REQUIRE_CAPTURE_SERVICES();
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Points the session bus at a socket path that nothing serves, so the recorder cannot reach
    // the accessibility bus; the real address is restored right after the run.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (scratchFolder() / "no-bus").string()).c_str(), 1);
    const Outcome outcome =
        record({"--record-video", (scratchFolder() / "no-bus.mov").string(), "--duration", "1"});
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    ASSERT_EQ(WEXITSTATUS(outcome.status), 0) << outcome.err;
    const nlohmann::json result = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(result["ax"], "unavailable");
    // Nothing else of the line changes.
    std::vector<std::string> keys;
    for (const auto& item : result.items()) keys.push_back(item.key());
    std::sort(keys.begin(), keys.end());
    // The exact set of seven keys, compared sorted, so no key is added or dropped when lookup is
    // unavailable.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"ax", "clicks", "duration", "events", "frames", "ok", "output"}));
}

}  // namespace
}  // namespace lumaquill
