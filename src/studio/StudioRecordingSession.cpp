/*
 * Drives the recorder through start, stop, pause and resume, running each blocking recorder call
 * on a worker with runInBackground and finishing on the main thread in a callback that receives
 * the session. toggling_ is set before such a call and cleared by its completion handlers, so a
 * toggle, pause or resume in the meantime returns early. Starting lists capture targets when the
 * studio has none, picks the selected or first target and records into the working capture movie.
 * Stopping imports that movie, and only when importFinished arrives do the recording's events
 * become a new take. Paused time is measured against clock_ so elapsedSeconds leaves it out.
 */
#include "studio/StudioRecordingSession.h"

#include <QGuiApplication>
#include <QWindow>
#include <exception>
#include <memory>
#include <utility>

#include "studio/ErrorText.h"
#include "studio/MainThread.h"
#include "studio/StudioViewModel.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace {

const QString kNoElementLookup = QStringLiteral(
    "Element lookup is unavailable (the desktop's accessibility could not be switched on): clicks are "
    "recorded without element names");

// Whether a point of the screen (device pixels) lies on one of this program's visible windows.
bool onOwnWindow(ScreenPoint point) {
    // Window geometry is in logical pixels and the point in device pixels, so each frame edge is
    // scaled by that window's ratio; a frame at x 100, width 800, ratio 2 covers device x from 200
    // up to, not including, 1800.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Hidden windows are skipped, so clicks where they would lie still become events.
        if (!window->isVisible()) continue;
        const qreal ratio = window->devicePixelRatio();
        const QRect frame = window->frameGeometry();
        if (point.x >= frame.x() * ratio && point.x < (frame.x() + frame.width()) * ratio &&
            point.y >= frame.y() * ratio && point.y < (frame.y() + frame.height()) * ratio)
            return true;
    }
    return false;
}

}  // namespace

// Parented to the studio, so Qt deletes the session with it and studio_ stays valid for the
// session's whole life.
StudioRecordingSession::StudioRecordingSession(StudioViewModel& studio) : QObject(&studio), studio_(studio) {}

// ---- recording -------------------------------------------------------------------------------

void StudioRecordingSession::toggle() {
    if (toggling_) return;
    if (!recorder_) {
        // isRecording is forced back to false so the studio never reports a recording that cannot
        // run.
        studio_.setIsRecording(false);
        studio_.setStatusLabel(QStringLiteral("Screen recording is not available"));
        return;
    }
    // Only a start asks; a stop never waits on the answer. changesSettled_ is true just for the
    // re-entered toggle so that pass skips the question, and false again afterwards so later
    // starts ask anew.
    if (!studio_.isRecording() && studio_.hasUnsavedChanges() && !changesSettled_) {
        // A take replaces the project's data: unsaved changes are saved or discarded first.
        studio_.whenChangesSettled([this] {
            changesSettled_ = true;
            toggle();
            changesSettled_ = false;
        });
        return;
    }
    toggling_ = true;

    // Copied into the worker lambdas so the recorder stays alive for the call even if setRecorder
    // replaces recorder_ meanwhile.
    const std::shared_ptr<ScreenRecorderInterface> recorder = recorder_;
    if (studio_.isRecording()) {
        runInBackground(
            this, [recorder] { return recorder->stopRecording(); },
            [](StudioRecordingSession& session, std::future<ScreenRecorderInterface::Recording> stopped) {
                StudioViewModel& studio = session.studio_;
                ScreenRecorderInterface::Recording recording;
                try {
                    recording = stopped.get();
                } catch (const std::exception& error) {
                    // A failed stop still leaves the session unpaused and not recording, clears
                    // the studio's note of the running recording and puts the error text in the
                    // status.
                    session.setPaused(false);
                    studio.setIsRecording(false);
                    studio.noteRecordingStarted(std::nullopt);
                    studio.setStatusLabel(errorText(error));
                    session.toggling_ = false;
                    return;
                }
                session.setPaused(false);
                studio.setIsRecording(false);
                studio.noteRecordingStarted(std::nullopt);
                // The movie becomes the project once its import has applied everything; a refused
                // import ends the toggle with its reason in the status line.
                const std::filesystem::path movie = recording.videoURL;
                // Both connections live in shared storage so whichever signal fires first
                // disconnects both; otherwise a later, unrelated import would run finish or clear
                // toggling_ again.
                auto links = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
                const auto unlink = [links] {
                    QObject::disconnect(links->first);
                    QObject::disconnect(links->second);
                };
                links->first = connect(&studio, &StudioViewModel::importFinished, &session,
                                       [&session, unlink, recording = std::move(recording)]() mutable {
                                           ScreenRecorderInterface::Recording made = std::move(recording);
                                           unlink();
                                           session.finish(std::move(made));
                                       });
                links->second =
                    connect(&studio, &StudioViewModel::importFailed, &session, [&session, unlink] {
                        unlink();
                        session.toggling_ = false;
                    });
                // The connections exist before the import begins, so even a signal emitted during
                // importVideo itself is caught.
                studio.importVideo(movie);
            });
        return;
    }

    // Targets are listed only while the studio holds none; otherwise the worker returns nullopt
    // and start keeps the existing list.
    const bool listTargets = studio_.availableTargets().empty();
    runInBackground(
        this,
        [recorder, listTargets]() -> std::optional<std::vector<CaptureTargetInfo>> {
            if (!listTargets) return std::nullopt;
            try {
                return recorder->listTargets();
            } catch (const std::exception&) {
                // An empty list leads start to pass no target, leaving the choice to the recorder.
                return std::vector<CaptureTargetInfo>{};  // no list: the recorder chooses
            }
        },
        [](StudioRecordingSession& session,
           std::future<std::optional<std::vector<CaptureTargetInfo>>> listed) {
            session.start(listed.get());
        });
}

void StudioRecordingSession::start(std::optional<std::vector<CaptureTargetInfo>> listed) {
    if (listed) studio_.setAvailableTargets(std::move(*listed));

    std::optional<CaptureTargetInfo> target;
    // A selected id no longer in the list falls back to the first listed target; an empty list
    // leaves target empty.
    if (studio_.selectedTargetID()) {
        const std::string wanted = studio_.selectedTargetID()->toStdString();
        for (const auto& candidate : studio_.availableTargets()) {
            if (candidate.id == wanted) {
                target = candidate;
                break;
            }
        }
    }
    if (!target && !studio_.availableTargets().empty()) target = studio_.availableTargets().front();

    workingfiles::ensureFolder();  // may fail: the recorder reports it
    const std::filesystem::path output = workingfiles::captureMovie();
    // Installed on every start, before the recorder begins, so clicks on this program's windows
    // are filtered from the first event.
    recorder_->ignorePointsWhere(&onOwnWindow);

    runInBackground(
        this, [recorder = recorder_, target, output] { recorder->startRecording(target, output); },
        [output, recorder = recorder_](StudioRecordingSession& session, std::future<void> started) {
            StudioViewModel& studio = session.studio_;
            try {
                started.get();
            } catch (const std::exception& error) {
                studio.setStatusLabel(errorText(error));
                session.toggling_ = false;
                return;
            }
            // The clock and pause counters reset only after the recorder has really started, so a
            // failed start changes none of them.
            session.clock_.start();
            session.pausedMs_ = 0;
            session.pauseStartedMs_ = -1;
            studio.setIsRecording(true);
            studio.noteRecordingStarted(output);
            // Where the window system limits what the tracker sees (Wayland), or clicks cannot
            // name their elements, the status says so.
            QString status = QStringLiteral("Recording");
            // The status grows per condition, for example "Recording. <note>. <element lookup
            // notice>".
            const std::string note = recorder->clickSourceNote();
            if (!note.empty()) status += QStringLiteral(". %1").arg(QString::fromStdString(note));
            if (!recorder->elementLookupAvailable()) status += QStringLiteral(". %1").arg(kNoElementLookup);
            studio.setStatusLabel(status);
            session.toggling_ = false;
        });
}

void StudioRecordingSession::pause() { holdOrResume(true); }

void StudioRecordingSession::resume() { holdOrResume(false); }

// The recorder's pause and resume wait for the sample in hand, so they run on a worker like its
// other calls; a toggle meanwhile is ignored, as while starting or stopping.
void StudioRecordingSession::holdOrResume(bool hold) {
    // Ignored unless a recording runs, the wanted state differs from paused_, nothing else is on
    // its way and a recorder exists.
    if (!studio_.isRecording() || paused_ == hold || toggling_ || !recorder_) return;
    toggling_ = true;
    // The clock is read when the pause is asked for, so the wait for the recorder's worker already
    // counts as paused time.
    const qint64 requestedMs = clock_.elapsed();
    runInBackground(
        this,
        [recorder = recorder_, hold] {
            if (hold)
                recorder->pauseRecording();
            else
                recorder->resumeRecording();
        },
        [hold, requestedMs](StudioRecordingSession& session, std::future<void> done) {
            // Cleared before get() so a failed pause or resume still lets later calls through; on
            // failure paused_ keeps its value.
            session.toggling_ = false;
            try {
                done.get();
            } catch (const std::exception& error) {
                session.studio_.setStatusLabel(errorText(error));
                return;
            }
            if (hold) session.pauseStartedMs_ = requestedMs;
            session.setPaused(hold);
            session.studio_.setStatusLabel(hold ? QStringLiteral("Paused") : QStringLiteral("Recording"));
        });
}

void StudioRecordingSession::setPaused(bool paused) {
    // Closing a pause adds its length: opened at 5000 ms and closed at 8000 ms adds 3000, and -1
    // marks no open pause. This runs even when paused_ is already false, so a stop closes any open
    // pause too.
    if (!paused && pauseStartedMs_ >= 0) {
        pausedMs_ += clock_.elapsed() - pauseStartedMs_;
        pauseStartedMs_ = -1;
    }
    if (paused_ == paused) return;
    paused_ = paused;
    emit pausedChanged();
}

double StudioRecordingSession::elapsedSeconds() const {
    // clock_ is invalid until the first successful start.
    if (!studio_.isRecording() || !clock_.isValid()) return 0;
    const qint64 now = clock_.elapsed();
    // An open pause is left out as well: 10000 ms on the clock, 2000 closed and a pause open since
    // 7000 give (10000 - 2000 - 3000) / 1000 = 5 s.
    const qint64 open = pauseStartedMs_ >= 0 ? now - pauseStartedMs_ : 0;
    return double(now - pausedMs_ - open) / 1000.0;
}

void StudioRecordingSession::finish(ScreenRecorderInterface::Recording recording) {
    // Counted before the events are moved into the new take.
    const std::int64_t clicks = clickCount(recording.events);
    studio_.startNewTake(std::move(recording.events));
    studio_.setStatusLabel(QStringLiteral("Captured %1 clicks").arg(clicks));
    toggling_ = false;
}

}  // namespace lumaquill
