#pragma once

#include <filesystem>

namespace lumaquill {

// Claims a movie path for one recording, across processes: an exclusive flock on a lock file
// beside the movie ("." + the movie's name + ".lock", in the same folder). A second claim of the
// same path, from this process or another, fails at once instead of waiting. The lock file is
// removed when the claim ends; a process that is killed leaves it behind unlocked, and the next
// claim takes it over.
//
// Failures: RecorderError::outputInUse when another recording holds the path;
// std::filesystem::filesystem_error (errno) when the lock file cannot be made (a read-only folder).
// The folder must exist. One object belongs to one thread.
class RecordingPathLock {
public:
    explicit RecordingPathLock(const std::filesystem::path& movie);
    ~RecordingPathLock();
    RecordingPathLock(const RecordingPathLock&) = delete;
    RecordingPathLock& operator=(const RecordingPathLock&) = delete;

    const std::filesystem::path& lockFile() const { return lockFile_; }

private:
    std::filesystem::path lockFile_;
    int descriptor_ = -1;
};

}  // namespace lumaquill
