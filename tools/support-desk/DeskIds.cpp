/*
 * Checks and builds the desk's identifiers and times: canonicalUuid validates a given UUID and
 * lower-cases it, newMessageId draws a fresh random one from libuuid, nowTimestamp formats the
 * system clock in UTC with milliseconds, and isBlank decides whether UTF-8 text holds only white
 * space. The functions keep no state of their own and depend on no call order.
 */
#include "support-desk/DeskIds.h"

#include <uuid/uuid.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace lumaquill::desk {

std::optional<std::string> canonicalUuid(std::string_view text) {
    // Only the 36-character 8-4-4-4-12 form passes, so a UUID in braces or without its dashes is
    // refused here rather than normalised.
    if (text.size() != 36) return std::nullopt;
    std::string lower(text);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        char& c = lower[i];
        // Positions 8, 13, 18 and 23 must be dashes. Every other position must be a hex digit,
        // with upper case folded to lower, so one UUID written in either case gives one key.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash) {
            if (c != '-') return std::nullopt;
            continue;
        }
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return lower;
}

std::string newMessageId() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_lower(uuid, text);
    // uuid_unparse_lower writes 36 characters plus a terminating zero, which is why the buffer has
    // 37 bytes and the length is given explicitly.
    return std::string(text, 36);
}

std::string nowTimestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // The milliseconds come from the same time point as the seconds, so the two fields agree; a
    // count since the epoch ending in ...123 gives millis 123 and ".123Z".
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm utc{};
    // gmtime_r fills the caller's own tm instead of gmtime's shared buffer.
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

bool isBlank(std::string_view utf8) {
    // ASCII white space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
    // U+3000; the text is valid UTF-8 (the JSON reader checks it).
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(utf8[at]); };
    // Each multi-byte branch checks that enough bytes remain before reading ahead. For example, C2
    // A0 (U+00A0) advances by 2, and E2 80 followed by 80..8A (U+2000..U+200A) advances by 3.
    while (i < utf8.size()) {
        const unsigned char c = byte(i);
        // '\t'..'\r' covers tab, line feed, vertical tab, form feed and carriage return.
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            ++i;
        } else if (c == 0xC2 && i + 1 < utf8.size() && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0)) {
            i += 2;
        } else if (c == 0xE1 && i + 2 < utf8.size() && byte(i + 1) == 0x9A && byte(i + 2) == 0x80) {
            i += 3;
        } else if (c == 0xE2 && i + 2 < utf8.size() && byte(i + 1) == 0x80 &&
                   (byte(i + 2) <= 0x8A || byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9 ||
                    byte(i + 2) == 0xAF)) {
            i += 3;
        } else if (c == 0xE2 && i + 2 < utf8.size() && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F) {
            i += 3;
        } else if (c == 0xE3 && i + 2 < utf8.size() && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) {
            i += 3;
        } else {
            // Any other byte means the text is not blank, and so does a listed lead byte cut short
            // at the end. Empty text never enters the loop and gives true.
            return false;
        }
    }
    return true;
}

}  // namespace lumaquill::desk
