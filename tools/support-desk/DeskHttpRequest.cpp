/*
 * Parses HTTP/1.x requests incrementally. feed appends bytes to one buffer, and readHead scans it
 * line by line from scanned_. parseRequestLine and parseHeaderLine fill the request, and once the
 * blank line arrives finishHead settles keep-alive and the body length. The head bytes are then
 * erased, so the buffer holds only the body and any later bytes, and feed waits for bodyLength_ of
 * them. Once the state is complete or refused it stays so, and later bytes are only buffered for
 * takeRest.
 */
#include "support-desk/DeskHttpRequest.h"

#include <charconv>

namespace lumaquill::desk {

namespace {

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The characters HTTP allows in method and header names; a space, colon or control byte fails.
bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Looks the name up exactly, so it must already be lower case as the headers map stores it; "Host"
// would not be found.
std::string DeskHttpRequest::header(std::string_view lowerCaseName) const {
    const auto it = headers.find(std::string(lowerCaseName));
    return it == headers.end() ? std::string() : it->second;
}

std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // An escape needs two more characters: "%4" at the end gives i + 2 equal to the size
            // and is refused, while "%41" passes.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2F" gives high 2 and low 15, so byte 47, a slash; a decoded byte can be any value,
            // NUL included.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

bool DeskRequestReader::expectsContinue() const {
    // A client speaking HTTP/1.0 is never offered 100 Continue, and nothing is known before the
    // head is complete.
    return headDone_ && !http10_ && lowerCase(request_.header("expect")) == "100-continue";
}

std::string DeskRequestReader::takeRest() {
    // Moves the leftover bytes out, and clear puts the moved-from buffer in a known empty state
    // for the next feed.
    std::string rest = std::move(buffer_);
    buffer_.clear();
    return rest;
}

DeskRequestReader::State DeskRequestReader::refuse(int status) {
    refusalStatus_ = status;
    state_ = State::refused;
    return state_;
}

DeskRequestReader::State DeskRequestReader::feed(std::string_view bytes) {
    // After completion or refusal, bytes are kept but not parsed, so bytes pipelined behind a
    // request reach takeRest.
    if (state_ != State::incomplete) {
        buffer_.append(bytes);
        return state_;
    }
    buffer_.append(bytes);
    if (!headDone_) {
        // Returns while the head is partial or after a refusal. A finished head falls through to
        // the body check, so a body that arrived with the head completes the request in the same
        // call.
        if (readHead() != State::incomplete || !headDone_) return state_;
    }
    // Without Content-Length, bodyLength_ stays 0 and the request completes as soon as its head
    // does.
    if (buffer_.size() < bodyLength_) return state_;
    request_.body = buffer_.substr(0, bodyLength_);
    // Bytes beyond the body stay in the buffer for the next request.
    buffer_.erase(0, bodyLength_);
    state_ = State::complete;
    return state_;
}

DeskRequestReader::State DeskRequestReader::readHead() {
    for (;;) {
        const std::size_t end = buffer_.find('\n', scanned_);
        if (end == std::string::npos) {
            // Before the request line is known, an unterminated line longer than its limit is
            // refused with 414. The whole-buffer check against maxHeadBytes also covers
            // unterminated header lines.
            const std::size_t pending = buffer_.size() - scanned_;
            if (!haveRequestLine_ && pending > maxRequestLineBytes) return refuse(414);
            if (buffer_.size() > maxHeadBytes) return refuse(431);
            return state_;
        }
        // A line ending past the head limit gets 414 while still on the request line and 431 once
        // headers have begun.
        if (end + 1 > maxHeadBytes) return refuse(haveRequestLine_ ? 431 : 414);
        std::string_view line(buffer_.data() + scanned_, end - scanned_);
        // Dropping an optional CR lets both CRLF and bare LF end a line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        scanned_ = end + 1;
        if (!haveRequestLine_) {
            if (line.empty()) continue;  // blank lines before a request are allowed
            if (line.size() > maxRequestLineBytes) return refuse(414);
            if (!parseRequestLine(line)) return refuse(400);
            haveRequestLine_ = true;
            continue;
        }
        if (line.empty()) {
            // The head is erased so that the buffer starts at the body and scanning restarts at 0
            // for the next request.
            buffer_.erase(0, scanned_);
            scanned_ = 0;
            headDone_ = true;
            return finishHead();
        }
        if (++headerCount_ > maxHeaderCount) return refuse(431);
        if (!parseHeaderLine(line)) return refuse(400);
    }
}

bool DeskRequestReader::parseRequestLine(std::string_view line) {
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    // At least two spaces are needed: the first ends the method, the last starts the version, and
    // everything between is the target.
    if (first == std::string_view::npos || first == last) return false;
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, last - first - 1);
    const std::string_view version = line.substr(last + 1);
    if (!isToken(method) || target.empty() || target.front() != '/') return false;
    if (version == "HTTP/1.0") {
        http10_ = true;
    } else if (version != "HTTP/1.1") {
        return false;
    }
    request_.method = std::string(method);
    const std::size_t question = target.find('?');
    // The path is decoded without turning '+' into a space, while the query parts below do turn
    // '+' into a space.
    const auto path = percentDecoded(target.substr(0, question), false);
    if (!path) return false;
    request_.path = *path;
    if (question != std::string_view::npos) {
        std::string_view query = target.substr(question + 1);
        while (!query.empty()) {
            const std::size_t amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
            // Empty pairs from "&&" or a trailing '&' are skipped.
            if (pair.empty()) continue;
            const std::size_t equals = pair.find('=');
            const auto name = percentDecoded(pair.substr(0, equals), true);
            // A name without '=' gets an empty value, and emplace keeps the first value of a
            // repeated name.
            const auto value = percentDecoded(
                equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
            if (!name || !value) return false;
            request_.query.emplace(*name, *value);
        }
    }
    return true;
}

bool DeskRequestReader::parseHeaderLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    // The name must be a token right up to the colon, so "Host :" with a space before the colon is
    // refused with 400.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return false;
    const std::string name = lowerCase(line.substr(0, colon));
    const std::string value(trimmed(line.substr(colon + 1)));
    auto [it, inserted] = request_.headers.emplace(name, value);
    if (!inserted) {
        // Two lengths are ambiguous; other repeats are one list.
        if (name == "content-length") return it->second == value;
        it->second += ", " + value;
    }
    return true;
}

DeskRequestReader::State DeskRequestReader::finishHead() {
    const std::string connection = lowerCase(request_.header("connection"));
    // HTTP/1.0 closes unless "keep-alive" is asked for, and HTTP/1.1 stays open unless "close" is
    // asked for; the header is compared whole, after lowering.
    request_.keepAlive = http10_ ? connection == "keep-alive" : connection != "close";
    // Any Transfer-Encoding leads to 411, whatever its value, since bodies are only read by
    // Content-Length.
    if (request_.headers.contains("transfer-encoding")) return refuse(411);
    const std::string length = request_.header("content-length");
    if (!length.empty()) {
        std::size_t value = 0;
        const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), value);
        // A length too large for size_t is taken as too large a body (413). A sign, a space or any
        // other trailing byte is malformed (400).
        if (error == std::errc::result_out_of_range) return refuse(413);
        if (error != std::errc() || end != length.data() + length.size()) return refuse(400);
        // Refused as soon as the head names the length, before any body byte is read.
        if (value > maxBodyBytes_) return refuse(413);
        bodyLength_ = value;
    }
    return state_;
}

}  // namespace lumaquill::desk
