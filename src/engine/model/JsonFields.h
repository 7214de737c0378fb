#pragma once

// Typed access to the members of a JSON object, raising DecodingError with the member's name.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/model/DecodingError.h"
#include "engine/model/Json.h"
#include "engine/model/Uuid.h"

namespace lumaquill::jsonfields {

const char* typeName(const Json& value);

void requireObject(const Json& value, std::string_view what);
const Json& member(const Json& object, std::string_view key);
// Null when the member is absent.
const Json* optionalMember(const Json& object, std::string_view key);

double number(const Json& object, std::string_view key);
std::int64_t integer(const Json& object, std::string_view key);
bool boolean(const Json& object, std::string_view key);
std::string string(const Json& object, std::string_view key);
Uuid uuid(const Json& object, std::string_view key);

// A whole JSON value holding one of a fixed set of texts; `parse` maps text to an optional value.
template <class Parse>
auto rawValueFromJson(const Json& value, Parse parse, std::string_view what) {
    if (!value.is_string()) {
        throw DecodingError(std::string(what) + " must be a string, found " + typeName(value));
    }
    const auto text = value.template get<std::string>();
    auto parsed = parse(text);
    if (!parsed) throw DecodingError("unknown " + std::string(what) + " \"" + text + "\"");
    return *parsed;
}

// A member holding one of a fixed set of texts; `parse` maps text to an optional value.
template <class Parse>
auto enumeration(const Json& object, std::string_view key, Parse parse, std::string_view expected) {
    const std::string text = string(object, key);
    auto value = parse(text);
    if (!value) {
        throw DecodingError("member \"" + std::string(key) + "\" has the unknown value \"" + text +
                            "\" (expected one of " + std::string(expected) + ")");
    }
    return *value;
}

}  // namespace lumaquill::jsonfields
