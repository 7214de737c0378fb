/*
 * Maps each speed-sound choice to its JSON text and back, and decides whether a range at a given
 * speed plays silently.
 */
#include "engine/model/SpeedSound.h"

#include <nlohmann/json.hpp>

#include "engine/model/JsonFields.h"
#include "engine/model/RawValue.h"

namespace lumaquill {

std::string_view rawValue(SpeedSound choice) {
    switch (choice) {
        case SpeedSound::keepPitch:
            return "keepPitch";
        case SpeedSound::muteAbove2x:
            return "muteAbove2x";
    }
    // Reached only for a value outside the listed cases; it reads as the default choice.
    return "keepPitch";
}

std::optional<SpeedSound> speedSoundFromText(std::string_view text) {
    return caseWithRawValue(allSpeedSounds, text);
}

bool mutesSpeed(SpeedSound choice, double speed) {
    // Under muteAbove2x a 2x range keeps its sound, since 2 is not greater than 2.0, while a 4x
    // range is silent; keepPitch never mutes.
    return choice == SpeedSound::muteAbove2x && speed > kFastestSpeedWithSound;
}

void to_json(Json& out, SpeedSound choice) { out = std::string(rawValue(choice)); }

void from_json(const Json& in, SpeedSound& choice) {
    choice = jsonfields::rawValueFromJson(in, speedSoundFromText, "speed sound");
}

}  // namespace lumaquill
