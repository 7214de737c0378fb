#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/bridge/ChildProcess.h"
#include "engine/model/Json.h"

namespace lumaquill {

// Reading the engine's answer envelope. The engine prints one JSON object on standard output,
// possibly between progress lines, and exits with status 0; "ok": false or a non-zero status means
// failure, with "error" (or standard error) as the message.
namespace cliAnswer {

// The bytes as text when they are well-formed UTF-8, otherwise empty text.
std::string decodeUTF8(std::string bytes);

// The text without leading and trailing white space and line breaks (Unicode white space, the
// ASCII controls 9 to 13 and U+0085). The text must be well-formed UTF-8.
std::string trimmed(std::string_view text);

// The object spanning the first "{" through the last "}" of the text, when that span parses as
// JSON and is an object.
std::optional<Json> extractObject(std::string_view text);

// Judges a finished run: the answer object on success, otherwise throws
// LocalEngineError::processFailed with the message the envelope rules pick.
Json judge(const ChildProcessResult& run);

}  // namespace cliAnswer

}  // namespace lumaquill
