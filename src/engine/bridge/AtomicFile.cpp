/*
 * Writes whole byte buffers to files through POSIX calls and turns each failure into a
 * std::filesystem::filesystem_error carrying the errno. Both writers share writeAll, which keeps
 * writing until every byte is out, and a FileDescriptor that closes the descriptor itself unless
 * close() was called to check the result. writeFileAtomically stages the bytes in a hidden sibling
 * file and renames it over the target.
 */
#include "engine/bridge/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace lumaquill {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Owns a file descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting the result (a delayed write error can surface here).
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    // write may take fewer bytes than asked; the loop drops what was written and sends the rest,
    // and a call interrupted with EINTR is retried.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("cannot write file", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    // Mode 0644 applies only when the file is created; an existing file keeps its permissions and
    // is truncated.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) fail("cannot create file", path, errno);
    writeAll(fd.get(), bytes, path);
    if (fd.close() != 0) fail("cannot write file", path, errno);
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    // For "out/a.json" the template is "out/.a.json.XXXXXX": it sits in the same folder, so the
    // rename stays on one file system, and the leading dot hides it.
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp replaces the six X's in place, so temporary then holds the real name that unlink
    // and rename use.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) fail("cannot create file", path, errno);
    try {
        writeAll(fd.get(), bytes, path);
        // mkostemp creates the file with mode 0600, so it is widened to 0644; fsync puts the bytes
        // on disk before the rename can make them visible.
        if (::fchmod(fd.get(), 0644) != 0 || ::fsync(fd.get()) != 0) fail("cannot write file", path, errno);
        if (fd.close() != 0) fail("cannot write file", path, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot replace file", path, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace lumaquill
