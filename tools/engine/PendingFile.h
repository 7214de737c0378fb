#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace lumaquill::engine {

// A file written beside its target under a temporary name, that takes the target's place only on
// commit(): readers see the old file or the whole new one, never a part. Not committed, the
// temporary file is removed, so a failed run leaves nothing half-written behind.
// Errors throw EngineError::output naming the target and the system's reason.
class PendingFile {
public:
    // Creates the temporary file (the target's folder must exist).
    explicit PendingFile(std::filesystem::path target);
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    const std::filesystem::path& target() const { return target_; }

    void append(std::string_view bytes);
    // Writes over bytes already appended, from `offset` (a header whose sizes are known last).
    void writeAt(std::uint64_t offset, std::string_view bytes);
    // Flushes the data to disk and renames the temporary file over the target.
    void commit();

private:
    [[noreturn]] void fail(const char* action, int error) const;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

}  // namespace lumaquill::engine
