#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "studio/ProjectDocument.h"
#include "studio/ProjectManifest.h"

class QLockFile;

namespace lumaquill {

// The autosaved copy of one studio's unsaved project: "<id>.json" in the recovery folder, beside
// "<id>.lock" which the studio holds while it runs. A copy whose lock is not held by a running
// process was left by a studio that crashed or was killed; the next start offers to restore it.
//
// The copy is the project manifest with absolute media paths and one extra member "recovery":
// {"projectFolder": path or null, "recordingInProgress": path or null}.
class RecoverySession {
public:
    // Creates the folder and takes a new session's lock. Throws std::filesystem::filesystem_error
    // when the folder cannot be made or the lock cannot be taken.
    explicit RecoverySession(const std::filesystem::path& folder);
    // Releases the lock; the copy stays (a studio that ends with unsaved changes keeps it).
    ~RecoverySession();
    RecoverySession(const RecoverySession&) = delete;
    RecoverySession& operator=(const RecoverySession&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Writes the copy atomically, unless a later revision was already written or cleared.
    // Safe from any thread; writes are serialised. Throws std::filesystem::filesystem_error.
    void write(std::uint64_t revision, const std::string& text);
    // Removes the copy; writes of this revision or earlier ones that arrive later are dropped.
    void clear(std::uint64_t revision);

private:
    std::mutex mutex_;
    std::uint64_t latest_ = 0;
    std::filesystem::path file_;
    std::unique_ptr<QLockFile> lock_;
};

// A copy left behind by a studio that did not end normally.
struct RecoveredProject {
    std::filesystem::path file;
    ProjectManifest manifest;  // media paths absolute; the "recovery" member removed
    std::optional<std::filesystem::path> projectFolder;        // where the project was last saved
    std::optional<std::filesystem::path> recordingInProgress;  // a capture movie being written
    std::shared_ptr<QLockFile> lock;                           // held while this entry is decided on
};

namespace recovery {

// The recovery copy's text.
std::string encode(const ProjectManifest& manifest, const std::optional<std::filesystem::path>& projectFolder,
                   const std::optional<std::filesystem::path>& recordingInProgress);

// Moves the "recovery" member of a decoded copy into the entry's projectFolder and
// recordingInProgress (a member that is not an object, or a path that is not a text, gives none).
void takeRecoveryMember(RecoveredProject& project);

// The copies in `folder` whose studio is gone, newest first; each is locked for the caller.
// Copies that cannot be read are skipped and left where they are.
std::vector<RecoveredProject> pending(const std::filesystem::path& folder);

// The media a copy names that may be restored: regular files inside the studio's working folder
// `workingFolder` or inside the project folder the copy was saved to (when that folder holds a
// project manifest), after every symbolic link. Anything else is left out and its stored text
// listed in `missing`; nothing is read.
ProjectMedia restorableMedia(const RecoveredProject& project, const std::filesystem::path& workingFolder,
                             std::vector<std::string>& missing);

// Removes a copy and its lock.
void discard(const RecoveredProject& project);

}  // namespace recovery

}  // namespace lumaquill
