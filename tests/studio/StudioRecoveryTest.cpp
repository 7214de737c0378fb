// Autosaved recovery copies: written while there are unsaved changes, removed once saved, offered
// and restored by the next studio, a recording in progress included; and a studio program killed
// outright leaves its work for the next start.

#include <QProcess>
#include <csignal>

#include "studio/ProjectTestSupport.h"
#include "studio/RecoveryStore.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
namespace fs = std::filesystem;

// Ends a studio as a crash would, as far as its recovery copy goes: the copy stays, and its lock
// goes once the studio's last pending work (which may hold the session) is gone.
void endWithoutSettling(std::unique_ptr<StudioViewModel>& studio) {
    studio.reset();
    WorkerPool::shared().waitUntilIdle();
    QCoreApplication::processEvents();
}

std::vector<InteractionEvent> twoClicks() {
    std::vector<InteractionEvent> events(2);
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i].id = Uuid::random();
        events[i].kind = InteractionKind::click;
        events[i].t = 0.5 + i;
        events[i].x = 0.3;
        events[i].y = 0.6;
    }
    return events;
}

TEST_F(StudioProjectTest, AutosaveWritesACopyThatTheNextStudioRestores) {
    studio->enableRecovery(50);
    ASSERT_NE(studio->recoverySession(), nullptr);
    const fs::path copy = studio->recoverySession()->file();
    EXPECT_EQ(copy.parent_path(), workingFolder() / "Recovery");
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(copy));  // nothing unsaved yet

    const std::vector<InteractionEvent> events = twoClicks();
    studio->setEvents(events);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(copy); }, 10000));
    EXPECT_EQ(ProjectDocument::readManifestFile(copy).events, events);

    // A save leaves nothing to recover.
    ASSERT_TRUE(save(*studio, dir / "Kept.pelliwick"));
    EXPECT_FALSE(fs::exists(copy));

    // Another edit, then the studio ends without settling it (as a crash leaves it).
    studio->setShowCaptions(false);
    ASSERT_TRUE(waitUntil(
        [&] { return fs::exists(copy) && !ProjectDocument::readManifestFile(copy).showCaptions; }, 10000));
    endWithoutSettling(studio);
    ASSERT_TRUE(fs::exists(copy));

    auto next = newStudio();
    answers->restores = {true};
    next->offerRecovery();
    EXPECT_EQ(answers->asked, (std::vector<QString>{"restore Launch.pelliwick"}));
    EXPECT_EQ(next->events(), events);
    EXPECT_FALSE(next->showCaptions());
    EXPECT_TRUE(next->hasUnsavedChanges());
    EXPECT_EQ(next->projectFolder(), dir / "Kept.pelliwick");
    EXPECT_EQ(next->statusLabel(), QStringLiteral("Restored Launch.pelliwick"));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(recovery::pending(workingFolder() / "Recovery").empty());
}

TEST_F(StudioProjectTest, DeclinedCopiesAreDiscardedAndLiveStudiosCopiesAreNotOffered) {
    auto other = newStudio();
    other->enableRecovery(50);
    other->setEvents(twoClicks());
    ASSERT_TRUE(waitUntil([&] { return fs::exists(other->recoverySession()->file()); }, 10000));
    // Its studio still runs: not offered.
    studio->offerRecovery();
    EXPECT_TRUE(answers->asked.empty());

    const fs::path copy = other->recoverySession()->file();
    endWithoutSettling(other);
    answers->restores = {false};
    studio->offerRecovery();
    EXPECT_EQ(answers->asked.size(), 1u);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("Launch.pelliwick"));
    EXPECT_FALSE(studio->hasUnsavedChanges());
}

// Starts a "recording" whose movie the test writes: a fragmented movie cut off mid-way, as a
// recorder killed while writing leaves it.
class FragmentWritingRecorder : public ScreenRecorderInterface {
public:
    std::vector<CaptureTargetInfo> listTargets() override { return {}; }
    void startRecording(const std::optional<CaptureTargetInfo>&, const fs::path& outputURL) override {
        runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=3", "-c:v", "libx264", "-g",
                   "15", "-pix_fmt", "yuv420p", "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
                   outputURL.string()});
        fs::resize_file(outputURL, fs::file_size(outputURL) * 2 / 3);
        output = outputURL;
    }
    Recording stopRecording() override { throw std::runtime_error("not stopped in this test"); }
    fs::path output;
};

TEST_F(StudioProjectTest, ARecordingInProgressIsRecovered) {
    auto recorder = std::make_shared<FragmentWritingRecorder>();
    studio->setRecorder(recorder);
    studio->enableRecovery(50);
    const fs::path copy = studio->recoverySession()->file();
    studio->toggleRecording();
    ASSERT_TRUE(waitUntil([&] { return studio->isRecording(); }, 60000))
        << studio->statusLabel().toStdString();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(copy); }, 10000));
    endWithoutSettling(studio);

    const auto left = recovery::pending(workingFolder() / "Recovery");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().recordingInProgress, recorder->output);
    EXPECT_EQ(recorder->output.parent_path(), workingFolder());

    auto next = newStudio();
    QSignalSpy imported(next.get(), &StudioViewModel::importFinished);
    next->restoreRecovery(left.front());
    ASSERT_TRUE(waitUntil([&] { return imported.count() == 1; }, 60000));
    EXPECT_EQ(next->sourceVideoURL(), recorder->output);
    EXPECT_EQ(next->projectTitle().toStdString(), recorder->output.stem().string() + ".pelliwick");
    EXPECT_GT(next->duration(), 0.4);
    EXPECT_LT(next->duration(), 3.0);
    EXPECT_NE(next->videoFrameGenerator(), nullptr);
    EXPECT_TRUE(next->hasUnsavedChanges());
}

TEST_F(StudioProjectTest, AStudioKilledMidEditLeavesItsWorkForTheNextStart) {
    const fs::path movie = StudioMedia::shared().clip();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(name));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString((dir / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
    QProcess program;
    program.setProcessEnvironment(env);
    // The movie handed to the window is imported: an unsaved change the autosave picks up.
    program.start(QStringLiteral(LUMAQUILL_EXECUTABLE), {QString::fromStdString(movie.string())});
    ASSERT_TRUE(program.waitForStarted());
    const fs::path folder = workingFolder() / "Recovery";
    const auto copyWritten = [&] {
        for (const auto& name : entries(folder)) {
            if (name.ends_with(".json") && readBytes(folder / name).find("clip.mp4") != std::string::npos)
                return true;
        }
        return false;
    };
    const bool written =
        waitUntil([&] { return copyWritten() || program.state() == QProcess::NotRunning; }, 60000);
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    program.waitForFinished();
    ASSERT_TRUE(written && copyWritten()) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);

    const auto left = recovery::pending(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().manifest.title, "clip.pelliwick");
    auto next = newStudio();
    next->restoreRecovery(left.front());
    // A copy restores only files of the studio's working folder (or of its saved project): the
    // movie imported from elsewhere is named as missing, to be imported again.
    EXPECT_EQ(next->sourceVideoURL(), std::nullopt);
    EXPECT_EQ(next->statusLabel().toStdString(), "Restored clip.pelliwick · missing " + movie.string());
    EXPECT_EQ(next->projectTitle(), QStringLiteral("clip.pelliwick"));
    EXPECT_TRUE(next->hasUnsavedChanges());
}

}  // namespace
}  // namespace lumaquill
