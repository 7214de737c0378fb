/*
 * Resolves a file to its canonical path and accepts it only when that path lies strictly inside
 * one of the folders, each canonicalised too; isBelow tests containment lexically on the two
 * resolved paths.
 */
#include "studio/ContainedPath.h"

#include <system_error>

namespace lumaquill {

namespace fs = std::filesystem;

namespace {

bool isBelow(const fs::path& real, const fs::path& folder) {
    const fs::path relative = real.lexically_relative(folder);
    // Outside means a relative path starting with "..", or "." for the folder itself; e.g. /a/b/c
    // against /a/b gives "c" and is accepted.
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

std::optional<fs::path> realFileWithin(const fs::path& file, const std::vector<fs::path>& folders) {
    if (folders.empty()) return std::nullopt;
    std::error_code error;
    const fs::path real = fs::canonical(file.is_absolute() ? file : folders.front() / file, error);
    if (error || !fs::is_regular_file(real, error)) return std::nullopt;
    for (const fs::path& folder : folders) {
        const fs::path realFolder = fs::canonical(folder, error);
        if (!error && isBelow(real, realFolder)) return real;
    }
    return std::nullopt;
}

}  // namespace lumaquill
