#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumaquill::desk {

// One HTTP/1.x request as the desk reads it.
struct DeskHttpRequest {
    std::string method;                          // as sent ("GET", "POST", ...)
    std::string path;                            // the target before '?', percent-decoded
    std::map<std::string, std::string> query;    // decoded names and values; the first of repeats
    std::map<std::string, std::string> headers;  // names in lower case; repeats joined with ", "
    std::string body;
    bool keepAlive = true;  // HTTP/1.1 without "Connection: close", or HTTP/1.0 with "keep-alive"

    // The header's value, or empty text.
    std::string header(std::string_view lowerCaseName) const;
};

// Reads one request from the bytes of a connection as they arrive, within fixed limits: the
// request line up to maxRequestLineBytes (else 414), the whole head up to maxHeadBytes and at most
// maxHeaderCount header lines (else 431), a body only with Content-Length (else 411) of at most
// the given size (else 413, refused as soon as the head says so). Anything else malformed is 400.
// Lines may end in CRLF or LF. Not thread-safe; one reader per request.
class DeskRequestReader {
public:
    static constexpr std::size_t maxRequestLineBytes = 8 * 1024;
    static constexpr std::size_t maxHeadBytes = 32 * 1024;
    static constexpr std::size_t maxHeaderCount = 100;

    enum class State { incomplete, complete, refused };

    explicit DeskRequestReader(std::size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

    // Takes the next bytes (those after a complete request are kept for the next one).
    State feed(std::string_view bytes);
    State state() const { return state_; }

    // Whether the head has arrived (the body may still be on its way).
    bool headComplete() const { return headDone_; }
    // Whether the client waits for "100 Continue" before it sends the body.
    bool expectsContinue() const;
    // Whether any byte of this request has arrived.
    bool started() const { return !buffer_.empty() || headDone_; }

    // The request, once complete.
    const DeskHttpRequest& request() const { return request_; }
    // The status and reason of a refusal.
    int refusalStatus() const { return refusalStatus_; }

    // The bytes received after the complete request.
    std::string takeRest();

private:
    State refuse(int status);
    State readHead();
    bool parseRequestLine(std::string_view line);
    bool parseHeaderLine(std::string_view line);
    State finishHead();

    std::size_t maxBodyBytes_;
    std::string buffer_;
    std::size_t scanned_ = 0;  // bytes of buffer_ taken into lines so far
    std::size_t headerCount_ = 0;
    bool haveRequestLine_ = false;
    bool headDone_ = false;
    bool http10_ = false;
    std::size_t bodyLength_ = 0;
    State state_ = State::incomplete;
    int refusalStatus_ = 0;
    DeskHttpRequest request_;
};

// Decodes %XX escapes (and '+' as a space when `plusIsSpace`); none for a broken escape.
std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace);

}  // namespace lumaquill::desk
