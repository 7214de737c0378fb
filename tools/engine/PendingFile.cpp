/*
 * Writes a new file under a temporary name in the target's folder, then swaps it in by rename on
 * commit. The destructor closes the descriptor and unlinks the temporary file unless commit or a
 * move has cleared its name, so an abandoned file leaves nothing behind.
 */
#include "PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "EngineError.h"

namespace lumaquill::engine {

namespace fs = std::filesystem;

PendingFile::PendingFile(fs::path target) : target_(std::move(target)) {
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    // For out.wav the temporary file is .out.wav.XXXXXX, with mkostemp filling in the X's; being
    // in the same folder keeps the later rename on one file system.
    std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) fail("create", errno);
    temporary_ = pattern;
    // mkostemp makes the file private; the finished file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)) {
    // Clearing the moved-from name keeps its destructor from unlinking the file this object now
    // owns.
    other.temporary_.clear();
}

PendingFile::~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void PendingFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than asked for, so the loop resumes after the written part
        // and retries an interrupted call.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PendingFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        // pwrite leaves the file offset alone, so later appends still go to the end.
        const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
}

void PendingFile::commit() {
    // fsync runs before the rename so the target name never points at data not yet on disk; fd_ is
    // reset before close is checked, so the destructor never closes the descriptor again.
    if (::fsync(fd_) != 0) fail("write", errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) fail("write", errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("write", errno);
    temporary_.clear();
}

void PendingFile::fail(const char* action, int error) const {
    throw EngineError::output(std::string("Cannot ") + action + " " + target_.string() + ": " +
                              std::strerror(error));
}

}  // namespace lumaquill::engine
