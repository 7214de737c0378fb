#pragma once

#include <filesystem>

namespace lumaquill::workingfiles {

// The studio's working folder: "Lumaquill/Pelliwick" in the user's data folder ($XDG_DATA_HOME,
// else ~/.local/share), so recordings and engine results survive a reboot until they are saved
// into a project. Not created here; use ensureFolder().
std::filesystem::path folder();
// Creates the working folder (and "Lumaquill" above it) with mode 0700 where missing; failures
// are ignored (the writer of the first file reports them).
void ensureFolder();

// Names in that folder; <s> is the whole seconds since 1970 now, <UUID> a new upper-case UUID.
std::filesystem::path captureMovie();    // capture-<s>.mov
std::filesystem::path cleanedAudio();    // cleaned-<s>.wav
std::filesystem::path dubsFolder();      // dubs
std::filesystem::path silentRender();    // pelliwick-video-<UUID>.mp4
std::filesystem::path masterRender();    // pelliwick-master-<UUID>.mp4
std::filesystem::path silentSound();     // pelliwick-silence-<UUID>.wav
std::filesystem::path recoveryFolder();  // Recovery: the autosaved copies of unsaved projects

// Whether `file` lies inside the working folder (its files are moved, not copied, into a project).
bool isWorkingFile(const std::filesystem::path& file);

}  // namespace lumaquill::workingfiles
