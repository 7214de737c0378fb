#pragma once

#include <filesystem>
#include <string_view>

namespace lumaquill {

// Writes `bytes` to `path` so that the file either keeps its old content or holds all of the new
// one: the data goes to a temporary file in the same folder, is flushed to disk and renamed over
// `path`. Throws std::filesystem::filesystem_error with the system's own error text; the temporary
// file is removed on failure.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to `path` directly (created or truncated). Throws std::filesystem::filesystem_error.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace lumaquill
