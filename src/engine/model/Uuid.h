#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumaquill {

// A 128-bit identifier. Text form is the canonical 8-4-4-4-12 hexadecimal layout; parsing accepts
// either letter case, printing is always upper case.
class Uuid {
public:
    Uuid() = default;  // the nil UUID

    // A new version-4 UUID from the kernel's random source (getrandom).
    static Uuid random();
    static std::optional<Uuid> fromString(std::string_view text);
    // The same id for the same bytes every time (a version-8 UUID from two 64-bit hashes of them):
    // for things that are made again from the same input and must keep their identity.
    static Uuid named(std::string_view bytes);

    std::string toString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace lumaquill

template <>
struct std::hash<lumaquill::Uuid> {
    std::size_t operator()(const lumaquill::Uuid& id) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (auto b : id.bytes()) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
