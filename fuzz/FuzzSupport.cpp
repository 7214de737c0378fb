/*
 * Gives the fuzz targets a scratch folder for this process under the temporary directory. The
 * folder is made on the first call to scratchFolder through its function-local static and removed
 * by an atexit handler. splitInput returns views into the caller's bytes. noteKind bumps
 * saturating counters in the extra-counters section, and fail aborts after printing its reason.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace lumaquill::fuzz {

namespace fs = std::filesystem;

namespace {

// libFuzzer reads the counters in this section after each run as extra coverage (and clears them
// before the next); in the replay programs it is an array nobody reads.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t kindCounters[1 << 17];

fs::path makeScratchFolder() {
    // The process id in the name keeps fuzz processes running side by side from sharing each
    // other's folder.
    const fs::path folder = fs::temp_directory_path() / ("lumaquill-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The handler asks scratchFolder() again instead of capturing `folder`; removal errors are
    // ignored so nothing throws during exit.
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(scratchFolder(), ignored);
    });
    return folder;
}

}  // namespace

const fs::path& scratchFolder() {
    static const fs::path folder = makeScratchFolder();
    return folder;
}

fs::path writeScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const fs::path path = scratchFolder() / name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    file.close();
    // Checking the stream after close also catches errors raised when close flushes the buffer.
    if (!file) fail("cannot write the scratch file " + path.string());
    return path;
}

std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// "a--b--" split at "--" gives "a", "b" and "": a trailing separator adds an empty last piece, and
// empty input gives one empty piece.
std::vector<std::string_view> splitInput(std::string_view input, std::string_view separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = input.find(separator);
        if (at == std::string_view::npos) break;
        pieces.push_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
    pieces.push_back(input);
    return pieces;
}

void noteKind(std::uint64_t kind) {
    // The modulo maps any kind onto the 131072 counters; stopping at 255 keeps a counter from
    // wrapping back to zero.
    std::uint8_t& counter = kindCounters[kind % sizeof kindCounters];
    if (counter < 255) ++counter;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace lumaquill::fuzz
