// The record command against a recorder standing in for the screen recorder: it copies a real
// movie to the file it is asked to record into and hands back the events the test gives it.

#include <mutex>

#include "studio/GuideSteps.h"
#include "studio/ProjectTestSupport.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
namespace fs = std::filesystem;

// Each call that the studio makes on it is noted for the test to read back. The test sets the
// targets, errors, note, movie and events before a take and then checks starts, stops and
// listCalls. listTargets, startRecording and stopRecording take the mutex; clickSourceNote does
// not.
class StandInRecorder : public ScreenRecorderInterface {
public:
    // The call is counted before it may throw. This lets TargetChoice prove that a list the studio
    // already holds is not asked for again. listFails makes it fail the way a recorder without a
    // display would.
    std::vector<CaptureTargetInfo> listTargets() override {
        std::lock_guard lock(mutex);
        ++listCalls;
        if (listFails) throw std::runtime_error("No X display");
        return targets;
    }
    // The start is noted, with its target and path, even when startError then makes it throw. The
    // tests can then check what was asked. output is set only when the start succeeds.
    void startRecording(const std::optional<CaptureTargetInfo>& target, const fs::path& outputURL) override {
        std::lock_guard lock(mutex);
        starts.emplace_back(target, outputURL);
        if (!startError.empty()) throw std::runtime_error(startError);
        output = outputURL;
    }
    // A nonempty note makes the studio's status read "Recording. " followed by the note, as
    // WhereTheWindowSystemLimitsClicksTheStatusSaysSo checks.
    std::string clickSourceNote() const override { return note; }
    // stopError is thrown before any copy, so a failed stop leaves no file behind. Otherwise the
    // shared movie is copied over whatever is at the started path, and the studio opens a real
    // movie where it asked for one. This needs a successful startRecording before it and movie
    // set.
    Recording stopRecording() override {
        std::lock_guard lock(mutex);
        ++stops;
        if (!stopError.empty()) throw std::runtime_error(stopError);
        fs::copy_file(movie, output, fs::copy_options::overwrite_existing);
        return {output, events};
    }

    std::mutex mutex;
    std::vector<CaptureTargetInfo> targets;
    bool listFails = false;
    std::string startError, stopError;
    // Empty means clicks come from every source and the status stays plain "Recording".
    std::string note;  // where clicks come from, when the window system limits it
    fs::path movie;
    std::vector<InteractionEvent> events;
    // listCalls counts listTargets calls and stops counts stopRecording calls. starts keeps each
    // start request in order and is cleared by tests that run several takes.
    int listCalls = 0, stops = 0;
    std::vector<std::pair<std::optional<CaptureTargetInfo>, fs::path>> starts;
    // The path of the last successful start, and the file stopRecording copies the movie into.
    fs::path output;
};

// Each event gets a fresh random id, so two events with equal fields still compare unequal. The
// role, title and app default to empty, which exercises the step titles' fallbacks.
InteractionEvent event(InteractionKind kind, double t, std::string role = "", std::string title = "",
                       std::string app = "") {
    InteractionEvent e;
    e.id = Uuid::random();
    e.kind = kind;
    e.t = t;
    e.axRole = std::move(role);
    e.axTitle = std::move(title);
    e.appName = std::move(app);
    return e;
}

// The cases cover the title and detail fallbacks. An empty title uses the role with "AX" removed:
// "AXButton" becomes "Button" and "AXMenuAXItem" becomes "MenuItem". An empty app gives "Linux
// window", and an empty role leaves "Click " with its trailing space.
TEST(GuideSteps, FromClicks) {
    const struct {
        InteractionEvent event;
        const char* title;
        const char* detail;
    } cases[] = {
        {event(InteractionKind::click, 1.5, "AXButton", "Save", "Notes"), "Click Save", "Notes"},
        {event(InteractionKind::click, 2, "AXButton", "", ""), "Click Button", "Linux window"},
        {event(InteractionKind::doubleClick, 3, "AXRow", "Report.txt", "Files"), "Double-click Report.txt",
         "Files"},
        {event(InteractionKind::click, 4, "AXMenuAXItem", "", "Editor"), "Click MenuItem", "Editor"},
        {event(InteractionKind::click, 5, "", "", ""), "Click ", "Linux window"},
    };
    // A move after each click, and a scroll at the end, must produce no step. Only the five clicks
    // and double-clicks become steps, in order and numbered from 1.
    std::vector<InteractionEvent> events;
    for (const auto& c : cases) {
        events.push_back(c.event);
        events.push_back(event(InteractionKind::move, c.event.t + 0.1));
    }
    events.push_back(event(InteractionKind::scroll, 9, "AXPointer"));

    const std::vector<SOPStep> steps = guideStepsFromClicks(events);
    ASSERT_EQ(steps.size(), std::size(cases));
    // clickCount counts the double-click too: four clicks and one double-click make 5.
    EXPECT_EQ(clickCount(events), static_cast<std::int64_t>(std::size(cases)));
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(steps[k].stepNumber, static_cast<std::int64_t>(k + 1));
        EXPECT_EQ(steps[k].timestamp, cases[k].event.t);
        EXPECT_EQ(steps[k].actionTitle, cases[k].title);
        EXPECT_EQ(steps[k].axRole, cases[k].event.axRole);
        EXPECT_EQ(steps[k].detail, cases[k].detail);
        EXPECT_NE(steps[k].id, Uuid());
        if (k > 0) EXPECT_NE(steps[k].id, steps[k - 1].id);
    }
}

// The take's movie is a real shared clip. The display is listed before the window, so "the first
// target" means the display. The answers object queues the replies to the project panels'
// questions.
class StudioRecordTest : public StudioCommandTest {
protected:
    void SetUp() override {
        StudioCommandTest::SetUp();
        recorder->movie = StudioMedia::shared().clip();
        recorder->targets = {display, window};
        studio->setRecorder(recorder);
        studio->setProjectPanels(std::make_unique<AnsweringProjectPanels>(answers));
    }

    bool waitForToggle() {
        return waitUntil([&] { return !studio->isTogglingRecording(); }, 30000);
    }

    void record() {
        // A take after a take replaces unsaved changes: the test lets them go.
        if (studio->hasUnsavedChanges()) answers->changes.push_back(ProjectPanels::UnsavedChanges::discard);
        studio->toggleRecording();
        ASSERT_TRUE(waitForToggle());
        ASSERT_TRUE(studio->isRecording());
    }

    // Listed first, this is the target a take falls back to when no valid selection exists.
    CaptureTargetInfo display{"display-1", "Display 1 (1920×1080)", "Full Display", true, 1920, 1080, {}, 1};
    // Its id "win-42" is the one the tests select.
    CaptureTargetInfo window{"win-42", "Editor", "Notes", false, 800, 600, 42, {}};
    std::shared_ptr<StandInRecorder> recorder = std::make_shared<StandInRecorder>();
    std::shared_ptr<ProjectAnswers> answers = std::make_shared<ProjectAnswers>();
};

// The second toggle comes while the first start is still in progress. It must not start a second
// take, so starts holds one entry and stops stays 0.
TEST_F(StudioRecordTest, TwoQuickTogglesStartOneRecording) {
    studio->setSelectedTargetID(QStringLiteral("win-42"));
    studio->toggleRecording();
    EXPECT_TRUE(studio->isTogglingRecording());
    studio->toggleRecording();  // still starting: ignored
    ASSERT_TRUE(waitForToggle());

    EXPECT_TRUE(studio->isRecording());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Recording"));
    EXPECT_EQ(studio->availableTargets(), recorder->targets);
    ASSERT_EQ(recorder->starts.size(), 1u);
    EXPECT_EQ(recorder->starts[0].first, window);
    const std::string output = recorder->starts[0].second.string();
    // The take is written as capture-<digits>.mov directly inside the working folder, which the
    // start creates.
    EXPECT_TRUE(std::regex_match(output, std::regex(workingFolder().string() + "/capture-[0-9]+\\.mov")))
        << output;
    EXPECT_TRUE(fs::is_directory(workingFolder()));
    EXPECT_EQ(recorder->stops, 0);
}

TEST_F(StudioRecordTest, WhereTheWindowSystemLimitsClicksTheStatusSaysSo) {
    recorder->note =
        "Clicks on Wayland come from the accessibility bus: clicks on apps that do not expose it are not "
        "recorded";
    record();
    EXPECT_EQ(
        studio->statusLabel(),
        QStringLiteral("Recording. Clicks on Wayland come from the accessibility bus: clicks on apps that do "
                       "not expose it are not recorded"));
}

// Clearing the studio's targets before each case forces a fresh listTargets call. A selection
// missing from the list falls back to the first target, the display. A failed list passes no
// target at all, leaving the choice to the recorder.
TEST_F(StudioRecordTest, TargetChoice) {
    const struct {
        const char* name;
        bool listFails;
        std::optional<QString> selected;
        std::optional<CaptureTargetInfo> expected;
    } cases[] = {
        {"nothing selected: the first", false, std::nullopt, display},
        {"selection no longer listed: the first", false, QStringLiteral("win-7"), display},
        {"no list: the recorder chooses", true, QStringLiteral("win-42"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->listFails = c.listFails;
        recorder->starts.clear();
        studio->setAvailableTargets({});
        studio->setSelectedTargetID(c.selected);
        record();
        ASSERT_EQ(recorder->starts.size(), 1u);
        EXPECT_EQ(recorder->starts[0].first, c.expected);
        studio->toggleRecording();  // stop
        ASSERT_TRUE(waitForToggle());
    }
    // A known list is not asked for again.
    recorder->listFails = false;
    studio->setAvailableTargets({window});
    const int listed = recorder->listCalls;
    record();
    EXPECT_EQ(recorder->listCalls, listed);
}

// The demo project's filler cuts, cleaned audio and dubbed audio belong to its own sound, and a
// take must drop all three. The move among the recorder's events is kept but is not counted as a
// click.
TEST_F(StudioRecordTest, ARecordingWithClicksBecomesTheProject) {
    // What the demo measured on its own voice does not carry over to a take.
    ASSERT_FALSE(studio->fillerCuts().empty());
    studio->setCleanedAudioURL(StudioMedia::shared().path("cleaned.wav"));
    studio->setDubbedAudioURLs({{QStringLiteral("ja"), StudioMedia::shared().path("ja.wav")}});
    recorder->events = {event(InteractionKind::move, 0.2),
                        event(InteractionKind::click, 0.5, "AXButton", "Save", "lumaquill-test-app"),
                        event(InteractionKind::doubleClick, 1.2, "AXButton", "", "")};
    record();
    studio->toggleRecording();
    EXPECT_TRUE(studio->isTogglingRecording());
    ASSERT_TRUE(waitForToggle());

    EXPECT_FALSE(studio->isRecording());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Captured 2 clicks"));
    EXPECT_EQ(studio->sourceVideoURL(), recorder->output);
    EXPECT_EQ(studio->projectTitle(),
              QString::fromStdString(recorder->output.stem().string()) + ".pelliwick");
    // This is the length of the clip that stopRecording copied.
    EXPECT_NEAR(studio->duration(), 2.0, 0.04);
    EXPECT_EQ(studio->events(), recorder->events);
    ASSERT_EQ(studio->sopSteps().size(), 2u);
    EXPECT_EQ(studio->sopSteps()[0].actionTitle, "Click Save");
    EXPECT_EQ(studio->sopSteps()[0].detail, "lumaquill-test-app");
    EXPECT_EQ(studio->sopSteps()[1].actionTitle, "Double-click Button");
    EXPECT_EQ(studio->sopSteps()[1].detail, "Linux window");
    // There is one timeline entry per 1/60 s, rounded up: 2.0 s gives 120 entries, and 2.01 s
    // gives ceil(120.6), which is 121.
    EXPECT_EQ(studio->bakedTimeline().size(), static_cast<std::size_t>(std::ceil(studio->duration() * 60)));
    EXPECT_TRUE(studio->fillerCuts().empty());
    EXPECT_EQ(studio->cleanedAudioURL(), std::nullopt);
    EXPECT_TRUE(studio->dubbedAudioURLs().empty());
    EXPECT_NEAR(studio->effectiveDuration(), studio->duration(), 1.0 / 60);  // nothing cut
    EXPECT_EQ(studio->waveformPeaks().size(), 96u);                          // the take's own sound
    EXPECT_TRUE(studio->hasUnsavedChanges());
}

// Starting a take over unsaved changes asks first, as New and Open do.
TEST_F(StudioRecordTest, StartingOverUnsavedChangesAsksFirst) {
    // Cancel, or Save whose location panel is cancelled, stops the take before it starts. Don't
    // Save starts it at once. Save with a location writes the manifest first and then starts.
    const struct {
        const char* name;
        ProjectPanels::UnsavedChanges answer;
        std::optional<fs::path> location;  // for Save
        bool records;
        bool saved;
    } cases[] = {
        {"cancel", ProjectPanels::UnsavedChanges::cancel, std::nullopt, false, false},
        {"save, then its location cancelled", ProjectPanels::UnsavedChanges::save, std::nullopt, false,
         false},
        {"don't save", ProjectPanels::UnsavedChanges::discard, std::nullopt, true, false},
        {"save", ProjectPanels::UnsavedChanges::save, dir / "Before.pelliwick", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (studio->isRecording()) {
            studio->toggleRecording();
            ASSERT_TRUE(waitForToggle());
        }
        // Flipping captions on each pass makes an unsaved change again, even after the previous
        // case saved.
        studio->edit(edits::SetShowCaptions{!studio->showCaptions()});
        ASSERT_TRUE(studio->hasUnsavedChanges());
        recorder->starts.clear();
        answers->asked.clear();
        answers->changes = {c.answer};
        answers->locations = {c.location};

        const QString title = studio->projectTitle();
        studio->toggleRecording();
        // The question is asked before toggleRecording returns, so it can be checked right away.
        ASSERT_FALSE(answers->asked.empty());
        EXPECT_EQ(answers->asked.front(), QStringLiteral("changes ") + title);
        if (c.records) {
            ASSERT_TRUE(waitUntil([&] { return studio->isRecording(); }, 30000));
            ASSERT_TRUE(waitForToggle());
        } else {
            // Draining the workers and the event queue gives a stray start time to show in
            // isRecording or in starts.
            WorkerPool::shared().waitUntilIdle();
            QCoreApplication::processEvents();
            EXPECT_FALSE(studio->isRecording());
            EXPECT_FALSE(studio->isTogglingRecording());
        }
        EXPECT_EQ(recorder->starts.size(), c.records ? 1u : 0u);
        if (c.saved) EXPECT_TRUE(fs::exists(*c.location / ProjectDocument::manifestName));
    }
}

// The demo project starts out with steps. A take with no events at all replaces them with none.
TEST_F(StudioRecordTest, EventListsWithoutClicksOrWithoutAnything) {
    ASSERT_FALSE(studio->sopSteps().empty());
    record();
    studio->toggleRecording();  // no events at all: the take has none, nor steps
    ASSERT_TRUE(waitForToggle());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Captured 0 clicks"));
    EXPECT_TRUE(studio->events().empty());
    EXPECT_TRUE(studio->sopSteps().empty());

    // Moves and scrolls are kept as events but still count as zero clicks and make no steps.
    recorder->events = {event(InteractionKind::move, 0.2), event(InteractionKind::scroll, 0.4, "AXPointer")};
    record();
    studio->toggleRecording();
    ASSERT_TRUE(waitForToggle());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Captured 0 clicks"));
    EXPECT_EQ(studio->events(), recorder->events);
    EXPECT_TRUE(studio->sopSteps().empty());
}

// A failed start leaves the studio idle and shows the recorder's message as the status.
TEST_F(StudioRecordTest, FailuresShowTheRecordersMessage) {
    recorder->startError = "Recording writer failed: Cannot add video input";
    studio->toggleRecording();
    ASSERT_TRUE(waitForToggle());
    EXPECT_FALSE(studio->isRecording());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Recording writer failed: Cannot add video input"));

    recorder->startError.clear();
    record();
    recorder->stopError = "Recording writer failed: Recorder busy";
    // A failed stop also shows the message, and the project title is unchanged, so the failed take
    // replaced nothing.
    const QString title = studio->projectTitle();
    studio->toggleRecording();
    ASSERT_TRUE(waitForToggle());
    EXPECT_FALSE(studio->isRecording());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Recording writer failed: Recorder busy"));
    EXPECT_EQ(studio->projectTitle(), title);
}

// With no recorder set, the failure is reported at once, with no toggle in progress. The working
// folder is not created, unlike a real start, which creates it.
TEST_F(StudioCommandTest, RecordingWithoutARecorderIsReportedNotFaked) {
    studio->toggleRecording();
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Screen recording is not available"));
    EXPECT_FALSE(studio->isRecording());
    EXPECT_FALSE(studio->isTogglingRecording());
    EXPECT_FALSE(fs::exists(workingFolder()));
}

}  // namespace
}  // namespace lumaquill
