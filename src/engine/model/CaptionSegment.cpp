/*
 * Converts caption segments to and from JSON objects, and builds a language's dub script by
 * dropping the blank segments from its caption track.
 */
#include "engine/model/CaptionSegment.h"

#include <nlohmann/json.hpp>

#include "engine/model/JsonFields.h"

namespace lumaquill {

namespace jf = jsonfields;

void to_json(Json& out, const CaptionSegment& segment) {
    out = Json::object();
    out["startTime"] = segment.startTime;
    out["endTime"] = segment.endTime;
    out["text"] = segment.text;
}

void from_json(const Json& in, CaptionSegment& segment) {
    jf::requireObject(in, "a caption segment");
    // Decodes into a fresh segment and assigns only at the end, so a DecodingError from any member
    // leaves the caller's segment unchanged.
    CaptionSegment read;
    read.startTime = jf::number(in, "startTime");
    read.endTime = jf::number(in, "endTime");
    read.text = jf::string(in, "text");
    segment = std::move(read);
}

std::vector<CaptionSegment> dubScript(const CaptionTracks& captions, const std::string& lang) {
    std::vector<CaptionSegment> script;
    const auto found = captions.find(lang);
    if (found == captions.end()) return script;
    for (const CaptionSegment& segment : found->second) {
        // Blank means only spaces, tabs, carriage returns and line feeds; an empty text also gets
        // npos and is dropped.
        if (segment.text.find_first_not_of(" \t\r\n") != std::string::npos) script.push_back(segment);
    }
    return script;
}

}  // namespace lumaquill
