#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CleanAudioCommand.h"
#include "DubCommand.h"
#include "TranscribeCommand.h"

namespace lumaquill::engine {

// The answer objects the studio reads (snake-case keys). Times and lengths are rounded to the
// millisecond, ratios to two decimals.
nlohmann::json cleanAudioAnswer(const CleanAudioResult& result);
// A track of a timed script also lists where its spoken lines went: "lines" [{"start", "seconds",
// "tempo"}].
nlohmann::json dubAnswer(const std::vector<DubTrack>& tracks);
// {"ok": false, "error": message}
// {"ok", "duration_s", "rtfx", "segments": [{start, end, text}], "words": [{word, start, end}]}
nlohmann::json transcribeAnswer(const TranscribeResult& result);
nlohmann::json failureAnswer(const std::string& message);

}  // namespace lumaquill::engine
