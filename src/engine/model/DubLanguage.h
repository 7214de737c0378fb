#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Json.h"

namespace lumaquill {

// One dub target language. `id` is the short language code, also the key under which the engine
// reports a dubbed track.
struct DubLanguage {
    enum class DubStatus { source, ready, queued };

    std::string id;
    std::string name;
    std::string nativeName;
    std::string engine;  // e.g. "9.3s · Local Voice"
    DubStatus status = DubStatus::queued;
    std::string sampleLine;

    friend bool operator==(const DubLanguage&, const DubLanguage&) = default;
};

using DubStatus = DubLanguage::DubStatus;

inline constexpr std::array<DubStatus, 3> allDubStatuses{DubStatus::source, DubStatus::ready,
                                                         DubStatus::queued};

std::string_view rawValue(DubStatus status);  // "Original", "Ready", "Queued"
std::optional<DubStatus> dubStatusFromRawValue(std::string_view text);

// The nine languages the studio starts with, in display and processing order ("en" first).
const std::vector<DubLanguage>& defaultDubLanguages();

void to_json(Json& out, DubStatus status);
void from_json(const Json& in, DubStatus& status);
void to_json(Json& out, const DubLanguage& language);
void from_json(const Json& in, DubLanguage& language);

}  // namespace lumaquill
