#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/common/TemporaryFileCleanup.h"

namespace lumaquill {

// A working file of an export that is deleted when the export is over, however it ends (a SIGINT
// or SIGTERM handler of TemporaryFileCleanup removes it too); a failed delete is ignored. Holds no
// file when made without a path.
class TemporaryRender {
public:
    explicit TemporaryRender(std::optional<std::filesystem::path> path) : path_(std::move(path)) {
        if (path_) TemporaryFileCleanup::add(*path_);
    }
    ~TemporaryRender() {
        if (!path_) return;
        std::error_code ignored;
        std::filesystem::remove(*path_, ignored);
        TemporaryFileCleanup::remove(*path_);
    }
    TemporaryRender(const TemporaryRender&) = delete;
    TemporaryRender& operator=(const TemporaryRender&) = delete;

    // The file's path; empty when there is none.
    const std::filesystem::path& path() const { return path_ ? *path_ : empty_; }

private:
    std::optional<std::filesystem::path> path_;
    std::filesystem::path empty_;
};

}  // namespace lumaquill
