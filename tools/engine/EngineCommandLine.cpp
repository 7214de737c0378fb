/*
 * Parses the engine's command line: parseEngineCommandLine picks a parser by the first argument,
 * and each parser walks the rest with an ArgumentCursor, checking each option's value as it comes
 * and, after the loop, that required parts were given. Every problem throws EngineError::usage
 * with a message naming the offending argument. engineUsage holds the matching help text.
 */
#include "EngineCommandLine.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "DubLanguages.h"
#include "EngineError.h"

namespace lumaquill::engine {

namespace {

// The inclusive range accepted for --min-silence-ms; both ends also appear in the error message.
constexpr int shortestSilenceMs = 10;
constexpr int longestSilenceMs = 60000;

// Walks the arguments of one subcommand, handing out options with their values.
class ArgumentCursor {
public:
    // Keeps a reference to the argument vector, so the vector must outlive the cursor.
    ArgumentCursor(const std::vector<std::string>& arguments, std::string command)
        : arguments_(arguments), command_(std::move(command)) {}

    bool done() const { return index_ >= arguments_.size(); }
    // No bounds check: callers peek only after done() has returned false.
    const std::string& peek() const { return arguments_[index_]; }

    // The next argument as "--name" or "--name=value"; the value is taken from the next argument
    // when the option needs one and has no "=".
    std::pair<std::string, std::optional<std::string>> nextOption(bool (*needsValue)(const std::string&)) {
        std::string argument = arguments_[index_++];
        std::optional<std::string> value;
        // Only arguments starting with "--" are split, at the first '=': "--out=a=b.wav" gives
        // option "--out" and value "a=b.wav".
        if (const auto equals = argument.find('=');
            argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.erase(equals);
        }
        // The next argument is taken as the value even when it looks like an option: "--out
        // --json" sets the output to "--json". A flag written with "=" returns a value, so
        // "--json=1" fails the parsers' !value test and is reported as unknown.
        if (needsValue(argument) && !value) {
            if (done()) throw EngineError::usage(argument + " needs a value");
            value = arguments_[index_++];
        }
        return {argument, value};
    }
    std::string next() { return arguments_[index_++]; }
    // Marked [[noreturn]] so the parsers' final else branches need nothing after the call.
    [[noreturn]] void unknown(const std::string& argument) const {
        throw EngineError::usage("Unknown option \"" + argument + "\" for " + command_);
    }

private:
    const std::vector<std::string>& arguments_;
    std::string command_;
    std::size_t index_ = 0;
};

int parseMilliseconds(const std::string& text) {
    int value = 0;
    // std::from_chars accepts no leading '+' or spaces; the end check rejects trailing text such
    // as "420ms", and the range check rejects "5".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < shortestSilenceMs || value > longestSilenceMs) {
        throw EngineError::usage("--min-silence-ms must be a whole number of milliseconds from " +
                                 std::to_string(shortestSilenceMs) + " to " +
                                 std::to_string(longestSilenceMs) + ", not \"" + text + "\"");
    }
    return value;
}

// The longest dub track: ten hours.
constexpr double longestTrackSeconds = 36000;

double parseTrackSeconds(const std::string& text) {
    double value = 0;
    // !(value > 0) rejects NaN as well as zero and negatives; "inf" is rejected by the upper
    // bound, while a form like "1e3" is accepted as 1000.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value > 0) ||
        value > longestTrackSeconds) {
        throw EngineError::usage("--duration must be a number of seconds above 0, at most 36000, not \"" +
                                 text + "\"");
    }
    return value;
}

std::vector<std::string> parseLanguages(const std::string& text) {
    std::vector<std::string> codes;
    std::size_t start = 0;
    // Looping while start <= size makes every comma end a code, including a trailing one: "en,ja,"
    // yields an empty last code and "" alone yields one empty code, both rejected as unknown.
    while (start <= text.size()) {
        // With no comma left, find returns npos, which is clamped to the size; the last code then
        // runs to the end, and start becomes size + 1, ending the loop.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string code = text.substr(start, comma - start);
        if (findDubVoice(code) == nullptr) {
            throw EngineError::usage("Unknown language code \"" + code + "\" (known: " + dubLanguageList() +
                                     ")");
        }
        // Repeats are dropped keeping first-seen order: "en,ja,en" gives en, ja.
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
        start = comma + 1;
    }
    return codes;
}

// Options that take a value; every other option is a flag and is accepted only without "=".
bool cleanAudioNeedsValue(const std::string& option) {
    return option == "--out" || option == "--min-silence-ms";
}
bool dubNeedsValue(const std::string& option) {
    return option == "--langs" || option == "--out-dir" || option == "--script-json" ||
           option == "--duration";
}

EngineCommand parseCleanAudio(const std::vector<std::string>& arguments) {
    EngineCommand command;
    CleanAudioRequest request;
    std::optional<std::string> input;
    bool hasOutput = false;
    ArgumentCursor cursor(arguments, "clean-audio");
    while (!cursor.done()) {
        // An argument not starting with '-', or a lone "-", is the input file; an empty argument
        // also lands here and is rejected after the loop.
        if (cursor.peek().rfind("-", 0) != 0 || cursor.peek() == "-") {
            if (input)
                throw EngineError::usage("clean-audio takes one input file, not also \"" + cursor.peek() +
                                         "\"");
            input = cursor.next();
            continue;
        }
        const auto [option, value] = cursor.nextOption(cleanAudioNeedsValue);
        if (option == "--out") {
            // value is always set here because needsValue forced one; it is empty only from
            // "--out=".
            if (value->empty()) throw EngineError::usage("--out needs a file name");
            request.output = *value;
            hasOutput = true;
        } else if (option == "--min-silence-ms") {
            // A repeated option overwrites the earlier value, so the last one wins.
            request.minSilenceMs = parseMilliseconds(*value);
        } else if (option == "--json" && !value) {
            command.json = true;
        } else {
            cursor.unknown(option);
        }
    }
    // Required parts are checked only after all arguments are read, so their order does not
    // matter.
    if (!input || input->empty()) throw EngineError::usage("clean-audio needs an input file");
    if (!hasOutput) throw EngineError::usage("clean-audio needs --out WAV");
    request.input = *input;
    command.request = std::move(request);
    return command;
}

bool transcribeNeedsValue(const std::string& option) { return option == "--lang"; }

EngineCommand parseTranscribe(const std::vector<std::string>& arguments) {
    EngineCommand command;
    TranscribeRequest request;
    std::optional<std::string> input;
    ArgumentCursor cursor(arguments, "transcribe");
    while (!cursor.done()) {
        if (cursor.peek().rfind("-", 0) != 0 || cursor.peek() == "-") {
            if (input)
                throw EngineError::usage("transcribe takes one input file, not also \"" + cursor.peek() +
                                         "\"");
            input = cursor.next();
            continue;
        }
        const auto [option, value] = cursor.nextOption(transcribeNeedsValue);
        if (option == "--lang") {
            // Any other language is rejected, so request.lang is either "en" or its default.
            if (*value != "en")
                throw EngineError::usage("transcribe recognises only en (English), not \"" + *value + "\"");
            request.lang = *value;
        } else if (option == "--progress" && !value) {
            request.progress = true;
        } else if (option == "--json" && !value) {
            command.json = true;
        } else {
            cursor.unknown(option);
        }
    }
    if (!input || input->empty()) throw EngineError::usage("transcribe needs an input file");
    request.input = *input;
    command.request = std::move(request);
    return command;
}

EngineCommand parseDub(const std::vector<std::string>& arguments) {
    EngineCommand command;
    DubRequest request;
    bool hasLangs = false;
    bool hasOutDir = false;
    ArgumentCursor cursor(arguments, "dub");
    while (!cursor.done()) {
        // dub takes no positional arguments: every argument goes through nextOption, so a bare
        // word is reported as an unknown option.
        const auto [option, value] = cursor.nextOption(dubNeedsValue);
        if (option == "--langs") {
            // A repeated --langs replaces the earlier list rather than adding to it.
            request.langs = parseLanguages(*value);
            hasLangs = true;
        } else if (option == "--out-dir") {
            if (value->empty()) throw EngineError::usage("--out-dir needs a folder");
            request.outDir = *value;
            hasOutDir = true;
        } else if (option == "--script-json") {
            if (value->empty()) throw EngineError::usage("--script-json needs a file name");
            request.scriptJson = *value;
        } else if (option == "--duration") {
            // Without --duration, trackSeconds stays empty.
            request.trackSeconds = parseTrackSeconds(*value);
        } else if (option == "--json" && !value) {
            command.json = true;
        } else {
            cursor.unknown(option);
        }
    }
    // An explicit empty list cannot reach here, since parseLanguages throws on an empty code; only
    // a missing --langs does.
    if (!hasLangs) throw EngineError::usage("dub needs --langs with one or more of " + dubLanguageList());
    if (!hasOutDir) throw EngineError::usage("dub needs --out-dir DIR");
    command.request = std::move(request);
    return command;
}

}  // namespace

EngineCommand parseEngineCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        throw EngineError::usage("No command given (clean-audio, dub or transcribe; --help for usage)");
    const std::string& name = arguments.front();
    // Copies the arguments after the command name, so the cursor's reference points at this local
    // vector for the whole parse.
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // Help is recognised only as the first argument; "--help" after a subcommand is an unknown
    // option. It always answers with json false.
    if (name == "--help" || name == "-h" || name == "help") return EngineCommand{HelpRequest{}, false};
    if (name == "clean-audio") return parseCleanAudio(rest);
    if (name == "dub") return parseDub(rest);
    if (name == "transcribe") return parseTranscribe(rest);
    throw EngineError::usage("Unknown command \"" + name + "\" (clean-audio, dub or transcribe)");
}

std::string engineUsage() {
    // The limits quoted here (10 to 60000, 1.5x) are written out in the text rather than taken
    // from the constants, so changing those constants needs a matching edit here.
    return "Usage:\n"
           "  lumaquill clean-audio INPUT --out WAV [--min-silence-ms N] [--json]\n"
           "      Cleans the voice of INPUT's first audio stream (noise suppression, loudness to\n"
           "      -16 LUFS) into a 48 kHz WAV and proposes cuts: pauses of at least N ms\n"
           "      (10 to 60000, default 420) and filler words (um, uh, er, ah, hmm).\n"
           "  lumaquill dub --langs L1,L2 --out-dir DIR [--script-json FILE] [--duration S] [--json]\n"
           "      Speaks one WAV per language into DIR, from FILE's script for the language (a JSON\n"
           "      object of code -> text, or code -> [{\"start\": s, \"end\": s, \"text\": ...}]: each\n"
           "      line spoken at its start, sped up to at most 1.5x to fit before the next one) or\n"
           "      a fixed line. --duration makes every track S seconds long. Languages: " +
           dubLanguageList() +
           ".\n"
           "  lumaquill transcribe INPUT [--lang en] [--progress] [--json]\n"
           "      Recognises the English speech of INPUT's first audio stream: segments split at\n"
           "      pauses (start, end, text) and words with their times. --progress writes\n"
           "      \"progress F\" lines (F from 0 to 1) to standard error as the work goes on.\n"
           "The answer is one JSON object on standard output; --json prints it on one line.\n";
}

}  // namespace lumaquill::engine
