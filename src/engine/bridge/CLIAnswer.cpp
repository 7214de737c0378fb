/*
 * Judges the result of a child CLI run. Its standard output and error are checked as UTF-8, and
 * the JSON object in the output is taken as the answer. Any failure becomes a
 * LocalEngineError::processFailed carrying the best message available. judge passes text through
 * decodeUTF8 before trimmed, because trimmed and codePointAt assume well-formed UTF-8 and do no
 * bounds checks of their own.
 */
#include "engine/bridge/CLIAnswer.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/bridge/LocalEngineError.h"

namespace lumaquill::cliAnswer {

namespace {

// Continuation bytes have the bit pattern 10xxxxxx, 0x80 to 0xBF.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Well-formed UTF-8 as Unicode defines it: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isWellFormedUTF8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF fall to the else branch: continuation bytes
        // cannot start a sequence, C0 and C1 only begin overlong forms, and F5 and above would
        // exceed U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            // Narrowing the second byte's range rules out the rest: E0 needs A0 or above (no
            // overlong three-byte forms) and ED allows at most 9F (no surrogates, so ED A0 80 for
            // U+D800 fails); F0 and F4 do the same for four bytes.
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is ill-formed.
        if (static_cast<std::size_t>(end - p) < length) return false;
        if (p[1] < low || p[1] > high) return false;
        // The second byte was already checked against low and high, so only the third and fourth
        // bytes need the plain continuation test.
        for (std::size_t i = 2; i < length; ++i) {
            if (!isContinuation(p[i])) return false;
        }
        p += length;
    }
    return true;
}

// The Unicode White_Space set: tab through carriage return, space, NEL, no-break space and the
// other Unicode spaces and line and paragraph separators.
bool isWhiteSpaceOrNewline(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the code point of well-formed UTF-8 starting at `text[at]`, with its length in bytes.
std::uint32_t codePointAt(std::string_view text, std::size_t at, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[at]);
    // Example: for C3 A9 the length is 2, the lead keeps its low five bits (0xC3 & 0x1F = 0x03),
    // and (0x03 << 6) | (0xA9 & 0x3F) = 0xE9.
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::uint32_t c = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return c;
}

std::string statusMessage(int exitStatus) { return "CLI exited with status " + std::to_string(exitStatus); }

}  // namespace

std::string decodeUTF8(std::string bytes) {
    // Ill-formed input becomes an empty string, so judge treats that stream as if it were empty.
    if (!isWellFormedUTF8(bytes)) return {};
    return bytes;
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!isWhiteSpaceOrNewline(codePointAt(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && isContinuation(static_cast<unsigned char>(text[start]))) --start;
        std::size_t length = 0;
        if (!isWhiteSpaceOrNewline(codePointAt(text, start, length))) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::optional<Json> extractObject(std::string_view text) {
    // Spanning from the first '{' to the last '}' skips log lines printed before or after the
    // object, for example "working…" followed by {"ok":true}.
    const std::size_t first = text.find('{');
    const std::size_t last = text.rfind('}');
    if (first == std::string_view::npos || last == std::string_view::npos || last < first)
        return std::nullopt;
    Json parsed = Json::parse(text.begin() + static_cast<std::ptrdiff_t>(first),
                              text.begin() + static_cast<std::ptrdiff_t>(last) + 1, nullptr,
                              /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::nullopt;  // a parse failure yields a discarded value
    return parsed;
}

Json judge(const ChildProcessResult& run) {
    const std::string standardOutput = decodeUTF8(run.standardOutput);
    const std::string standardError = decodeUTF8(run.standardError);

    // Only an object counts as an answer. It succeeds when the process exited with 0 and "ok" is
    // not the boolean false, so an answer without "ok" is accepted.
    if (std::optional<Json> answer = extractObject(standardOutput)) {
        const auto ok = answer->find("ok");
        const bool reportsFailure = ok != answer->end() && ok->is_boolean() && !ok->get<bool>();
        if (run.exitStatus == 0 && !reportsFailure) return std::move(*answer);

        const auto error = answer->find("error");
        // The message comes from the answer's "error" string, else from the trimmed standard
        // error, else from the exit-status text.
        std::string message =
            error != answer->end() && error->is_string() ? error->get<std::string>() : trimmed(standardError);
        if (message.empty()) message = statusMessage(run.exitStatus);
        throw LocalEngineError::processFailed(std::move(message));
    }

    // Without an object the run fails even with exit status 0; the message is the trimmed standard
    // error, then the standard output, then a text such as "CLI exited with status 3".
    std::string message = trimmed(standardError);
    if (message.empty()) message = trimmed(standardOutput);
    if (message.empty()) message = statusMessage(run.exitStatus);
    throw LocalEngineError::processFailed(std::move(message));
}

}  // namespace lumaquill::cliAnswer
