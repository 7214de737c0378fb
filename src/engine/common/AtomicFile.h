#pragma once

// The one way a file is written so that it appears whole or not at all.
//
// AtomicFile is a new, uniquely named temporary file beside a target path ("." + the target's
// name + "." + ten random characters + ".part"), created exclusively (never over an existing file,
// never through a link). The caller fills it, through write() or by handing path() to a library
// that writes by name (FFmpeg, std::filesystem::copy_file), then commits it:
//   - commit(): the file's data is flushed to disk (fsync), the file is renamed over the target
//     in one step, and the folder's entry is flushed too (fsync of the folder), so after a crash
//     the target holds either its old content or all of the new one;
//   - commitIfAbsent(name): the same, but only when nothing has that name in the folder yet; an
//     existing file (or link) is never replaced.
// A file that is not committed is removed by the destructor, so a failed or abandoned write leaves
// nothing behind and an existing target stays as it was. While it exists the temporary file is
// listed with TemporaryFileCleanup, so SIGINT/SIGTERM handlers remove it too, and it is locked
// (flock), so a later sweep knows it from one whose process was killed outright.
//
// Failures throw std::filesystem::filesystem_error carrying the system's own error (errno) and
// naming the target, never the temporary file; a folder at the target fails at construction (EISDIR).
// One object belongs to one thread; different objects may be used on different threads.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumaquill {

class AtomicFile {
public:
    // Creates the target's folder (with missing parents) and the empty temporary file in it. The
    // file gets `mode` less the process umask, or exactly `exactMode` when one is given.
    explicit AtomicFile(std::filesystem::path target, mode_t mode = 0666,
                        std::optional<mode_t> exactMode = std::nullopt);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // The temporary file being filled.
    const std::filesystem::path& path() const { return temporary_; }
    // The target, made absolute.
    const std::filesystem::path& output() const { return output_; }

    // Appends bytes to the temporary file.
    void write(std::string_view bytes);

    // Flushes the file, moves it over the target and flushes the folder.
    void commit();
    // Flushes the file and gives it the name `name` in the target's folder only if that name is
    // free; false (the file stays uncommitted) when something already has it.
    bool commitIfAbsent(const std::filesystem::path& name);

private:
    void syncFile() const;
    void syncFolder() const;

    std::filesystem::path output_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes `bytes` to `path` through an AtomicFile with mode exactly 0644: the file keeps its old
// content or holds all of the new one.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to `path` directly (created or truncated, 0644 less the umask), for files whose
// readers can tell a partial file. Throws std::filesystem::filesystem_error.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace lumaquill
