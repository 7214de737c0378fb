#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace lumaquill {

// The sound of a project's export in one language: the language's dub track, else the cleaned
// voice, else the movie's own sound (none when the project has no movie). The preview plays the
// same choice.
inline std::optional<std::filesystem::path> chooseExportSound(
    const std::map<std::string, std::filesystem::path>& dubTracks, const std::string& languageID,
    const std::optional<std::filesystem::path>& cleanedAudio,
    const std::optional<std::filesystem::path>& sourceVideo) {
    if (const auto dub = dubTracks.find(languageID); dub != dubTracks.end()) return dub->second;
    if (cleanedAudio) return cleanedAudio;
    return sourceVideo;
}

}  // namespace lumaquill
