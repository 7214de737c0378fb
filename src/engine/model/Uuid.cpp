#include "engine/model/Uuid.h"

#include <sys/random.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstring>

namespace lumaquill {

Uuid Uuid::random() {
    // Version-4 UUIDs from the kernel's random source. Bytes are fetched in blocks per thread, so
    // making thousands of ids (one per zoom segment) costs a few system calls, not thousands.
    thread_local std::array<std::uint8_t, 16 * 256> pool;
    thread_local std::size_t used = pool.size();
    Uuid id;
    if (used == pool.size()) {
        std::size_t filled = 0;
        while (filled < pool.size()) {
            const ssize_t got = getrandom(pool.data() + filled, pool.size() - filled, 0);
            if (got < 0) {
                if (errno == EINTR) continue;
                uuid_generate_random(id.bytes_.data());  // libuuid falls back to its own sources
                return id;
            }
            filled += static_cast<std::size_t>(got);
        }
        used = 0;
    }
    std::memcpy(id.bytes_.data(), pool.data() + used, 16);
    used += 16;
    id.bytes_[6] = static_cast<std::uint8_t>((id.bytes_[6] & 0x0F) | 0x40);  // version 4
    id.bytes_[8] = static_cast<std::uint8_t>((id.bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

Uuid Uuid::named(std::string_view bytes) {
    // FNV-1a over the bytes with two different offsets, so the two halves do not repeat each other.
    const auto hash = [&](std::uint64_t h) {
        for (char c : bytes) h = (h ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
        return h;
    };
    const std::uint64_t halves[2] = {hash(1469598103934665603ull), hash(0x9E3779B97F4A7C15ull)};
    Uuid id;
    std::memcpy(id.bytes_.data(), halves, 16);
    id.bytes_[6] = static_cast<std::uint8_t>((id.bytes_[6] & 0x0F) | 0x80);  // version 8
    id.bytes_[8] = static_cast<std::uint8_t>((id.bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    // uuid_parse wants exactly 36 characters followed by a terminator.
    if (text.size() != 36) return std::nullopt;
    char buffer[37];
    text.copy(buffer, 36);
    buffer[36] = '\0';
    Uuid id;
    if (uuid_parse(buffer, id.bytes_.data()) != 0) return std::nullopt;
    return id;
}

std::string Uuid::toString() const {
    char buffer[37];
    uuid_unparse_upper(bytes_.data(), buffer);
    return std::string(buffer, 36);
}

}  // namespace lumaquill
