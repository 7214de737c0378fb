// The engine's answer envelope on arbitrary output: the exit status, standard output and standard
// error of a run (the input's pieces, split at a line "--stderr--"; the first byte picks the
// status). Either the answer object or LocalEngineError::processFailed with a non-empty message.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "FuzzSupport.h"
#include "engine/bridge/CLIAnswer.h"
#include "engine/bridge/LocalEngineError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumaquill;
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto pieces = fuzz::splitInput(input, "\n--stderr--\n");
    ChildProcessResult run;
    run.exitStatus = data[0] < 0xF0 ? (data[0] & 1) : data[0] - 0xF0;  // mostly 0 and 1
    run.standardOutput = std::string(pieces[0]);
    if (pieces.size() > 1) run.standardError = std::string(pieces[1]);

    try {
        const Json answer = cliAnswer::judge(run);
        if (!answer.is_object()) fuzz::fail("the answer is not an object");
    } catch (const LocalEngineError& error) {
        if (error.kind() != LocalEngineError::Case::processFailed) fuzz::fail("unexpected error case");
        if (error.description().empty()) fuzz::fail("an empty failure message");
    }
    // The text helpers on the raw bytes as well.
    const std::string text = cliAnswer::decodeUTF8(std::string(input));
    const std::string trimmed = cliAnswer::trimmed(text);
    if (trimmed.size() > text.size()) fuzz::fail("trimming grew the text");
    return 0;
}
