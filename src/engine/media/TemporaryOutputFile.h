#pragma once

#include <filesystem>

namespace lumaquill {

// A new, uniquely named file beside an output path that takes the output's place only when the
// work that fills it succeeds. Until commit() an existing file at the output path is untouched;
// a temporary file that is not committed is removed, so a failed or abandoned write leaves
// nothing behind.
class TemporaryOutputFile {
public:
    // Creates the output's folder (with missing parents) and an empty temporary file in it.
    // Throws std::filesystem::filesystem_error with the system's text on failure; when the output
    // path is a folder, at once (EISDIR). Errors name the output path, never the temporary one.
    // The temporary file is listed with TemporaryFileCleanup until it is committed or removed.
    explicit TemporaryOutputFile(std::filesystem::path output);
    TemporaryOutputFile(const TemporaryOutputFile&) = delete;
    TemporaryOutputFile& operator=(const TemporaryOutputFile&) = delete;
    ~TemporaryOutputFile();

    const std::filesystem::path& path() const { return temporary_; }
    const std::filesystem::path& output() const { return output_; }

    // Moves the temporary file over the output path in one step. Throws filesystem_error.
    void commit();

private:
    std::filesystem::path output_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

}  // namespace lumaquill
