#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/bridge/CleanAudioOutput.h"
#include "engine/bridge/DubTrackOutput.h"
#include "engine/bridge/LocalEngineError.h"
#include "engine/bridge/TranscriptOutput.h"
#include "engine/model/Json.h"

namespace lumaquill {

// Where locateCLI looks for the local engine program (an executable regular file, conventionally
// cli/lumaquill). Candidates, in this order, first match wins, searched afresh on every call:
//   1. $LUMAQUILL_CLI, when set and not empty;
//   2. the installed data directory beside the executable, <executable folder>/../share/lumaquill,
//      joined with "cli/lumaquill";
//   3. "cli/lumaquill" under the executable's own folder, then under each of its seven nearest
//      ancestors (eight folders in all, fewer when the root is reached first);
//   4. "Developer/Projects/Lumaquill/cli/lumaquill" under the home directory ($HOME, or the
//      password database entry when HOME is unset or empty).
struct CLISearchPlaces {
    std::optional<std::string> environmentValue;  // the value of LUMAQUILL_CLI, if set
    std::optional<std::filesystem::path> executableDirectory;
    std::optional<std::filesystem::path> homeDirectory;

    // The places of this process: its environment, /proc/self/exe and its home directory.
    static CLISearchPlaces current();
};

// The studio's side of the conversation with the local engine program. Stateless; the blocking
// operations are safe to call from several threads at once and must not be called on the UI
// thread: the ...Async forms run them on a worker thread and hand back a future that never blocks
// when it is dropped.
class LocalEngineBridge {
public:
    LocalEngineBridge() = delete;

    // ---- Finding the engine
    static std::vector<std::filesystem::path> cliCandidates(const CLISearchPlaces& places);
    static std::optional<std::filesystem::path> locateCLI(const CLISearchPlaces& places);
    static std::optional<std::filesystem::path> locateCLI();
    // True for a regular file (after following links) that this process may execute.
    static bool isExecutableFile(const std::filesystem::path& path);

    // ---- Running it
    // Runs `cli` with `arguments` (no shell) and returns its answer object. Fails with
    // LocalEngineError::processFailed: "Failed to launch CLI: " + the system's reason when it cannot
    // be started, otherwise with the message the answer envelope picks ("error", standard error,
    // standard output, or "CLI exited with status N").
    static Json runCLIJSON(const std::filesystem::path& cli, const std::vector<std::string>& arguments);
    static std::future<Json> runCLIJSONAsync(std::filesystem::path cli, std::vector<std::string> arguments);

    // ---- clean-audio
    // Asks the engine to clean `inputURL` into `outputWav` and to propose cuts of fillers and of
    // silences of at least max(minSilenceMs, 50) ms. Creates the folder of `outputWav` first. Fails
    // with LocalEngineError (cliNotFound, processFailed) or std::filesystem::filesystem_error.
    // A successful answer is never rejected: missing fields take their defaults.
    static CleanAudioOutput cleanAudioLocal(const std::filesystem::path& inputURL,
                                            const std::filesystem::path& outputWav, int minSilenceMs);
    static std::future<CleanAudioOutput> cleanAudioLocalAsync(std::filesystem::path inputURL,
                                                              std::filesystem::path outputWav,
                                                              int minSilenceMs);
    // The reading of a clean-audio answer; `requestedOutput` is the fallback for "output".
    static CleanAudioOutput readCleanAudioAnswer(const Json& answer,
                                                 const std::filesystem::path& requestedOutput);

    // ---- dub
    // Asks the engine for one dubbed WAV per language code into `outDir` (created first). A
    // non-empty `scripts` is handed over in a scripts file inside `outDir` that exists only while
    // the engine runs. Language codes must be non-empty letters, digits, "-" and "_", not starting
    // with "-" (std::invalid_argument otherwise, before anything is done). Fails with
    // LocalEngineError (cliNotFound, processFailed, invalidOutput "Missing 'tracks' array"),
    // std::filesystem::filesystem_error or std::system_error for the folder and the scripts file.
    static std::vector<DubTrackOutput> synthesizeDubsLocal(
        const std::vector<std::string>& langs, const std::filesystem::path& outDir,
        const std::optional<std::map<std::string, std::string>>& scripts = std::nullopt);
    static std::future<std::vector<DubTrackOutput>> synthesizeDubsLocalAsync(
        std::vector<std::string> langs, std::filesystem::path outDir,
        std::optional<std::map<std::string, std::string>> scripts = std::nullopt);
    // The same with timed scripts: each language's caption segments are spoken one by one, each at
    // its start time (sped up to fit before the next, up to 1.5x), into a track `trackSeconds`
    // long (the recording's length: silence where nobody speaks). The engine is called with
    // "--script-json FILE --duration S" after the other arguments. `trackSeconds` must be above 0
    // and finite (std::invalid_argument otherwise).
    static std::vector<DubTrackOutput> synthesizeTimedDubsLocal(const std::vector<std::string>& langs,
                                                                const std::filesystem::path& outDir,
                                                                const CaptionTracks& scripts,
                                                                double trackSeconds);
    // The reading of a dub answer: the usable elements of "tracks" in order.
    static std::vector<DubTrackOutput> readDubAnswer(const Json& answer);

    // ---- transcribe
    // Called on the thread running transcribeLocal with the fraction done, 0 ... 1, as the engine
    // reports it (its "progress F" lines on standard error).
    using Progress = std::function<void(double fraction)>;
    // Asks the engine for the speech of `inputURL` in language `lang` ("en"): segments split at
    // pauses and words with times. Fails with LocalEngineError (cliNotFound, processFailed,
    // invalidOutput "Missing 'segments' array").
    static TranscriptOutput transcribeLocal(const std::filesystem::path& inputURL, const std::string& lang,
                                            const Progress& progress = {});
    static std::future<TranscriptOutput> transcribeLocalAsync(std::filesystem::path inputURL,
                                                              std::string lang, Progress progress = {});
    // The reading of a transcribe answer: segments and words with a number "start" and "end" and
    // a string "text" / "word", in the engine's order; others are passed over.
    static TranscriptOutput readTranscribeAnswer(const Json& answer);
};

}  // namespace lumaquill
