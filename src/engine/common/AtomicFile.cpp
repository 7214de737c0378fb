#include "engine/common/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "engine/common/TemporaryFileCleanup.h"

namespace lumaquill {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("cannot write file", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 10; ++i) suffix += digits[random() % 36];
    return suffix;
}

}  // namespace

AtomicFile::AtomicFile(fs::path target, mode_t mode, std::optional<mode_t> exactMode)
    : output_(fs::absolute(target)) {
    const fs::path folder = output_.parent_path();
    fs::create_directories(folder);
    // A folder at the target could never be replaced by the finished file: say so now, before the
    // caller does any work, rather than when the file is complete.
    std::error_code statusError;
    if (fs::is_directory(fs::symlink_status(output_, statusError)))
        fail("cannot write the output file", output_, EISDIR);
    for (int attempt = 0;; ++attempt) {
        fs::path candidate = folder / ("." + output_.filename().string() + "." + randomSuffix() + ".part");
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            // Held while the file is ours: a sweep of stale files (TemporaryFileCleanup) tells a
            // file whose writer is gone (killed outright) by the lock that went with it.
            ::flock(fd_, LOCK_EX | LOCK_NB);
            temporary_ = std::move(candidate);
            TemporaryFileCleanup::add(temporary_);
            break;
        }
        // Messages name the file the caller asked for, never the hidden temporary name.
        if (errno != EEXIST || attempt >= 16) fail("cannot write the output file", output_, errno);
    }
    if (exactMode && ::fchmod(fd_, *exactMode) != 0) {
        const int error = errno;
        ::close(fd_);
        ::unlink(temporary_.c_str());
        TemporaryFileCleanup::remove(temporary_);
        fail("cannot write the output file", output_, error);
    }
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
    if (!temporary_.empty()) TemporaryFileCleanup::remove(temporary_);
}

void AtomicFile::write(std::string_view bytes) { writeAll(fd_, bytes, output_); }

void AtomicFile::syncFile() const {
    // The descriptor sees what other writers (a library writing by name) put in the file too.
    if (::fsync(fd_) != 0) fail("cannot write file", output_, errno);
}

void AtomicFile::syncFolder() const {
    const int folder = ::open(output_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) fail("cannot write file", output_, errno);
    const int status = ::fsync(folder);
    const int error = errno;
    ::close(folder);
    // Some file systems cannot flush a folder; the rename itself has still happened.
    if (status != 0 && error != EINVAL && error != EROFS) fail("cannot write file", output_, error);
}

void AtomicFile::commit() {
    syncFile();
    if (::rename(temporary_.c_str(), output_.c_str()) != 0)
        fail("cannot write the output file", output_, errno);
    committed_ = true;
    TemporaryFileCleanup::remove(temporary_);
    syncFolder();
}

bool AtomicFile::commitIfAbsent(const fs::path& name) {
    syncFile();
    const fs::path target = output_.parent_path() / name.filename();
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return false;
        if (errno != EINVAL && errno != ENOSYS) fail("cannot create file", target, errno);
        // No exclusive rename on this file system: a hard link fails just as surely on a taken name.
        if (::link(temporary_.c_str(), target.c_str()) != 0) {
            if (errno == EEXIST) return false;
            fail("cannot create file", target, errno);
        }
        ::unlink(temporary_.c_str());
    }
    committed_ = true;
    TemporaryFileCleanup::remove(temporary_);
    syncFolder();
    return true;
}

void writeFileAtomically(const fs::path& path, std::string_view bytes) {
    AtomicFile file(path, 0644, 0644);
    file.write(bytes);
    file.commit();
}

void writeFile(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot create file", path, errno);
    try {
        writeAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Closing reports the result: a delayed write error can surface here.
    if (::close(fd) != 0) fail("cannot write file", path, errno);
}

}  // namespace lumaquill
