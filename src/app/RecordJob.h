#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/LaunchArguments.h"
#include "engine/capture/CaptureTargetInfo.h"
#include "engine/model/InteractionEvent.h"

namespace lumaquill {

// The --list-targets job: the capture targets as one JSON array on `out` (the CaptureTargetInfo
// fields; windowID and displayID null when absent). A failure is one "ERROR: ..." line on `err`.
// Returns the exit status.
int runListTargets(std::FILE* out, std::FILE* err);

// The --record-video job: records the target (or the recorder's own choice) for the duration, or
// until SIGINT or SIGTERM arrives, stops, writes the events file when asked and prints
//   {"ok":true,"output":"...","frames":N,"duration":D,"events":E,"clicks":C,"ax":"on"}
// ("ax" is "unavailable" when the desktop's accessibility switch could not be turned on, so clicks
// name no element). Refused before anything is recorded: a duration above kMaximumRecordSeconds,
// a path that exists and is not a regular file, an existing file without `overwrite`, an events
// file whose folder cannot take it. An existing movie is replaced only by a recording with a
// frame; a path another recording writes to fails at once.
// Failures: one "ERROR: ..." line on `err` with the recorder's message, nothing on `out`, status 1.
// Call it before any other thread starts: it blocks SIGINT and SIGTERM for the process's threads
// and waits for them itself.
int runRecordVideo(const RecordLaunch& launch, std::FILE* out, std::FILE* err);

constexpr double kMaximumRecordSeconds = 24 * 60 * 60;

// The JSON forms printed by the jobs.
std::string captureTargetsJson(const std::vector<CaptureTargetInfo>& targets);
std::string recordResultLine(const std::string& output, long long frames, double duration,
                             const std::vector<InteractionEvent>& events, bool elementLookup);

}  // namespace lumaquill
