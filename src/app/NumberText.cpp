/*
 * Reads and writes numbers as text regardless of the process locale. parseCLocaleDouble hands a
 * NUL-terminated copy to strtod_l with a cached C locale. parseDecimalNumber checks the
 * command-line grammar by hand and then uses parseCLocaleDouble for the value. shortestNumberText
 * formats through std::to_chars and picks exponent or fixed form by the decimal exponent and the
 * magnitude.
 */
#include "app/NumberText.h"

#include <locale.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace lumaquill {

namespace {

// The C locale as a locale object, made once and kept for the life of the process.
locale_t cLocale() {
    // A function-local static, so newlocale runs once, on the first call, and the object is kept
    // for the rest of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// These are the six characters that strtod skips before a number in the C locale.
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<double> parseCLocaleDouble(std::string_view text) {
    // Refused here because strtod would skip leading white space and accept " 1".
    if (text.empty() || isCSpace(text.front())) return std::nullopt;
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    // strtod_l needs NUL-terminated text, which a string_view does not promise.
    const std::string terminated(text);
    char* end = nullptr;
    const double value = strtod_l(terminated.c_str(), &end, cLocale());
    // Anything left unread refuses the whole text, so "1x" gives no value.
    if (end != terminated.c_str() + terminated.size()) return std::nullopt;
    return value;
}

std::optional<double> parseDecimalNumber(std::string_view text) {
    std::string_view rest = text;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
    std::string lower;
    // The lowering is ASCII-only, so "INF" and "NaN" match without any locale.
    for (char c : rest) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // The full text, sign included, goes to strtod, so "-Inf" gives minus infinity.
    if (lower == "inf" || lower == "infinity" || lower == "nan") return parseCLocaleDouble(text);
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i, ++digits;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i, ++digits;
    }
    // Digits on either side of the point count, so ".5" and "5." pass and a lone "." does not.
    if (digits == 0) return std::nullopt;
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
        const std::size_t exponentStart = i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
        // An "e" with no exponent digits after it, as in "1e" or "1e+", is refused.
        if (i == exponentStart) return std::nullopt;
    }
    if (i != rest.size()) return std::nullopt;
    return parseCLocaleDouble(text);
}

bool hasMoreDigitsThanADouble(std::string_view text) {
    std::size_t significant = 0;
    bool leading = true;
    for (char c : text) {
        // Exponent digits are not counted. Zeros before the first non-zero digit are skipped even
        // after the point, so "0.000123" counts 3.
        if (c == 'e' || c == 'E') break;
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        ++significant;
    }
    return significant > 17;
}

std::string shortestNumberText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    std::array<char, 64> buffer{};
    // Shortest round-trip digits in exponent form tell the decimal exponent.
    char* sciEnd =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific).ptr;
    std::string scientific(buffer.data(), sciEnd);
    // Scientific to_chars output always holds an "e", so "5e-05" gives exponent -5.
    const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
    const double magnitude = std::fabs(value);
    // For example, 0.00005 has exponent -5 and stays "5e-05", and 3e20 is above 2^54 and stays
    // "3e+20". Zero skips the exponent test and falls through to fixed form.
    if ((value != 0 && exponent < -4) || magnitude > 0x1.0p54) return scientific;

    char* fixedEnd =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed).ptr;
    std::string fixed(buffer.data(), fixedEnd);
    // A whole number has no point in fixed form, so 100 prints "100" and is returned as "100.0".
    if (fixed.find('.') == std::string::npos) fixed += ".0";
    return fixed;
}

}  // namespace lumaquill
