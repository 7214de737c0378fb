// The recorder's states and failures on the real X11 platform: busy guards, a stop in Idle, no X
// display, an output folder that cannot be made, no sound server.

#include <condition_variable>
#include <future>
#include <mutex>

#include "CaptureSupport.h"
#include "common/SmallDisk.h"
#include "engine/capture/RecorderError.h"
#include "engine/capture/ScreenRecorder.h"
#include "engine/capture/x11/X11CapturePlatform.h"
#include "engine/capture/x11/X11TrackerPlatform.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;

// The X11 capture service, holding its content query until the test lets it go, so that a start
// stays in progress for as long as the test needs.
class HeldCapturePlatform : public x11::X11CapturePlatform {
public:
    // Marks the query as asked and wakes any waiter, then blocks here until release() is called,
    // so the thread running startRecording stays inside the start while the test thread acts on
    // the recorder. After release, the real X11 content query supplies the result.
    ShareableContent shareableContent() override {
        std::unique_lock lock(mutex_);
        asked_ = true;
        // The notify must come before the wait below: waiting on changed_ unlocks mutex_, which
        // lets waitUntilAsked see asked_ and lets release() take the lock.
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return X11CapturePlatform::shareableContent();
    }
    // Blocks the test thread until shareableContent has been entered. The predicate also covers a
    // query that came before this call, because asked_ is already true and the wait returns at
    // once.
    void waitUntilAsked() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return asked_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        // The flag is set under the same mutex that the waiter checks, so a notify that comes
        // before the wait starts cannot be lost.
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;
    // Nothing resets this flag, so once released, any later content query returns without waiting.
    bool released_ = false;
};

// Sets an environment variable for a scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // The old value is copied into a std::string before setenv or unsetenv runs, because those
        // calls may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Restores the variable as it was before the constructor ran: it is set back to the saved
    // value, or removed if it was unset before.
    ~ScopedEnvironment() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A stop with no start neither throws nor needs capture services. It returns the fixed fallback
// path with no events.
TEST(RecorderState, StopInIdleReturnsTheFallbackMovieAndNoEvents) {
    auto recorder = ScreenRecorder::makeForX11();
    const ScreenRecorderInterface::Recording recording = recorder->stopRecording();
    EXPECT_EQ(recording.videoURL, std::filesystem::path("/tmp/lumaquill-capture.mov"));
    EXPECT_TRUE(recording.events.empty());
}

TEST(RecorderState, StartWhileRecordingDoesNothingAndStopDuringStartIsBusy) {
    REQUIRE_CAPTURE_SERVICES();
    auto capture = std::make_shared<HeldCapturePlatform>();
    ScreenRecorder recorder(capture, std::make_shared<x11::X11TrackerPlatform>());
    const std::filesystem::path first = scratchFolder() / "state" / "first.mov";
    const std::filesystem::path second = scratchFolder() / "state" / "second.mov";

    // std::launch::async forces a separate thread, since this start blocks in the held query.
    // starting.get() later waits for it and rethrows anything it threw.
    std::future<void> starting =
        std::async(std::launch::async, [&] { recorder.startRecording(std::nullopt, first); });
    // Without this wait, the stop below could run before the start began, take the Idle path and
    // return the fallback movie instead of throwing.
    capture->waitUntilAsked();
    try {
        recorder.stopRecording();
        ADD_FAILURE() << "stop during a start succeeded";
    } catch (const RecorderError& error) {
        EXPECT_EQ(error.kind(), RecorderError::Case::writerFailed);
        EXPECT_STREQ(error.what(), "Recording writer failed: Recorder busy");
    }
    recorder.startRecording(std::nullopt, second);  // a start during a start: nothing happens
    capture->release();
    // The first start only finishes after release. The checks that follow show that the earlier
    // second start created no file and did not replace the first recording.
    starting.get();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(std::filesystem::exists(second));

    recorder.startRecording(std::nullopt, second);  // while recording: nothing happens
    EXPECT_FALSE(std::filesystem::exists(second));
    // Half a second of recording gives the movie frames, so the probe below finds a video stream
    // in the first file.
    pause(0.5);
    const ScreenRecorderInterface::Recording recording = recorder.stopRecording();
    EXPECT_EQ(recording.videoURL, first);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(probe(first)["streams"][0]["codec_name"], "h264");
}

TEST(RecorderState, WithoutAnXDisplayStartAndListingAreDeniedAlike) {
    // With DISPLAY removed for this test's scope, starting and listing targets both fail as
    // permissionDenied, and the recorder stays idle.
    ScopedEnvironment display("DISPLAY", nullptr);
    auto recorder = ScreenRecorder::makeForX11();
    try {
        recorder->startRecording(std::nullopt, std::filesystem::temp_directory_path() / "never.mov");
        ADD_FAILURE() << "start without a display succeeded";
    } catch (const RecorderError& error) {
        EXPECT_EQ(error.kind(), RecorderError::Case::permissionDenied);
    }
    try {
        recorder->listTargets();
        ADD_FAILURE() << "listing without a display succeeded";
    } catch (const RecorderError& error) {
        EXPECT_EQ(error.kind(), RecorderError::Case::permissionDenied);
    }
    EXPECT_FALSE(recorder->isRecording());
}

TEST(RecorderState, AnOutputFolderThatCannotBeMadeFailsTheStart) {
    REQUIRE_CAPTURE_SERVICES();
    // A plain file sits where a folder is needed, so making blocker/sub fails. That failure
    // reaches the caller as std::filesystem::filesystem_error, not as a RecorderError.
    const std::filesystem::path blocker = scratchFolder() / "plain-file";
    { std::ofstream(blocker) << "x"; }
    auto recorder = ScreenRecorder::makeForX11();
    EXPECT_THROW(recorder->startRecording(std::nullopt, blocker / "sub" / "capture.mov"),
                 std::filesystem::filesystem_error);
    EXPECT_FALSE(recorder->isRecording());
    // The recorder is Idle again: a good start works.
    recorder->startRecording(std::nullopt, scratchFolder() / "after-failure.mov");
    EXPECT_TRUE(recorder->isRecording());
    recorder->stopRecording();
}

TEST(RecorderState, ADiskThatFillsFailsTheStopWithItsCauseAndTheNextRecordingWorks) {
    REQUIRE_CAPTURE_SERVICES();
    // 4u << 20 is 4,194,304 bytes. The test is skipped when mounted() reports false.
    SmallDisk disk(4u << 20);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
    auto recorder = ScreenRecorder::makeForX11();
    recorder->startRecording(std::nullopt, disk / "capture.mov");
    pause(0.5);
    disk.fill(0);  // while the recorder writes
    // The pause lets the writer keep writing onto the full disk, so the failure already exists
    // when stop is called.
    pause(1.0);
    try {
        recorder->stopRecording();
        ADD_FAILURE() << "a recording onto a full disk stopped as a success";
    } catch (const RecorderError& error) {
        EXPECT_EQ(error.kind(), RecorderError::Case::writerFailed);
        EXPECT_STREQ(error.what(), "Recording writer failed: No space left on device");
    }
    EXPECT_FALSE(recorder->isRecording());

    // After the disk is emptied, a second recording to the same path succeeds, showing that the
    // writer failure left the recorder able to start again.
    disk.empty();
    recorder->startRecording(std::nullopt, disk / "capture.mov");
    pause(0.5);
    recorder->stopRecording();
    EXPECT_EQ(probe(disk / "capture.mov")["streams"][0]["codec_name"], "h264");
}

TEST(RecorderState, WithoutASoundServerTheMovieHasNoAudioTracks) {
    REQUIRE_CAPTURE_SERVICES();
    // PULSE_SERVER points at a socket path that does not exist, so no sound server can be reached,
    // yet the recording still finishes.
    ScopedEnvironment pulse("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    auto recorder = ScreenRecorder::makeForX11();
    const std::filesystem::path movie = scratchFolder() / "silent.mov";
    recorder->startRecording(std::nullopt, movie);
    pause(1.0);
    recorder->stopRecording();
    const nlohmann::json info = probe(movie);
    // The ASSERT stops the test before the indexing below runs on a missing key, and it prints the
    // whole probe output on failure.
    ASSERT_TRUE(info.contains("streams")) << info.dump();
    ASSERT_EQ(info["streams"].size(), 1u);
    EXPECT_EQ(info["streams"][0]["codec_type"], "video");
}

}  // namespace
}  // namespace lumaquill
