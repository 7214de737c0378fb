#pragma once

// What the fuzz targets share: a private scratch folder for inputs that the code under test reads
// by file name, and a split of one input into several byte strings.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumaquill::fuzz {

// A folder of this process under the system's temporary directory, made on first use and removed
// when the process ends normally.
const std::filesystem::path& scratchFolder();

// Writes the bytes to `name` in the scratch folder (replacing what was there) and returns its path.
std::filesystem::path writeScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// The names in a folder, hidden ones included, in name order.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

// The input cut at every occurrence of `separator` (which is not part of any piece). Always at
// least one piece.
std::vector<std::string_view> splitInput(std::string_view input, std::string_view separator);

// Counts `kind` (any number) as seen in this run. libFuzzer takes each kind as coverage of its own,
// so an input that reaches a kind the instrumented code cannot tell apart (a picture format decoded
// inside an uninstrumented library) is kept and mutated further. Elsewhere it does nothing useful.
void noteKind(std::uint64_t kind);

// Ends the process with a report on standard error: a broken promise of the code under test
// (libFuzzer keeps the input that led to it).
[[noreturn]] void fail(const std::string& what);

}  // namespace lumaquill::fuzz
