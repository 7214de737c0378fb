#include "engine/model/CutReason.h"

#include <nlohmann/json.hpp>

#include "engine/model/DecodingError.h"
#include "engine/model/JsonFields.h"

namespace lumaquill {

std::string_view rawValue(CutReason reason) {
    switch (reason) {
        case CutReason::filler: return "filler";
        case CutReason::silence: return "silence";
        case CutReason::falseTake: return "falseTake";
    }
    return {};
}

std::optional<CutReason> cutReasonFromRawValue(std::string_view text) {
    for (auto reason : {CutReason::filler, CutReason::silence, CutReason::falseTake}) {
        if (rawValue(reason) == text) return reason;
    }
    return std::nullopt;
}

void to_json(Json& out, CutReason reason) { out = std::string(rawValue(reason)); }

void from_json(const Json& in, CutReason& reason) {
    if (!in.is_string()) {
        throw DecodingError(std::string("a cut reason must be a string, found ") + jsonfields::typeName(in));
    }
    auto value = cutReasonFromRawValue(in.get<std::string>());
    if (!value) throw DecodingError("unknown cut reason \"" + in.get<std::string>() + "\"");
    reason = *value;
}

}  // namespace lumaquill
