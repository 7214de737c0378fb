#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace lumaquill {

// Keeps the temporary files of AtomicFile from outliving the process.
//
// While a temporary file exists it is listed here, so a SIGINT or SIGTERM handler can remove it
// before the process ends (removeListedFiles is async-signal-safe). A process that was killed
// outright (SIGKILL, a crash, a power cut) cannot clean up; removeStaleFiles lets a later export
// remove such leftovers from its output folder.
//
// All members are safe to call from any thread.
class TemporaryFileCleanup {
public:
    // Temporary files older than this are taken as left behind by a process that has ended, on
    // file systems that cannot tell by the file's lock: a running export writes to its file
    // continuously.
    static constexpr std::chrono::minutes kStaleAge{60};
    // An unlocked temporary file younger than this is left alone: its writer may have created it
    // and not yet taken the lock.
    static constexpr std::chrono::seconds kUnlockedGrace{2};

    // Lists a temporary file for removal on a signal. Paths longer than PATH_MAX, or more than a
    // few dozen at once, are not listed (such a file is still removed by its owner as usual).
    static void add(const std::filesystem::path& file) noexcept;
    // Takes a file off the list (after it was committed or removed).
    static void remove(const std::filesystem::path& file) noexcept;
    // Unlinks every listed file. Async-signal-safe.
    static void removeListedFiles() noexcept;

    // Installs handlers for SIGINT and SIGTERM that remove the listed files, run the signal-time
    // action (setSignalAction), and then end the process by the same signal with its default
    // action (so the parent sees the usual 130/143).
    static void installSignalHandlers() noexcept;
    // One more thing the handlers do before the process ends: `action` must be async-signal-safe.
    // Null clears it. Used to undo a change to the desktop made for the length of a recording.
    static void setSignalAction(void (*action)() noexcept) noexcept;

    // True for a name AtomicFile gives its files: "." + output name + "." + ten
    // characters of [0-9a-z] + ".part".
    static bool isTemporaryFileName(const std::string& name);

    // Removes from `folder` the regular files (not symlinks) with a temporary file name, owned by
    // this user, whose writer has ended: no process holds the lock AtomicFile takes (and the file
    // is at least kUnlockedGrace old), or, where the file system has no such locks, the file was
    // not modified for at least `age`. Files of other programs, other users and running exports
    // are left alone; errors are ignored. Returns how many were removed.
    static int removeStaleFiles(const std::filesystem::path& folder, std::chrono::seconds age = kStaleAge);
};

}  // namespace lumaquill
