// The desktop's double-click settings read from XSETTINGS property data: both byte orders, strings
// and colours passed over, out-of-range values and malformed data leaving the defaults.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/capture/x11/XSettings.h"

namespace lumaquill::x11 {
namespace {

// An empty marker for a colour setting. Its variant index, 2, is written as the type byte, after 0
// for integers and 1 for strings.
struct Color {};
using Value = std::variant<std::int32_t, std::string, Color>;

// An _XSETTINGS_SETTINGS property in the given byte order.
std::vector<std::uint8_t> property(const std::vector<std::pair<std::string, Value>>& settings,
                                   bool bigEndian) {
    // The layout built here is: an order byte, three padding bytes, serial, count, then for each
    // setting a type byte, a padding byte, a 2-byte name length, the padded name, a last-change
    // serial and the value.
    std::vector<std::uint8_t> out;
    auto number = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            // For size 4, big-endian starts at a shift of 24 and little-endian at 0, so 250 is
            // written as 00 00 00 FA or FA 00 00 00.
            const int shift = 8 * (bigEndian ? size - 1 - i : i);
            out.push_back(std::uint8_t(value >> shift));
        }
    };
    auto text = [&](const std::string& value) {
        out.insert(out.end(), value.begin(), value.end());
        while (out.size() % 4) out.push_back(0);
    };
    // The first byte is 1 for most-significant-byte-first data and 0 for
    // least-significant-byte-first data.
    out = {std::uint8_t(bigEndian ? 1 : 0), 0, 0, 0};
    number(7, 4);  // serial
    number(std::uint32_t(settings.size()), 4);
    for (const auto& [name, value] : settings) {
        out.push_back(std::uint8_t(value.index()));
        out.push_back(0);
        number(std::uint32_t(name.size()), 2);
        text(name);
        number(3, 4);  // last change
        if (const auto* integer = std::get_if<std::int32_t>(&value)) {
            number(std::uint32_t(*integer), 4);
        } else if (const auto* string = std::get_if<std::string>(&value)) {
            number(std::uint32_t(string->size()), 4);
            text(*string);
        } else {
            // A colour is four 16-bit numbers, 8 bytes in all.
            for (int i = 0; i < 4; ++i) number(0xffff, 2);
        }
    }
    return out;
}

DoubleClickSettings read(const std::vector<std::uint8_t>& data) {
    return doubleClickSettings(parseXSettingsIntegers(data));
}

// The string and colour entries sit between the two integers, so the parser has to step over both
// kinds to reach the distance.
const std::vector<std::pair<std::string, Value>> kDesktop = {
    {"Net/ThemeName", std::string("Adwaita")},  // 7 bytes: padded
    {"Net/DoubleClickTime", 250},
    {"Gtk/ColorPalette", Color{}},
    {"Net/DoubleClickDistance", 8},
};

TEST(XSettings, DoubleClickSettingsInBothByteOrders) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MSB first" : "LSB first");
        const auto data = property(kDesktop, bigEndian);
        EXPECT_EQ(parseXSettingsIntegers(data),
                  (std::map<std::string, std::int32_t>{{"Net/DoubleClickTime", 250},
                                                       {"Net/DoubleClickDistance", 8}}));
        // 250 ms becomes 0.25 s, and the distance 8 is kept as it is.
        EXPECT_EQ(read(data), (DoubleClickSettings{0.25, 8}));
    }
}

TEST(XSettings, MissingOrUnreasonableValuesKeepTheDefaults) {
    // A time of 600 becomes 0.6 s. A distance of 0 is accepted but a time of 0 is not. Negative
    // values, 100000 and 5000 keep the defaults, as does a time sent as a string.
    const DoubleClickSettings defaults{0.4, 5};
    const struct {
        const char* name;
        std::vector<std::pair<std::string, Value>> settings;
        DoubleClickSettings expected;
    } cases[] = {
        {"none", {}, defaults},
        {"only the time", {{"Net/DoubleClickTime", 600}}, {0.6, 5}},
        {"only the distance", {{"Net/DoubleClickDistance", 0}}, {0.4, 0}},
        {"zero time", {{"Net/DoubleClickTime", 0}}, defaults},
        {"negative values", {{"Net/DoubleClickTime", -5}, {"Net/DoubleClickDistance", -1}}, defaults},
        {"absurd values", {{"Net/DoubleClickTime", 100000}, {"Net/DoubleClickDistance", 5000}}, defaults},
        {"the time as a string", {{"Net/DoubleClickTime", std::string("250")}}, defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(property(c.settings, false)), c.expected);
    }
}

TEST(XSettings, MalformedDataIsIgnored) {
    const auto whole = property(kDesktop, false);
    // Every cut-short prefix, from 0 bytes to one byte short of the whole, gives an empty map, not
    // the settings that came before the cut.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(
            parseXSettingsIntegers(std::vector<std::uint8_t>(whole.begin(), whole.begin() + long(size)))
                .empty());
    }
    auto badOrder = whole;
    // 2 is neither of the two byte-order values.
    badOrder[0] = 2;
    EXPECT_TRUE(parseXSettingsIntegers(badOrder).empty());
    auto badType = property({{"Net/DoubleClickTime", 250}}, false);
    // Byte 12 is the first setting's type byte: 4 header bytes, 4 serial bytes and 4 count bytes
    // come before it. 7 is not a known type.
    badType[12] = 7;
    EXPECT_TRUE(parseXSettingsIntegers(badType).empty());
    auto hugeCount = property({}, true);
    // In big-endian data, byte 8 is the high byte of the count, so the count reads as
    // 4,278,190,080 while no setting bytes follow.
    hugeCount[8] = 0xff;  // claims millions of settings it does not hold
    EXPECT_TRUE(parseXSettingsIntegers(hugeCount).empty());
}

}  // namespace
}  // namespace lumaquill::x11
