// The local engine program the studio runs for its AI actions: "clean-audio", "dub" and
// "transcribe".
// Standard output carries only the answer, one JSON object; the exit status is 0 on success,
// 1 when the work failed and 2 when the command line was refused, with "ok": false and the
// message in "error" in both failure cases.

#include <cstdio>
#include <exception>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "EngineAnswer.h"
#include "EngineCommandLine.h"
#include "EngineError.h"

using namespace lumaquill::engine;

namespace {

int printAnswer(const nlohmann::json& answer, bool compact, int status) {
    // Invalid UTF-8 in a file name or script is replaced rather than failing the answer.
    const std::string text =
        answer.dump(compact ? -1 : 2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0) return 1;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    bool compact = false;
    for (const std::string& argument : arguments) compact = compact || argument == "--json";
    try {
        const EngineCommand command = parseEngineCommandLine(arguments);
        compact = command.json;
        return std::visit(
            [&](const auto& request) -> int {
                using Request = std::decay_t<decltype(request)>;
                if constexpr (std::is_same_v<Request, HelpRequest>) {
                    std::fputs(engineUsage().c_str(), stdout);
                    return 0;
                } else if constexpr (std::is_same_v<Request, CleanAudioRequest>) {
                    return printAnswer(cleanAudioAnswer(runCleanAudio(request)), compact, 0);
                } else if constexpr (std::is_same_v<Request, TranscribeRequest>) {
                    TranscribeProgress progress;
                    if (request.progress) {
                        progress = [](double fraction) {
                            const std::string line = progressLine(fraction);
                            std::fwrite(line.data(), 1, line.size(), stderr);
                            std::fflush(stderr);
                        };
                    }
                    return printAnswer(transcribeAnswer(runTranscribe(request, progress)), compact, 0);
                } else {
                    return printAnswer(dubAnswer(runDub(request)), compact, 0);
                }
            },
            command.request);
    } catch (const EngineError& error) {
        return printAnswer(failureAnswer(error.what()), compact, error.exitStatus());
    } catch (const std::bad_alloc&) {
        return printAnswer(failureAnswer("Out of memory"), compact, 1);
    } catch (const std::exception& error) {
        return printAnswer(failureAnswer(std::string("Internal error: ") + error.what()), compact, 1);
    }
}
