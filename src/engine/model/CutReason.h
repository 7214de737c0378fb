/*
 * Declares the reasons a cut region can carry, the list of all of them used for parsing, and their
 * text and JSON conversions.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/model/Json.h"

namespace lumaquill {

enum class CutReason { filler, silence, falseTake };

// Parsing searches this list, so a new reason must be added here as well as to the enum.
inline constexpr std::array<CutReason, 3> allCutReasons{CutReason::filler, CutReason::silence,
                                                        CutReason::falseTake};

std::string_view rawValue(CutReason reason);
// Exact and case-sensitive.
std::optional<CutReason> cutReasonFromRawValue(std::string_view text);

void to_json(Json& out, CutReason reason);
void from_json(const Json& in, CutReason& reason);

}  // namespace lumaquill
