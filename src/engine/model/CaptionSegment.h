#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/model/Json.h"

namespace lumaquill {

// One caption line: its text (UTF-8, may be empty) shown from `startTime` to `endTime`, in seconds
// on the recording's own timeline (before cuts and speed changes). No checks on construction.
struct CaptionSegment {
    double startTime = 0;
    double endTime = 0;
    std::string text;

    friend bool operator==(const CaptionSegment&, const CaptionSegment&) = default;
};

// The caption segments of each language, by language id ("en", "es", ...), each list in time order.
// A language's segments are also its dub script.
using CaptionTracks = std::map<std::string, std::vector<CaptionSegment>>;

// A language's dub script: its caption segments that hold more than blanks, in order; empty when
// it has none.
std::vector<CaptionSegment> dubScript(const CaptionTracks& captions, const std::string& lang);

// {"startTime": s, "endTime": s, "text": "..."}; from_json throws DecodingError for a missing or
// mistyped member.
void to_json(Json& out, const CaptionSegment& segment);
void from_json(const Json& in, CaptionSegment& segment);

}  // namespace lumaquill
