#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace lumaquill {

// The regular file at `file` with every symbolic link and "." or ".." resolved, when that real path
// lies inside one of `folders` (each resolved the same way); none when it lies elsewhere, cannot
// be resolved, or is not a regular file. A relative `file` is taken against the first folder.
// Reads only file metadata; never throws.
std::optional<std::filesystem::path> realFileWithin(const std::filesystem::path& file,
                                                    const std::vector<std::filesystem::path>& folders);

}  // namespace lumaquill
