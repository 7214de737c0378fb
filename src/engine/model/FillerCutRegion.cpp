/*
 * Implements the cut region's derived values and its JSON form. shortBadge picks a fixed label for
 * silences and false takes, and otherwise builds one from the token by stripping double quotes and
 * commas and lower-casing the rest through ICU: UTF-8 goes to UTF-16, is lower-cased in the root
 * locale, and comes back to UTF-8. Each ICU step asks for the needed length first and then fills a
 * buffer of that size, and any failure returns the input unchanged.
 */
#include "engine/model/FillerCutRegion.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/model/JsonFields.h"

namespace lumaquill {

namespace jf = jsonfields;

namespace {

// Full Unicode lower-casing (root locale) via ICU; text that is not valid UTF-8 is kept as it is.
std::string lowercasedUnicode(const std::string& utf8) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t utf16Length = 0;
    // A size probe: with no destination ICU reports the UTF-16 length and sets
    // U_BUFFER_OVERFLOW_ERROR, which is expected here and not treated as failure.
    u_strFromUTF8(nullptr, 0, &utf16Length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return utf8;
    // One extra unit leaves room for ICU's terminating NUL.
    std::vector<UChar> utf16(static_cast<std::size_t>(utf16Length) + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), nullptr, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) return utf8;

    // Lower-casing can lengthen the text (for example U+0130), so size the buffer by asking first.
    status = U_ZERO_ERROR;
    // The empty locale id selects root rules, so no language-specific mappings apply.
    int32_t lowerLength = u_strToLower(nullptr, 0, utf16.data(), utf16Length, "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return utf8;
    std::vector<UChar> lower(static_cast<std::size_t>(lowerLength) + 1);
    status = U_ZERO_ERROR;
    u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), utf16.data(), utf16Length, "", &status);
    if (U_FAILURE(status)) return utf8;

    status = U_ZERO_ERROR;
    int32_t outLength = 0;
    u_strToUTF8(nullptr, 0, &outLength, lower.data(), lowerLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return utf8;
    std::string out(static_cast<std::size_t>(outLength), '\0');
    status = U_ZERO_ERROR;
    // The capacity counts the NUL slot std::string keeps after its outLength characters, so ICU
    // can terminate the text without overflowing.
    u_strToUTF8(out.data(), outLength + 1, nullptr, lower.data(), lowerLength, &status);
    if (U_FAILURE(status)) return utf8;
    return out;
}

}  // namespace

double FillerCutRegion::duration() const {
    const double difference = endTime - startTime;
    // e.g. start 1.5 and end 1.2 give 0, and NaN in either time gives 0 because the comparison
    // fails.
    return difference >= 0 ? difference : 0.0;  // false for NaN too
}

std::string FillerCutRegion::shortBadge() const {
    switch (reason) {
        case CutReason::silence:
            return "pause";
        case CutReason::falseTake:
            return "retake";
        case CutReason::filler:
            break;
    }
    // e.g. the token "Um," written with its quotes becomes Um and then um; a token of only quotes
    // and commas ends empty and falls back to "um".
    std::string stripped = token;
    std::erase(stripped, '"');
    std::erase(stripped, ',');
    std::string badge = lowercasedUnicode(stripped);
    return badge.empty() ? "um" : badge;
}

void to_json(Json& out, const FillerCutRegion& r) {
    out = Json::object();
    // The id is stored as its text form; reading it back requires a valid UUID string.
    out["id"] = r.id.toString();
    out["startTime"] = r.startTime;
    out["endTime"] = r.endTime;
    out["token"] = r.token;
    out["reason"] = r.reason;
    out["enabled"] = r.enabled;
}

void from_json(const Json& in, FillerCutRegion& r) {
    jf::requireObject(in, "a cut region");
    FillerCutRegion d;
    d.id = jf::uuid(in, "id");
    d.startTime = jf::number(in, "startTime");
    d.endTime = jf::number(in, "endTime");
    d.token = jf::string(in, "token");
    d.reason = jf::enumeration(in, "reason", cutReasonFromRawValue, "filler, silence, falseTake");
    d.enabled = jf::boolean(in, "enabled");
    r = std::move(d);
}

}  // namespace lumaquill
