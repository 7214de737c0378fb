#pragma once

#include <string>
#include <variant>
#include <vector>

#include "CleanAudioCommand.h"
#include "DubCommand.h"
#include "TranscribeCommand.h"

namespace lumaquill::engine {

struct HelpRequest {};

// What the command line asks for, and whether the answer is one compact JSON line (--json) or
// indented for reading.
struct EngineCommand {
    std::variant<HelpRequest, CleanAudioRequest, DubRequest, TranscribeRequest> request;
    bool json = false;
};

// Parses the arguments after the program name:
//   clean-audio INPUT --out WAV [--min-silence-ms N] [--json]
//   dub --langs L1,L2 --out-dir DIR [--script-json FILE] [--duration SECONDS] [--json]
//   transcribe INPUT [--lang en] [--progress] [--json]
//   --help | -h | help
// Options may come in any order; each takes its value as the next argument or after "=". N is a
// whole number of milliseconds from 10 to 60000 (default 420). Language codes are the nine of
// dubLanguageList(); repeats are dropped. transcribe takes only "en". Throws EngineError::usage for anything
// else.
EngineCommand parseEngineCommandLine(const std::vector<std::string>& arguments);

// The usage text printed for --help.
std::string engineUsage();

}  // namespace lumaquill::engine
