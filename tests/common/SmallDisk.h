#pragma once

// A small file system of its own (tmpfs) for tests of writes that fail: a disk that fills, a
// folder that is read-only. Mounting needs root (the test machines run the suite as root); when
// the system refuses, mounted() is false and the test skips itself.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace lumaquill::test {

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes) {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumaquill-disk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() {
        if (path_.empty()) return;
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Takes all but about `leaveFree` bytes with a filler file, so the next write of more than
    // that fails with ENOSPC part-way.
    void fill(std::size_t leaveFree) {
        std::ofstream filler(path_ / kFiller, std::ios::binary | std::ios::trunc);
        const std::vector<char> block(4096, 'f');
        while (filler.write(block.data(), block.size())) filler.flush();
        filler.close();
        // The failed block may have left a partial one; give back what was asked for.
        const auto size = std::filesystem::file_size(path_ / kFiller);
        std::filesystem::resize_file(path_ / kFiller, size > leaveFree ? size - leaveFree : 0);
    }
    // Gives the space back.
    void empty() { std::filesystem::remove(path_ / kFiller); }
    static constexpr const char* kFiller = "filler";

    // Makes the whole file system read-only (EROFS for every write, root's too).
    bool makeReadOnly() {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                       nullptr) == 0;
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

}  // namespace lumaquill::test
