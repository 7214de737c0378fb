#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CleanAudioCommand.h"
#include "DubCommand.h"

namespace lumaquill::engine {

// The answer objects the studio reads (snake-case keys). Times and lengths are rounded to the
// millisecond, ratios to two decimals.
nlohmann::json cleanAudioAnswer(const CleanAudioResult& result);
nlohmann::json dubAnswer(const std::vector<DubTrack>& tracks);
// {"ok": false, "error": message}
nlohmann::json failureAnswer(const std::string& message);

}  // namespace lumaquill::engine
