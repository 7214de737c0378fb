#pragma once

#include <filesystem>

namespace lumaquill::workingfiles {

// The studio's scratch folder: "Pelliwick" in the user's temporary directory (QDir::tempPath(),
// which follows TMPDIR). Not created here.
std::filesystem::path folder();

// Names in that folder; <s> is the whole seconds since 1970 now, <UUID> a new upper-case UUID.
std::filesystem::path captureMovie();   // capture-<s>.mov
std::filesystem::path cleanedAudio();   // cleaned-<s>.wav
std::filesystem::path dubsFolder();     // dubs
std::filesystem::path silentRender();   // pelliwick-video-<UUID>.mp4
std::filesystem::path masterRender();   // pelliwick-master-<UUID>.mp4

}  // namespace lumaquill::workingfiles
