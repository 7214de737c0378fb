/*
 * Runs the headless capture jobs. runListTargets prints the recorder's targets as one JSON array.
 * runRecordVideo validates the launch and blocks SIGINT and SIGTERM. It then records until
 * waitForStop returns on the duration or a signal, stops, commits the events file when asked, and
 * prints the line built by recordResultLine. Every failure ends as one "ERROR: ..." line on the
 * error stream and status 1.
 */
#include "app/RecordJob.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/PortalChoicePreferences.h"
#include "engine/capture/CaptureBackend.h"
#include "engine/capture/RecorderError.h"
#include "engine/capture/ScreenRecorder.h"
#include "engine/common/AtomicFile.h"
#include "engine/model/InteractionEvent.h"
#include "engine/model/Json.h"

namespace lumaquill {

namespace {

// Produces compact one-line JSON, and invalid UTF-8 in titles or paths is replaced with U+FFFD
// instead of throwing.
std::string dumped(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

void printError(std::FILE* err, const std::string& message) {
    std::fprintf(err, "ERROR: %s\n", message.c_str());
    std::fflush(err);
}

// Waits until the duration has passed or SIGINT/SIGTERM arrived (both blocked by the caller). Each
// wait is at most a second, so any duration (and any clock) leaves the signals answered.
void waitForStop(const sigset_t& stopSignals, double seconds) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double left =
            seconds - (double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) * 1e-9);
        // This also ends the wait at once for a NaN duration, since NaN > 0 is false.
        if (!(left > 0)) return;
        // For example, 2.5 seconds is waited as 1, 1 and then 0.5 seconds, unless a signal comes
        // first.
        const double slice = std::min(left, 1.0);
        timespec wait{};
        wait.tv_sec = time_t(slice);
        wait.tv_nsec = long((slice - double(wait.tv_sec)) * 1e9);
        // sigtimedwait returns the signal number when one arrives. A timeout or an interruption
        // returns -1, and the loop measures the time left again.
        if (sigtimedwait(&stopSignals, nullptr, &wait) > 0) return;
    }
}

// The movie path as the recording will find it: nothing there, or a regular file that may be
// replaced. Empty when fine, else the refusal.
std::string outputRefusal(const RecordLaunch& launch) {
    std::error_code error;
    // symlink_status does not follow a link, so a symbolic link at the path is refused as not a
    // regular file.
    const std::filesystem::file_status status = std::filesystem::symlink_status(launch.outputURL, error);
    if (!std::filesystem::exists(status)) return {};
    if (!std::filesystem::is_regular_file(status))
        return RecorderError::outputNotAFile(launch.outputURL.string()).description();
    if (!launch.overwrite) return launch.outputURL.string() + " already exists (--overwrite replaces it)";
    return {};
}

}  // namespace

std::string captureTargetsJson(const std::vector<CaptureTargetInfo>& targets) {
    Json array = Json::array();
    for (const CaptureTargetInfo& target : targets) {
        Json entry;
        entry["id"] = target.id;
        entry["title"] = target.title;
        entry["appName"] = target.appName;
        entry["isDisplay"] = target.isDisplay;
        entry["width"] = target.width;
        entry["height"] = target.height;
        // Absent ids are written as JSON null, so every entry has the same keys.
        entry["windowID"] = target.windowID ? Json(*target.windowID) : Json(nullptr);
        entry["displayID"] = target.displayID ? Json(*target.displayID) : Json(nullptr);
        array.push_back(std::move(entry));
    }
    return dumped(array);
}

std::string recordResultLine(const std::string& output, long long frames, double duration,
                             const std::vector<InteractionEvent>& events, bool elementLookup) {
    Json line;
    line["ok"] = true;
    line["output"] = output;
    line["frames"] = frames;
    // The duration is rounded to milliseconds, so 12.34567 becomes 12.346.
    line["duration"] = std::round(duration * 1000) / 1000;
    line["events"] = events.size();
    line["clicks"] = clickCount(events);
    line["ax"] = elementLookup ? "on" : "unavailable";
    return dumped(line);
}

int runListTargets(std::FILE* out, std::FILE* err) {
    try {
        const std::vector<CaptureTargetInfo> targets =
            makeScreenRecorder({}, std::make_shared<PortalChoicePreferences>())->listTargets();
        std::fprintf(out, "%s\n", captureTargetsJson(targets).c_str());
        std::fflush(out);
        return 0;
    } catch (const std::exception& error) {
        printError(err, error.what());
        return 1;
    }
}

int runRecordVideo(const RecordLaunch& launch, std::FILE* out, std::FILE* err) {
    // The negated comparison also refuses NaN, and isfinite refuses infinity.
    if (!launch.duration || !(*launch.duration > 0) || !std::isfinite(*launch.duration)) {
        printError(err, "--record-video needs --duration SECONDS (a number above 0)");
        return 1;
    }
    // These checks come before the signal mask, so a refused launch leaves SIGINT and SIGTERM as
    // they were.
    if (*launch.duration > kMaximumRecordSeconds) {
        printError(err, "--duration is at most 86400 seconds (24 hours)");
        return 1;
    }
    if (const std::string refusal = outputRefusal(launch); !refusal.empty()) {
        printError(err, refusal);
        return 1;
    }
    // Every thread started from here on inherits the blocked signals; this one waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked rather than handled: the signals stay pending instead of ending the process, until
    // sigtimedwait in waitForStop takes them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        // The events file is opened (its temporary file made in its folder) before anything is
        // recorded, so a folder that cannot take it fails now, not after the recording.
        std::optional<AtomicFile> eventsFile;
        if (launch.eventsOut) eventsFile.emplace(*launch.eventsOut);
        std::shared_ptr<ScreenRecorder> recorder =
            makeScreenRecorder({}, std::make_shared<PortalChoicePreferences>());
        std::optional<CaptureTargetInfo> target;
        if (launch.targetID) {
            for (const CaptureTargetInfo& candidate : recorder->listTargets()) {
                // There is no break, so when several targets share the id, the last one is used.
                if (candidate.id == *launch.targetID) target = candidate;
            }
            // Without --target, target stays empty and startRecording is given nullopt.
            if (!target) {
                printError(err,
                           "No capture target with the id " + *launch.targetID + " (see --list-targets)");
                return 1;
            }
        }
        recorder->startRecording(target, launch.outputURL);
        // A timed end and a signalled one both go on to stopRecording below.
        waitForStop(stopSignals, *launch.duration);
        ScreenRecorderInterface::Recording recording = recorder->stopRecording();
        const ScreenRecorder::Statistics statistics = recorder->lastStatistics();
        // A recording with no frame is thrown into the catch below, so no events file and no
        // result line are written.
        if (statistics.framesWritten == 0) throw RecorderError::writerFailed("No frame was captured");
        if (eventsFile) {
            // The events are written only after a recording with frames, then committed into
            // place.
            eventsFile->write(dumped(encodeInteractionEvents(recording.events)) + "\n");
            eventsFile->commit();
        }
        std::fprintf(
            out, "%s\n",
            recordResultLine(recording.videoURL.string(), statistics.framesWritten, statistics.videoDuration,
                             recording.events, recorder->elementLookupAvailable())
                .c_str());
        std::fflush(out);
        return 0;
    } catch (const std::exception& error) {
        printError(err, error.what());
        return 1;
    }
}

}  // namespace lumaquill
