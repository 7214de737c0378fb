/*
 * Implements typed reads of JSON object members. Each reader finds the key through member, which
 * throws when it is absent, then checks the JSON type and converts, so every failure becomes a
 * DecodingError naming the key and, through typeName, what was found instead. The model decoders
 * call these readers and wrap their errors with further context.
 */
#include "engine/model/JsonFields.h"

#include <cmath>
#include <limits>

namespace lumaquill::jsonfields {

// Integer, unsigned and float values all read as "a number", matching number(), which accepts any
// of them.
const char* typeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        // Covers the remaining nlohmann types such as binary and discarded.
        default:
            return "an unsupported value";
    }
}

namespace {

DecodingError wrongType(std::string_view key, std::string_view expected, const Json& found) {
    return DecodingError("member \"" + std::string(key) + "\" must be " + std::string(expected) + ", found " +
                         typeName(found));
}

}  // namespace

void requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        throw DecodingError(std::string(what) + " must be a JSON object, found " + typeName(value));
    }
}

const Json* optionalMember(const Json& object, std::string_view key) {
    // find is an exact, case-sensitive key match; on a non-object value nlohmann's find returns
    // end(), so this yields null.
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json& member(const Json& object, std::string_view key) {
    const Json* value = optionalMember(object, key);
    if (!value) throw DecodingError("required member \"" + std::string(key) + "\" is missing");
    return *value;
}

double number(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (!value.is_number()) throw wrongType(key, "a number", value);
    return value.get<double>();
}

std::int64_t integer(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    // is_number_integer is true for signed and unsigned values alike; an unsigned value above
    // INT64_MAX cannot be held by std::int64_t, so it is refused first.
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw DecodingError("member \"" + std::string(key) + "\" is too large for an integer");
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // A float literal is accepted when it holds an exact integer in range (2.0, not 2.5).
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18) {
            return static_cast<std::int64_t>(d);
        }
        // dump() shows the value as it was read, e.g. 2.5.
        throw DecodingError("member \"" + std::string(key) + "\" must be an integer, found " + value.dump());
    }
    // Strings, booleans, null, arrays and objects end here.
    throw wrongType(key, "an integer", value);
}

bool boolean(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (!value.is_boolean()) throw wrongType(key, "a boolean", value);
    return value.get<bool>();
}

std::string string(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (!value.is_string()) throw wrongType(key, "a string", value);
    return value.get<std::string>();
}

Uuid uuid(const Json& object, std::string_view key) {
    // Reuses string(), so a missing or non-string member fails with that message before the UUID
    // check.
    const std::string text = string(object, key);
    auto id = Uuid::fromString(text);
    if (!id) throw DecodingError("member \"" + std::string(key) + "\" is not a valid UUID: \"" + text + "\"");
    return *id;
}

}  // namespace lumaquill::jsonfields
