#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/model/Json.h"

namespace lumaquill {

// What a sped-up range does with its sound. Up to 2x the sound always keeps its pitch; faster
// ranges keep it too (keepPitch) or are silent (muteAbove2x). One choice for the whole project.
//
// JSON text: "keepPitch" | "muteAbove2x".
enum class SpeedSound { keepPitch, muteAbove2x };

inline constexpr std::array<SpeedSound, 2> allSpeedSounds{SpeedSound::keepPitch, SpeedSound::muteAbove2x};

// The fastest speed whose sound plays under muteAbove2x.
inline constexpr double kFastestSpeedWithSound = 2.0;

std::string_view rawValue(SpeedSound choice);
std::optional<SpeedSound> speedSoundFromText(std::string_view text);
// Whether a range at `speed` is silent under `choice`.
bool mutesSpeed(SpeedSound choice, double speed);

void to_json(Json& out, SpeedSound choice);
void from_json(const Json& in, SpeedSound& choice);

}  // namespace lumaquill
