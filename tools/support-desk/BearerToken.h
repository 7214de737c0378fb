#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumaquill::desk {

// The secret that lets the founders answer threads. It is read from a file or the environment,
// never from the command line, and never written anywhere.
class BearerToken {
public:
    // No token: every presented credential is refused.
    BearerToken() = default;
    explicit BearerToken(std::string secret) : secret_(std::move(secret)) {}

    bool isSet() const { return !secret_.empty(); }

    // Whether an Authorization header value ("Bearer <token>", scheme in any case) carries this
    // token. The comparison takes the same time wherever the first difference lies.
    bool accepts(std::string_view authorization) const;

private:
    std::string secret_;
};

// Compares two byte strings in time that depends only on the length of `presented`.
bool constantTimeEquals(std::string_view expected, std::string_view presented);

// The largest token file read.
inline constexpr std::size_t maxTokenFileBytes = 4096;

// The token from the file at `path`, with surrounding white space (such as the final line break)
// removed. Only a regular file of at most maxTokenFileBytes is read (a FIFO, a device such as
// /dev/zero or a folder is refused without waiting). Throws std::runtime_error "cannot read the
// token file <path>: <why>" ("not a regular file", "larger than 4096 bytes", the system's reason),
// or "the token file <path> holds no token".
BearerToken readBearerTokenFile(const std::string& path);

}  // namespace lumaquill::desk
