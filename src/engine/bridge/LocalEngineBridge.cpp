/*
 * Finds the engine executable among a fixed order of search places, runs it as a child process
 * with argument vectors built here, and turns its JSON answer into output structures. Each command
 * (clean-audio, dub, transcribe) takes the same path: check inputs, locate the engine with
 * requireCLI, create output folders, build arguments, run and judge the envelope through
 * cliAnswer::judge, then read the answer with a reader that falls back on alternate keys or
 * defaults. Each async variant moves its arguments into a lambda run by runOnWorkerThread and
 * returns its future. Launch and wait failures become LocalEngineError::processFailed; a missing
 * required array becomes invalidOutput.
 */
#include "engine/bridge/LocalEngineBridge.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "engine/bridge/CLIAnswer.h"
#include "engine/bridge/ChildProcess.h"
#include "engine/bridge/ScriptsFile.h"
#include "engine/common/WorkerThread.h"
#include "engine/model/Uuid.h"

namespace lumaquill {

namespace fs = std::filesystem;

namespace {

// Appended to every search folder to form a candidate path.
constexpr const char* cliRelativePath = "cli/lumaquill";
// Caps how many folders, the executable's own and its ancestors, are tried; the walk also stops
// earlier at the root.
constexpr int ancestorCandidateCount = 8;
// Floor for the silence length sent to clean-audio, so a request of 20 goes out as 50.
constexpr int shortestSilenceMs = 50;

// HOME wins when set and non-empty; otherwise the password database entry for the real user id is
// asked.
std::optional<fs::path> userHomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home);
    // sysconf returns -1 when the system sets no limit, and then a 16384-byte buffer is used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with `found` left null when no entry exists, so both checks are needed
    // before reading pw_dir.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return fs::path(found->pw_dir);
    }
    return std::nullopt;
}

// A path handed to the engine as an argument. A relative path that begins with "-" would read as
// an option, so it goes out in absolute form; every other path goes out as it is.
std::string pathArgument(const fs::path& path) {
    const std::string text = path.string();
    // Making a relative path absolute prepends the working directory, so "-in.wav" becomes
    // something like "/work/-in.wav", which no longer starts with "-".
    if (!text.empty() && text.front() == '-') return fs::absolute(path).string();
    return text;
}

// A path named in the engine's answer: relative paths are read from the working directory the
// engine shared with us. Empty text names no file.
std::optional<fs::path> answerPath(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const std::string text = it->get<std::string>();
    if (text.empty()) return std::nullopt;
    // fs::absolute resolves against this process's current working directory, which the child
    // inherited.
    return fs::absolute(fs::path(text));
}

std::optional<double> numberMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    // is_number accepts integers as well, and get<double> converts them, so 3 and 3.0 read alike.
    return it->get<double>();
}

std::optional<std::string> stringMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The member as an array whose elements are all objects.
const Json* arrayOfObjects(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return nullptr;
    // A single non-object element rejects the whole array rather than being skipped; an empty
    // array passes, since all_of holds on no elements.
    if (!std::all_of(it->begin(), it->end(), [](const Json& element) { return element.is_object(); }))
        return nullptr;
    return &*it;
}

// Only the ASCII letters matter: the kind text is searched for "filler", and no other character's
// Unicode lower-case form yields one of those letters unaccompanied.
std::string asciiLowercased(std::string text) {
    for (char& c : text) {
        // Bytes outside A to Z are left as they are, so multi-byte UTF-8 sequences pass through
        // unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool isLanguageCode(const std::string& code) {
    // An empty code or one starting with "-" (which would read as an option) is refused; otherwise
    // only letters, digits, "-" and "_" pass, so "pt-BR" is accepted and "en,fr" is not.
    if (code.empty() || code.front() == '-') return false;
    return std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

fs::path requireCLI() {
    std::optional<fs::path> cli = LocalEngineBridge::locateCLI();
    // The search places are read afresh on every call, so a change to LUMAQUILL_CLI takes effect
    // on the next command.
    if (!cli) throw LocalEngineError::cliNotFound();
    return std::move(*cli);
}

}  // namespace

// ---- Finding the engine

CLISearchPlaces CLISearchPlaces::current() {
    CLISearchPlaces places;
    // The variable is kept even when empty; cliCandidates skips the empty value.
    if (const char* value = std::getenv("LUMAQUILL_CLI")) places.environmentValue = std::string(value);
    std::error_code error;
    // An error here, such as no /proc, leaves executableDirectory unset, so only the variable and
    // home candidates remain.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error && executable.has_parent_path()) places.executableDirectory = executable.parent_path();
    places.homeDirectory = userHomeDirectory();
    return places;
}

// Order matters because locateCLI takes the first executable candidate. For an executable in
// /opt/app/bin this yields the variable's path, /opt/app/share/lumaquill/cli/lumaquill, then
// /opt/app/bin/cli/lumaquill, /opt/app/cli/lumaquill, /opt/cli/lumaquill, /cli/lumaquill, then the
// home candidate.
std::vector<fs::path> LocalEngineBridge::cliCandidates(const CLISearchPlaces& places) {
    std::vector<fs::path> candidates;
    if (places.environmentValue && !places.environmentValue->empty())
        candidates.emplace_back(*places.environmentValue);
    if (places.executableDirectory) {
        const fs::path& folder = *places.executableDirectory;
        candidates.push_back((folder / ".." / "share" / "lumaquill").lexically_normal() / cliRelativePath);
        fs::path directory = folder;
        for (int i = 0; i < ancestorCandidateCount; ++i) {
            candidates.push_back(directory / cliRelativePath);
            const fs::path parent = directory.parent_path();
            // The parent of "/" is "/" itself, and a relative path eventually has an empty parent;
            // either ends the walk.
            if (parent == directory || parent.empty()) break;
            directory = parent;
        }
    }
    if (places.homeDirectory) {
        candidates.push_back(*places.homeDirectory / "Developer" / "Projects" / "Lumaquill" /
                             cliRelativePath);
    }
    return candidates;
}

bool LocalEngineBridge::isExecutableFile(const fs::path& path) {
    struct stat info {};
    // stat follows symbolic links, and the regular-file check keeps out directories, which access
    // with X_OK would otherwise pass.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> LocalEngineBridge::locateCLI(const CLISearchPlaces& places) {
    // The candidate list is a temporary, so the found path can be moved out of it.
    for (fs::path& candidate : cliCandidates(places)) {
        if (isExecutableFile(candidate)) return std::move(candidate);
    }
    return std::nullopt;
}

std::optional<fs::path> LocalEngineBridge::locateCLI() { return locateCLI(CLISearchPlaces::current()); }

// ---- Running it

Json LocalEngineBridge::runCLIJSON(const fs::path& cli, const std::vector<std::string>& arguments) {
    ChildProcessResult run;
    try {
        run = runChildProcess(cli, arguments);
    } catch (const ChildProcessError& error) {
        // Both failure stages become processFailed, told apart by the prefix and carrying the
        // platform error message.
        const char* prefix = error.stage() == ChildProcessError::Stage::launch ? "Failed to launch CLI: "
                                                                               : "Failed to wait for CLI: ";
        throw LocalEngineError::processFailed(prefix + error.code().message());
    }
    // The exit status and the "ok" envelope decide between returning the answer object and
    // throwing.
    return cliAnswer::judge(run);
}

std::future<Json> LocalEngineBridge::runCLIJSONAsync(fs::path cli, std::vector<std::string> arguments) {
    return runOnWorkerThread(
        [cli = std::move(cli), arguments = std::move(arguments)] { return runCLIJSON(cli, arguments); });
}

// ---- clean-audio

CleanAudioOutput LocalEngineBridge::cleanAudioLocal(const fs::path& inputURL, const fs::path& outputWav,
                                                    int minSilenceMs) {
    // The engine is located before any directory is created, so a missing engine leaves the file
    // system untouched.
    const fs::path cli = requireCLI();
    // A bare file name has no parent, so nothing is created for it; create_directories throws on
    // failure.
    if (outputWav.has_parent_path()) fs::create_directories(outputWav.parent_path());

    const std::vector<std::string> arguments = {
        "clean-audio",
        pathArgument(inputURL),
        "--out",
        pathArgument(outputWav),
        "--min-silence-ms",
        std::to_string(std::max(minSilenceMs, shortestSilenceMs)),
        "--json",
    };
    // The requested path is passed along as the fallback when the answer names no output file.
    return readCleanAudioAnswer(runCLIJSON(cli, arguments), outputWav);
}

std::future<CleanAudioOutput> LocalEngineBridge::cleanAudioLocalAsync(fs::path inputURL, fs::path outputWav,
                                                                      int minSilenceMs) {
    return runOnWorkerThread([inputURL = std::move(inputURL), outputWav = std::move(outputWav),
                              minSilenceMs] { return cleanAudioLocal(inputURL, outputWav, minSilenceMs); });
}

CleanAudioOutput LocalEngineBridge::readCleanAudioAnswer(const Json& answer,
                                                         const fs::path& requestedOutput) {
    CleanAudioOutput output;
    // An "output" member that is missing, not a string or empty falls back on the requested path.
    output.outputWav = answerPath(answer, "output").value_or(requestedOutput);

    // The gain is looked for at the top level first, then inside a "metrics" object, and defaults
    // to 36.0 when neither holds a number.
    std::optional<double> snr = numberMember(answer, "snr_gain_db");
    if (!snr) {
        const auto metrics = answer.find("metrics");
        if (metrics != answer.end() && metrics->is_object()) snr = numberMember(*metrics, "snr_gain_db");
    }
    output.snrGainDB = snr.value_or(36.0);

    // "removed_s" is preferred, "total_removed_s" is the second choice, and 0 the default.
    std::optional<double> removed = numberMember(answer, "removed_s");
    if (!removed) removed = numberMember(answer, "total_removed_s");
    output.removedSeconds = removed.value_or(0.0);

    output.parakeetRTFx = numberMember(answer, "parakeet_rtfx").value_or(84.7);

    // If any element of "cuts" is not an object, no cuts are read at all.
    if (const Json* cuts = arrayOfObjects(answer, "cuts")) {
        for (const Json& cut : *cuts) {
            std::optional<double> start = numberMember(cut, "start");
            if (!start) start = numberMember(cut, "start_s");
            const double startTime = start.value_or(0.0);

            std::optional<double> end = numberMember(cut, "end");
            if (!end) end = numberMember(cut, "end_s");
            // A missing end defaults to the start, giving a zero-length cut that the next check
            // drops; reversed times and NaN fail the comparison too, so start 1.2 with no end is
            // skipped.
            const double endTime = end.value_or(startTime);
            if (!(endTime > startTime)) continue;

            // "reason" serves both as the token fallback and as the preferred kind, so
            // {"reason":"Filler: um"} gives token "Filler: um" and a filler cut.
            std::optional<std::string> token = stringMember(cut, "token");
            if (!token) token = stringMember(cut, "reason");
            std::optional<std::string> kind = stringMember(cut, "reason");
            if (!kind) kind = stringMember(cut, "kind");
            // With neither "reason" nor "kind" the kind reads as "silence"; any kind containing
            // "filler" in any letter case marks a filler cut.
            const bool isFiller =
                asciiLowercased(kind.value_or("silence")).find("filler") != std::string::npos;

            // Every cut gets a fresh random id, so reading the same answer twice gives cuts that
            // differ in id; a missing token reads as "pause".
            output.cuts.push_back(FillerCutRegion{Uuid::random(), startTime, endTime, token.value_or("pause"),
                                                  isFiller ? CutReason::filler : CutReason::silence, true});
        }
    }
    return output;
}

// ---- dub

namespace {

// "dub --langs L1,L2 --out-dir DIR --json" after checking the codes.
std::vector<std::string> dubArguments(const std::vector<std::string>& langs, const fs::path& outDir) {
    // A code holding "," would split into several languages on the engine's side.
    for (const std::string& code : langs) {
        // Every code is checked before anything is joined, so one bad code rejects the whole
        // request.
        if (!isLanguageCode(code)) throw std::invalid_argument("Invalid dub language code \"" + code + "\"");
    }
    std::string joined;
    for (const std::string& code : langs) {
        if (!joined.empty()) joined += ',';
        joined += code;
    }
    return {"dub", "--langs", joined, "--out-dir", pathArgument(outDir), "--json"};
}

}  // namespace

std::vector<DubTrackOutput> LocalEngineBridge::synthesizeDubsLocal(
    const std::vector<std::string>& langs, const fs::path& outDir,
    const std::optional<std::map<std::string, std::string>>& scripts) {
    // Arguments are built first so invalid codes throw before the engine is looked up or any
    // directory is made.
    std::vector<std::string> arguments = dubArguments(langs, outDir);
    const fs::path cli = requireCLI();
    fs::create_directories(outDir);

    std::optional<ScriptsFile> scriptsFile;
    // An empty map counts as no scripts, and no scripts file is written.
    if (scripts && !scripts->empty()) {
        scriptsFile.emplace(outDir, *scripts);
        arguments.push_back("--script-json");
        arguments.push_back(pathArgument(scriptsFile->path()));
    }
    // The scripts file is removed when scriptsFile leaves scope, whatever the run's outcome.
    return readDubAnswer(runCLIJSON(cli, arguments));
}

std::vector<DubTrackOutput> LocalEngineBridge::synthesizeTimedDubsLocal(const std::vector<std::string>& langs,
                                                                        const fs::path& outDir,
                                                                        const CaptionTracks& scripts,
                                                                        double trackSeconds) {
    std::vector<std::string> arguments = dubArguments(langs, outDir);
    // NaN, infinities, zero and negative lengths are refused, after the language codes have been
    // checked.
    if (!std::isfinite(trackSeconds) || trackSeconds <= 0)
        throw std::invalid_argument("A dub track needs a length above 0 seconds");
    const fs::path cli = requireCLI();
    fs::create_directories(outDir);
    const ScriptsFile scriptsFile(outDir, scripts);
    // Written whatever the process's locale (no decimal comma).
    char length[32];
    // Fixed notation with three decimals, so 12.5 goes out as "12.500".
    const auto written =
        std::to_chars(length, length + sizeof length, trackSeconds, std::chars_format::fixed, 3);
    arguments.insert(arguments.end(), {"--script-json", pathArgument(scriptsFile.path()), "--duration",
                                       std::string(length, written.ptr)});
    // The scripts file is removed when scriptsFile leaves scope, whatever the run's outcome.
    return readDubAnswer(runCLIJSON(cli, arguments));
}

std::future<std::vector<DubTrackOutput>> LocalEngineBridge::synthesizeDubsLocalAsync(
    std::vector<std::string> langs, fs::path outDir,
    std::optional<std::map<std::string, std::string>> scripts) {
    return runOnWorkerThread(
        [langs = std::move(langs), outDir = std::move(outDir), scripts = std::move(scripts)] {
            return synthesizeDubsLocal(langs, outDir, scripts);
        });
}

std::vector<DubTrackOutput> LocalEngineBridge::readDubAnswer(const Json& answer) {
    // A missing "tracks" member, or one holding any non-object element, fails the whole answer.
    const Json* tracks = arrayOfObjects(answer, "tracks");
    if (tracks == nullptr) throw LocalEngineError::invalidOutput("Missing 'tracks' array");

    std::vector<DubTrackOutput> outputs;
    for (const Json& track : *tracks) {
        std::optional<std::string> lang = stringMember(track, "lang");
        std::optional<fs::path> wav = answerPath(track, "wav");
        // Tracks without a "lang" string or a non-empty "wav" string are skipped; the other fields
        // default to 0 seconds, an rtfx of 1 and empty text.
        if (!lang || !wav) continue;
        outputs.push_back(DubTrackOutput{
            std::move(*lang), std::move(*wav), numberMember(track, "duration_s").value_or(0.0),
            numberMember(track, "rtfx").value_or(1.0), stringMember(track, "text").value_or("")});
    }
    return outputs;
}

// ---- transcribe

namespace {

// Splits the engine's standard error into its "progress F" lines, which go to `progress`, and
// everything else, which is kept for the failure message.
class ProgressLines {
public:
    // Only a reference to the callback is held, so the callback must outlive this object, as the
    // parameter of transcribeLocal does.
    explicit ProgressLines(const LocalEngineBridge::Progress& progress) : progress_(progress) {}

    // A line split across pieces is reassembled: "progress 0.5\npro" reports 0.5 and keeps "pro"
    // until its newline arrives.
    void take(std::string_view piece) {
        pending_.append(piece);
        for (std::size_t newline = pending_.find('\n'); newline != std::string::npos;
             newline = pending_.find('\n')) {
            line(std::string_view(pending_).substr(0, newline));
            pending_.erase(0, newline + 1);
        }
    }
    // The standard error without the progress lines.
    std::string rest() const { return rest_ + pending_; }

private:
    // The whole remainder after the prefix must parse as a number, so "progress 0.5 done" or a
    // line ending in a carriage return is kept as ordinary text.
    void line(std::string_view text) {
        constexpr std::string_view prefix = "progress ";
        double fraction = 0;
        if (text.substr(0, prefix.size()) == prefix) {
            const std::string_view number = text.substr(prefix.size());
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fraction);
            if (error == std::errc() && end == number.data() + number.size()) {
                // Values are clamped, so "progress 1.2" reports 1.0; a progress line is dropped
                // even when no callback is set.
                if (progress_) progress_(std::clamp(fraction, 0.0, 1.0));
                return;
            }
        }
        rest_.append(text);
        rest_ += '\n';
    }

    const LocalEngineBridge::Progress& progress_;
    std::string pending_;
    std::string rest_;
};

}  // namespace

TranscriptOutput LocalEngineBridge::transcribeLocal(const fs::path& inputURL, const std::string& lang,
                                                    const Progress& progress) {
    // The code is checked before the engine is looked up, since it goes out as a separate
    // argument.
    if (!isLanguageCode(lang))
        throw std::invalid_argument("Invalid transcription language code \"" + lang + "\"");
    const fs::path cli = requireCLI();
    const std::vector<std::string> arguments = {"transcribe", pathArgument(inputURL), "--lang",
                                                lang,         "--progress",           "--json"};
    // Lives across the whole run, because the standard-error callback writes into it until the
    // child exits.
    ProgressLines lines(progress);
    ChildProcessResult run;
    try {
        run = runChildProcess(cli, arguments, [&](std::string_view piece) {
            try {
                // Exceptions from the progress callback are swallowed here, because an exception
                // escaping runChildProcess's callback would leave the child running unwaited.
                lines.take(piece);
            } catch (...) {
                // A failing progress report must not leave the engine unwaited.
            }
        });
    } catch (const ChildProcessError& error) {
        const char* prefix = error.stage() == ChildProcessError::Stage::launch ? "Failed to launch CLI: "
                                                                               : "Failed to wait for CLI: ";
        throw LocalEngineError::processFailed(prefix + error.code().message());
    }
    // The standard error is replaced by its non-progress text, so a failure message picked by
    // judge contains no progress lines.
    run.standardError = lines.rest();
    return readTranscribeAnswer(cliAnswer::judge(run));
}

std::future<TranscriptOutput> LocalEngineBridge::transcribeLocalAsync(fs::path inputURL, std::string lang,
                                                                      Progress progress) {
    return runOnWorkerThread(
        [inputURL = std::move(inputURL), lang = std::move(lang), progress = std::move(progress)] {
            return transcribeLocal(inputURL, lang, progress);
        });
}

TranscriptOutput LocalEngineBridge::readTranscribeAnswer(const Json& answer) {
    const auto segments = answer.find("segments");
    // Unlike "tracks", "segments" may hold non-objects; each one is skipped on its own.
    if (segments == answer.end() || !segments->is_array())
        throw LocalEngineError::invalidOutput("Missing 'segments' array");
    TranscriptOutput output;
    output.durationSeconds = numberMember(answer, "duration_s").value_or(0.0);
    output.rtfx = numberMember(answer, "rtfx").value_or(0.0);
    for (const Json& segment : *segments) {
        if (!segment.is_object()) continue;
        const std::optional<double> start = numberMember(segment, "start");
        const std::optional<double> end = numberMember(segment, "end");
        std::optional<std::string> text = stringMember(segment, "text");
        // A segment lacking a numeric start, a numeric end or a string text is dropped rather than
        // defaulted.
        if (!start || !end || !text) continue;
        output.segments.push_back(CaptionSegment{*start, *end, std::move(*text)});
    }
    // "words" is optional; when it is absent or not an array the output has no words and no error
    // is raised.
    if (const auto words = answer.find("words"); words != answer.end() && words->is_array()) {
        for (const Json& word : *words) {
            if (!word.is_object()) continue;
            const std::optional<double> start = numberMember(word, "start");
            const std::optional<double> end = numberMember(word, "end");
            // Word text is read from "word", not "text", and a word missing any of its three
            // fields is skipped.
            std::optional<std::string> text = stringMember(word, "word");
            if (!start || !end || !text) continue;
            output.words.push_back(TranscriptWord{std::move(*text), *start, *end});
        }
    }
    return output;
}

}  // namespace lumaquill
