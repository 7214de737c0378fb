#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace lumaquill {

// The sound of a project's export in one language: the language's dub track, else the cleaned
// voice, else the movie's own sound (none when the project has no movie). English speaks the
// user's own voice unless `useEnglishDub`: its dub is taken only then. The preview plays the same
// choice.
inline std::optional<std::filesystem::path> chooseExportSound(
    const std::map<std::string, std::filesystem::path>& dubTracks, const std::string& languageID,
    const std::optional<std::filesystem::path>& cleanedAudio,
    const std::optional<std::filesystem::path>& sourceVideo, bool useEnglishDub) {
    const bool ownVoice = languageID == "en" && !useEnglishDub;
    if (const auto dub = dubTracks.find(languageID); dub != dubTracks.end() && !ownVoice) return dub->second;
    if (cleanedAudio) return cleanedAudio;
    return sourceVideo;
}

}  // namespace lumaquill
