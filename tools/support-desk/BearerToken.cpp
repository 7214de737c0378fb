/*
 * Holds a bearer secret, checks Authorization header values against it and loads it from a file.
 * accepts matches the scheme without regard to case, trims white space from the rest and passes it
 * to constantTimeEquals. readBearerTokenFile opens the path without blocking and accepts only a
 * regular file of at most maxTokenFileBytes. It reads the file in chunks and trims the result into
 * a token.
 */
#include "support-desk/BearerToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace lumaquill::desk {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool constantTimeEquals(std::string_view expected, std::string_view presented) {
    // An empty secret would leave the modulo below with a zero divisor, and it also means no token
    // is set.
    if (expected.empty()) return false;
    // Walk the presented bytes whatever the expected length, so neither the position of the first
    // difference nor the secret's length shows in the time taken.
    unsigned char difference = expected.size() == presented.size() ? 0 : 1;
    for (std::size_t i = 0; i < presented.size(); ++i) {
        // Indexing modulo the expected length keeps the reads in bounds when the presented value
        // is longer. A length mismatch has already set a bit in difference, so wrapped bytes can
        // never make a value of a different length match.
        difference |= static_cast<unsigned char>(expected[i % expected.size()] ^ presented[i]);
    }
    volatile unsigned char result = difference;
    return result == 0;
}

bool BearerToken::accepts(std::string_view authorization) const {
    if (!isSet()) return false;
    constexpr std::string_view scheme = "bearer ";
    // A header shorter than "bearer " cannot carry the scheme. Each of the seven scheme characters
    // is lowered before comparing, so "Bearer", "BEARER" and "bearer" all pass.
    if (authorization.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = authorization[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) return false;
    }
    // Surrounding white space after the scheme is trimmed, so "Bearer  abc " compares "abc".
    return constantTimeEquals(secret_, trimmed(authorization.substr(scheme.size())));
}

BearerToken readBearerTokenFile(const std::string& path) {
    const auto failure = [&path](const std::string& why) {
        return std::runtime_error("cannot read the token file " + path + ": " + why);
    };
    // Non-blocking, so that opening a FIFO without a writer does not wait; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw failure(std::strerror(errno));
    // Closes the descriptor on every exit from the function, each throw below included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw failure(std::strerror(errno));
    if (!S_ISREG(status.st_mode)) throw failure("not a regular file");
    // Checking the reported size first refuses a large file before any read. The check inside the
    // loop still bounds the text if the file is larger than fstat said.
    if (static_cast<std::uintmax_t>(status.st_size) > maxTokenFileBytes)
        throw failure("larger than " + std::to_string(maxTokenFileBytes) + " bytes");
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw failure(std::strerror(errno));
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > maxTokenFileBytes)
            throw failure("larger than " + std::to_string(maxTokenFileBytes) + " bytes");
    }
    const std::string_view token = trimmed(text);
    // A file holding only white space counts as having no token.
    if (token.empty()) throw std::runtime_error("the token file " + path + " holds no token");
    return BearerToken(std::string(token));
}

}  // namespace lumaquill::desk
