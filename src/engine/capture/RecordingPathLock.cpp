#include "engine/capture/RecordingPathLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/capture/RecorderError.h"

namespace lumaquill {

RecordingPathLock::RecordingPathLock(const std::filesystem::path& movie)
    : lockFile_(movie.parent_path() / ("." + movie.filename().string() + ".lock")) {
    // A holder that ends its claim unlinks the file it locked; a lock taken on such an unlinked
    // file guards nothing, so the claim is retried on the name's current file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int descriptor = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0) {
            throw std::filesystem::filesystem_error("Cannot lock the recording's path", movie,
                                                    std::error_code(errno, std::generic_category()));
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EWOULDBLOCK) throw RecorderError::outputInUse(movie.string());
            throw std::filesystem::filesystem_error("Cannot lock the recording's path", movie,
                                                    std::error_code(error, std::generic_category()));
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(descriptor, &held) == 0 && ::stat(lockFile_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            descriptor_ = descriptor;
            return;
        }
        ::close(descriptor);
    }
    throw RecorderError::outputInUse(movie.string());
}

RecordingPathLock::~RecordingPathLock() {
    if (descriptor_ < 0) return;
    // Unlinked while still locked, so no other claim can lock this file and then find it gone.
    ::unlink(lockFile_.c_str());
    ::close(descriptor_);
}

}  // namespace lumaquill
