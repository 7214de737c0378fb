/*
 * Reads the XSETTINGS property published by a settings manager and derives the double-click time
 * and distance from its integer settings. readXSettings fetches the raw bytes from the selection
 * owner's window. parseXSettingsIntegers walks the records with a bounds-checked Reader in the
 * property's own byte order. doubleClickSettings keeps only in-range values. A missing owner, a
 * read error or a malformed record ends in the default settings.
 */
#include "engine/capture/x11/XSettings.h"

#include <X11/Xatom.h>

#include "engine/capture/x11/XDisplay.h"

namespace lumaquill::x11 {

namespace {

constexpr std::uint8_t kInteger = 0;
constexpr std::uint8_t kString = 1;
constexpr std::uint8_t kColor = 2;
constexpr std::int32_t kMaxIntervalMs = 5000;
constexpr std::int32_t kMaxDistance = 200;

// Reads the property's fields in its own byte order, checking every read against the end.
class Reader {
public:
    Reader(std::span<const std::uint8_t> data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}
    bool skip(std::size_t count) {
        // Compares against the remaining length instead of adding to position_, so a huge count
        // can't overflow, and position_ never passes the end.
        if (data_.size() - position_ < count) return false;
        position_ += count;
        return true;
    }
    bool card8(std::uint32_t& value) { return number(1, value); }
    bool card16(std::uint32_t& value) { return number(2, value); }
    bool card32(std::uint32_t& value) { return number(4, value); }
    bool text(std::size_t length, std::string& value) {
        if (data_.size() - position_ < length) return false;
        value.assign(reinterpret_cast<const char*>(data_.data() + position_), length);
        position_ += length;
        // Text is padded to a multiple of 4: a 5-byte name is followed by 3 pad bytes, and an
        // 8-byte name by none.
        return skip((4 - length % 4) % 4);
    }

private:
    bool number(std::size_t size, std::uint32_t& value) {
        if (data_.size() - position_ < size) return false;
        value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Bytes 0x01 then 0x02 read as 0x0102 big-endian and 0x0201 little-endian.
            const std::uint32_t byte = data_[position_ + (bigEndian_ ? i : size - 1 - i)];
            value = value << 8 | byte;
        }
        position_ += size;
        return true;
    }

    std::span<const std::uint8_t> data_;
    bool bigEndian_;
    std::size_t position_ = 0;
};

}  // namespace

std::map<std::string, std::int32_t> parseXSettingsIntegers(std::span<const std::uint8_t> data) {
    // The first byte gives the byte order, 0 for least-significant-first and 1 for
    // most-significant-first; any other value rejects the data. Three unused bytes come before the
    // serial and count.
    if (data.empty() || data[0] > 1) return {};
    Reader reader(data, data[0] == 1);
    std::uint32_t serial = 0, count = 0;
    if (!reader.skip(4) || !reader.card32(serial) || !reader.card32(count)) return {};
    std::map<std::string, std::int32_t> integers;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0, nameLength = 0, lastChange = 0;
        std::string name;
        if (!reader.card8(type) || !reader.skip(1) || !reader.card16(nameLength) ||
            !reader.text(nameLength, name) || !reader.card32(lastChange))
            return {};
        if (type == kInteger) {
            std::uint32_t value = 0;
            if (!reader.card32(value)) return {};
            // A duplicate name keeps the last value. The CARD32 is reinterpreted as signed.
            integers[name] = std::int32_t(value);
        } else if (type == kString) {
            std::uint32_t length = 0;
            std::string ignored;
            if (!reader.card32(length) || !reader.text(length, ignored)) return {};
        } else if (type == kColor) {
            // A color is four 16-bit channels, 8 bytes.
            if (!reader.skip(8)) return {};
        } else {
            return {};
        }
    }
    return integers;
}

DoubleClickSettings doubleClickSettings(const std::map<std::string, std::int32_t>& settings) {
    DoubleClickSettings result;
    // A time is kept only from 1 to 5000 ms and is converted to seconds, so 250 gives 0.25. A
    // distance is kept only from 0 to 200 pixels. Values that are missing or out of range keep the
    // defaults.
    if (const auto time = settings.find("Net/DoubleClickTime");
        time != settings.end() && time->second > 0 && time->second <= kMaxIntervalMs)
        result.interval = time->second / 1000.0;
    if (const auto distance = settings.find("Net/DoubleClickDistance");
        distance != settings.end() && distance->second >= 0 && distance->second <= kMaxDistance)
        result.distance = distance->second;
    return result;
}

std::optional<std::string> readXSettings(Display* display) {
    // The settings manager owns the selection _XSETTINGS_S<screen>, so no owner means no manager.
    const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
    const Window owner = XGetSelectionOwner(display, atom(display, selection.c_str()));
    if (owner == None) return std::nullopt;
    const Atom property = atom(display, "_XSETTINGS_SETTINGS");
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    ErrorTrap trap(display);  // the manager may go away meanwhile
    // The property's type is the property atom itself. Up to 1<<20 32-bit units are requested.
    const int status = XGetWindowProperty(display, owner, property, 0, 1 << 20, False, property, &type,
                                          &format, &count, &after, &bytes);
    XPtr<unsigned char> owned(bytes);
    if (status != Success || trap.failed() || type != property || format != 8 || !bytes) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

DoubleClickSettings readDoubleClickSettings(Display* display) {
    const std::optional<std::string> property = readXSettings(display);
    // With no manager or an unreadable property, the defaults are returned.
    if (!property) return {};
    const auto* data = reinterpret_cast<const std::uint8_t*>(property->data());
    return doubleClickSettings(parseXSettingsIntegers(std::span(data, property->size())));
}

}  // namespace lumaquill::x11
