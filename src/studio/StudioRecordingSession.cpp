#include "studio/StudioRecordingSession.h"

#include <exception>
#include <memory>
#include <utility>

#include "studio/MainThread.h"
#include "studio/StudioViewModel.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace {

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

StudioRecordingSession::StudioRecordingSession(StudioViewModel& studio) : QObject(&studio), studio_(studio) {}

// ---- recording -------------------------------------------------------------------------------

void StudioRecordingSession::toggle() {
    if (toggling_) return;
    if (!recorder_) {
        studio_.setIsRecording(false);
        studio_.setStatusLabel(QStringLiteral("Screen recording is not available"));
        return;
    }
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
                    studio.setIsRecording(false);
                    studio.noteRecordingStarted(std::nullopt);
                    studio.setStatusLabel(errorText(error));
                    session.toggling_ = false;
                    return;
                }
                studio.setIsRecording(false);
                studio.noteRecordingStarted(std::nullopt);
                // The movie becomes the project once its import has applied everything; a refused
                // import ends the toggle with its reason in the status line.
                const std::filesystem::path movie = recording.videoURL;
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
                studio.importVideo(movie);
            });
        return;
    }

    const bool listTargets = studio_.availableTargets().empty();
    runInBackground(
        this,
        [recorder, listTargets]() -> std::optional<std::vector<CaptureTargetInfo>> {
            if (!listTargets) return std::nullopt;
            try {
                return recorder->listTargets();
            } catch (const std::exception&) {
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
            studio.setIsRecording(true);
            studio.noteRecordingStarted(output);
            // Where the window system limits what the tracker sees (Wayland), the status says so.
            const std::string note = recorder->clickSourceNote();
            studio.setStatusLabel(note.empty()
                                      ? QStringLiteral("Recording")
                                      : QStringLiteral("Recording. %1").arg(QString::fromStdString(note)));
            session.toggling_ = false;
        });
}

void StudioRecordingSession::finish(ScreenRecorderInterface::Recording recording) {
    const std::int64_t clicks = clickCount(recording.events);
    studio_.startNewTake(std::move(recording.events));
    studio_.setStatusLabel(QStringLiteral("Captured %1 clicks").arg(clicks));
    toggling_ = false;
}

}  // namespace lumaquill
