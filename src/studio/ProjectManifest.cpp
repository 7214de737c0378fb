/*
 * Reads and writes the project manifest as JSON. decodeProjectManifest measures the text's nesting
 * without parsing it, parses it, and then decode checks the format version, reads each required
 * member, reads the optional later members when present, and keeps every other top-level member as
 * read. Errors found inside a record are rethrown through within with the member name, and an
 * index where there is one, so a message shows where the fault lies. encodeProjectManifest writes
 * every known member, including the optional ones, under the current version and then appends the
 * kept unknown members. to_json and from_json give the proof figures their JSON form, with
 * unmeasured figures as null.
 */
#include "studio/ProjectManifest.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/common/DecimalText.h"
#include "engine/model/DecodingError.h"
#include "engine/model/JsonFields.h"
#include "studio/ZoomBlocks.h"

namespace lumaquill {

namespace jf = jsonfields;

namespace {

// The members decode reads itself. Every other top-level member goes into unknownMembers and is
// written back on save, so a member read by decode but left out of this list would also be kept a
// second time there.
constexpr const char* kKnownMembers[] = {
    "formatVersion",
    "title",
    "duration",
    "currentTime",
    "sourceVideo",
    "sourceImage",
    "cleanedAudio",
    "dubTracks",
    "events",
    "fillerCuts",
    "dubLanguages",
    "sopSteps",
    "waveformPeaks",
    "zoomSettings",
    "aspectPreset",
    "export4K",
    "showCaptions",
    "autoCutFillers",
    "deepFilterEnabled",
    "activeLanguageID",
    "proof",
    "manualCuts",
    "trim",
    "splits",
    "speedRanges",
    "speedSound",
    "captions",
    "exportChoice",
    "useEnglishDub",
    "zoomBlocks",
    "hiddenAutoZooms",
};

// An absent path is written as null, so the member is always present in the output.
Json pathOrNull(const std::optional<std::string>& path) { return path ? Json(*path) : Json(nullptr); }

// An absent or null member means no path. A present one must be non-empty text, so "" or a number
// throws.
std::optional<std::string> optionalPath(const Json& object, std::string_view key) {
    const Json* value = jf::optionalMember(object, key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string() || value->get<std::string>().empty()) {
        throw DecodingError("member \"" + std::string(key) + "\" must be a path text or null, found " +
                            jf::typeName(*value));
    }
    return value->get<std::string>();
}

// Reads "<major>.<minor>" (a bare "<major>" is taken as minor 0).
std::pair<int, int> formatVersion(const Json& object) {
    const std::string text = jf::string(object, "formatVersion");
    int major = -1;
    int minor = 0;
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, major);
    // "1.1" gives (1, 1) and "2" gives (2, 0). For "1." the minor parse fails, and for "1.1.0"
    // text is left over after the minor, so both mark the version unreadable.
    if (error == std::errc() && next != end && *next == '.') {
        auto [last, minorError] = std::from_chars(next + 1, end, minor);
        if (minorError != std::errc() || last != end) major = -1;
    } else if (error != std::errc() || next != end) {
        major = -1;
    }
    // from_chars accepts a leading minus, so "-1.0" or "1.-3" are read as numbers and refused
    // here.
    if (major < 0 || minor < 0)
        throw DecodingError("member \"formatVersion\" is not a version (\"" + text + "\")");
    return {major, minor};
}

// Reads a required array member into records, each element through its type's own JSON reading. A
// failure in element 2 of "events" is reported as "member \"events\", index 2".
template <class Record>
std::vector<Record> records(const Json& object, std::string_view key) {
    const Json& array = jf::member(object, key);
    if (!array.is_array()) {
        throw DecodingError("member \"" + std::string(key) + "\" must be an array, found " +
                            std::string(jf::typeName(array)));
    }
    std::vector<Record> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        try {
            out.push_back(array[i].get<Record>());
        } catch (const DecodingError& error) {
            throw error.within("member \"" + std::string(key) + "\", index " + std::to_string(i));
        }
    }
    return out;
}

// The deepest nesting of brackets and braces outside strings, counted without parsing (so a
// hostile text is measured without building it).
int nestingDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // Inside a string, a backslash marks the next character as escaped, so \" does not end
            // the string and brackets inside strings are never counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Example: {"a":[1,[2]]} reaches depth 3.
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The version is checked before any other member, so a manifest from a newer major version is
// refused with that reason instead of with an error about a member it does not understand. A newer
// minor version, such as 1.7, is read, and its extra members are kept.
ProjectManifest decode(const Json& object) {
    jf::requireObject(object, "the manifest");
    const auto [major, minor] = formatVersion(object);
    if (major > ProjectManifest::currentMajor) {
        throw DecodingError("this project was saved by a newer version of Lumaquill (format " +
                            std::to_string(major) + "." + std::to_string(minor) +
                            "); this version reads format " + std::to_string(ProjectManifest::currentMajor) +
                            " projects only");
    }

    ProjectManifest manifest;
    manifest.title = jf::string(object, "title");
    manifest.duration = jf::number(object, "duration");
    manifest.currentTime = jf::number(object, "currentTime");
    manifest.sourceVideo = optionalPath(object, "sourceVideo");
    manifest.sourceImage = optionalPath(object, "sourceImage");
    manifest.cleanedAudio = optionalPath(object, "cleanedAudio");
    // Required, and each language must name non-empty path text; an empty object means no dub
    // tracks.
    const Json& dubs = jf::member(object, "dubTracks");
    if (!dubs.is_object())
        throw DecodingError(std::string("member \"dubTracks\" must be an object, found ") +
                            jf::typeName(dubs));
    for (const auto& [language, path] : dubs.items()) {
        if (!path.is_string() || path.get<std::string>().empty()) {
            throw DecodingError("member \"dubTracks\", \"" + language + "\" must be a path text");
        }
        manifest.dubTracks[language] = path.get<std::string>();
    }
    manifest.events = records<InteractionEvent>(object, "events");
    manifest.fillerCuts = records<FillerCutRegion>(object, "fillerCuts");
    manifest.dubLanguages = records<DubLanguage>(object, "dubLanguages");
    manifest.sopSteps = records<SOPStep>(object, "sopSteps");
    const Json& peaks = jf::member(object, "waveformPeaks");
    if (!peaks.is_array()) throw DecodingError("member \"waveformPeaks\" must be an array");
    // Every element must be a number; each is stored as a float.
    for (const Json& peak : peaks) {
        if (!peak.is_number()) throw DecodingError("member \"waveformPeaks\" must hold numbers only");
        manifest.waveformPeaks.push_back(peak.get<float>());
    }
    const Json& zoomSettings = jf::member(object, "zoomSettings");
    // The look record's own errors are rethrown with the member name added.
    try {
        manifest.zoomSettings = zoomSettings.get<SpringZoomSettings>();
    } catch (const DecodingError& error) {
        throw error.within("member \"zoomSettings\"");
    }
    manifest.aspectPreset =
        jf::enumeration(object, "aspectPreset", aspectPresetFromText, "16:10, 16:9, 1:1, 9:16");
    manifest.export4K = jf::boolean(object, "export4K");
    manifest.showCaptions = jf::boolean(object, "showCaptions");
    manifest.autoCutFillers = jf::boolean(object, "autoCutFillers");
    manifest.deepFilterEnabled = jf::boolean(object, "deepFilterEnabled");
    manifest.activeLanguageID = jf::string(object, "activeLanguageID");
    const Json& proof = jf::member(object, "proof");
    try {
        manifest.proof = proof.get<QuillProofMetrics>();
    } catch (const DecodingError& error) {
        throw error.within("member \"proof\"");
    }
    // Since 1.1; absent from older manifests.
    if (jf::optionalMember(object, "manualCuts"))
        manifest.manualCuts = records<ManualCut>(object, "manualCuts");
    if (const Json* trim = jf::optionalMember(object, "trim")) {
        try {
            manifest.trim = trim->get<TrimRange>();
        } catch (const DecodingError& error) {
            throw error.within("member \"trim\"");
        }
    }
    // Sorted after reading, so [12.5, 3] is kept as [3, 12.5]. Duplicates are kept.
    if (const Json* splits = jf::optionalMember(object, "splits")) {
        if (!splits->is_array())
            throw DecodingError(std::string("member \"splits\" must be an array, found ") +
                                jf::typeName(*splits));
        for (const Json& split : *splits) {
            if (!split.is_number()) throw DecodingError("member \"splits\" must hold numbers only");
            manifest.splits.push_back(split.get<double>());
        }
        std::sort(manifest.splits.begin(), manifest.splits.end());
    }
    // Absent ranges leave the list empty, and an absent speedSound leaves the keepPitch default in
    // place.
    if (jf::optionalMember(object, "speedRanges"))
        manifest.speedRanges = records<SpeedRange>(object, "speedRanges");
    if (jf::optionalMember(object, "speedSound"))
        manifest.speedSound =
            jf::enumeration(object, "speedSound", speedSoundFromText, "keepPitch, muteAbove2x");

    if (const Json* captions = jf::optionalMember(object, "captions")) {
        if (!captions->is_object())
            throw DecodingError(std::string("member \"captions\" must be an object, found ") +
                                jf::typeName(*captions));
        for (const auto& [language, segments] : captions->items()) {
            if (!segments.is_array())
                throw DecodingError("member \"captions\", \"" + language + "\" must be an array");
            // The entry is created before its segments are read, so a language with an empty array
            // still gets an empty track.
            std::vector<CaptionSegment>& list = manifest.captions[language];
            for (const Json& segment : segments) {
                try {
                    list.push_back(segment.get<CaptionSegment>());
                } catch (const DecodingError& error) {
                    throw error.within("member \"captions\", \"" + language + "\"");
                }
            }
        }
    }

    // Absent means the default ExportChoice that the record starts with.
    if (const Json* choice = jf::optionalMember(object, "exportChoice")) {
        try {
            manifest.exportChoice = choice->get<ExportChoice>();
        } catch (const DecodingError& error) {
            throw error.within("member \"exportChoice\"");
        }
    }
    // Must be a real JSON boolean when present; absent leaves false.
    if (const Json* englishDub = jf::optionalMember(object, "useEnglishDub")) {
        if (!englishDub->is_boolean())
            throw DecodingError(std::string("member \"useEnglishDub\" must be a boolean, found ") +
                                jf::typeName(*englishDub));
        manifest.useEnglishDub = englishDub->get<bool>();
    }
    if (jf::optionalMember(object, "zoomBlocks")) {
        for (const SpringZoomSegment& read : records<SpringZoomSegment>(object, "zoomBlocks")) {
            // Every block goes through zoom_blocks::checked. The block stored is the one checked
            // returns, and one refused block makes the whole manifest fail.
            const std::optional<SpringZoomSegment> block = zoom_blocks::checked(read);
            if (!block)
                throw DecodingError("member \"zoomBlocks\" holds a block shorter than " +
                                    fixedDecimalText(zoom_blocks::kMinimumSeconds, 2) + " s");
            manifest.zoomBlocks.push_back(*block);
        }
    }
    if (const Json* hidden = jf::optionalMember(object, "hiddenAutoZooms")) {
        if (!hidden->is_array())
            throw DecodingError(std::string("member \"hiddenAutoZooms\" must be an array, found ") +
                                jf::typeName(*hidden));
        // A non-text id or text that is not a UUID throws; duplicate ids are kept.
        for (const Json& id : *hidden) {
            const std::optional<Uuid> parsed =
                id.is_string() ? Uuid::fromString(id.get<std::string>()) : std::nullopt;
            if (!parsed) throw DecodingError("member \"hiddenAutoZooms\" must hold UUID texts only");
            manifest.hiddenAutoZooms.push_back(*parsed);
        }
    }

    // Unknown members are copied with their values as read, including any member that only
    // recovery copies write.
    const std::set<std::string_view> known(std::begin(kKnownMembers), std::end(kKnownMembers));
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) manifest.unknownMembers[it.key()] = it.value();
    }
    return manifest;
}

}  // namespace

namespace {

// An absent or null figure means unmeasured. Any other value must pass jf::number's checks.
std::optional<double> measuredFigure(const Json& object, std::string_view key) {
    const Json* value = jf::optionalMember(object, key);
    if (!value || value->is_null()) return std::nullopt;
    return jf::number(object, key);
}

}  // namespace

// Unmeasured optional figures are written as null, which measuredFigure reads back as unmeasured.
void to_json(Json& out, const QuillProofMetrics& proof) {
    out = Json{{"fps", proof.fps},
               {"axTargetsCount", proof.axTargetsCount},
               {"fillerSecondsRemoved", proof.fillerSecondsRemoved},
               {"denoisedLUFS", proof.denoisedLUFS},
               {"snrGainDB", proof.snrGainDB ? Json(*proof.snrGainDB) : Json(nullptr)},
               {"parakeetRTFx", proof.parakeetRTFx ? Json(*proof.parakeetRTFx) : Json(nullptr)},
               {"dubLanguagesReady", proof.dubLanguagesReady},
               {"offlineBytesUploaded", proof.offlineBytesUploaded}};
}

void from_json(const Json& in, QuillProofMetrics& proof) {
    jf::requireObject(in, "the proof figures");
    proof.fps = jf::integer(in, "fps");
    proof.axTargetsCount = jf::integer(in, "axTargetsCount");
    proof.fillerSecondsRemoved = jf::number(in, "fillerSecondsRemoved");
    proof.denoisedLUFS = jf::number(in, "denoisedLUFS");
    // The engine's figures are null (or absent) when nothing measured them.
    proof.snrGainDB = measuredFigure(in, "snrGainDB");
    proof.parakeetRTFx = measuredFigure(in, "parakeetRTFx");
    proof.dubLanguagesReady = jf::integer(in, "dubLanguagesReady");
    proof.offlineBytesUploaded = jf::integer(in, "offlineBytesUploaded");
}

// Always writes the current version and every optional member, so a 1.0 manifest saved again
// becomes a 1.1 manifest with empty cuts, splits and ranges.
std::string encodeProjectManifest(const ProjectManifest& manifest) {
    Json out = Json::object();
    out["formatVersion"] =
        std::to_string(ProjectManifest::currentMajor) + "." + std::to_string(ProjectManifest::currentMinor);
    out["title"] = manifest.title;
    out["duration"] = manifest.duration;
    out["currentTime"] = manifest.currentTime;
    out["sourceVideo"] = pathOrNull(manifest.sourceVideo);
    out["sourceImage"] = pathOrNull(manifest.sourceImage);
    out["cleanedAudio"] = pathOrNull(manifest.cleanedAudio);
    Json dubs = Json::object();
    for (const auto& [language, path] : manifest.dubTracks) dubs[language] = path;
    out["dubTracks"] = std::move(dubs);
    out["events"] = manifest.events;
    out["fillerCuts"] = manifest.fillerCuts;
    out["dubLanguages"] = manifest.dubLanguages;
    out["sopSteps"] = manifest.sopSteps;
    out["waveformPeaks"] = manifest.waveformPeaks;
    out["zoomSettings"] = manifest.zoomSettings;
    out["aspectPreset"] = manifest.aspectPreset;
    out["export4K"] = manifest.export4K;
    out["showCaptions"] = manifest.showCaptions;
    out["autoCutFillers"] = manifest.autoCutFillers;
    out["deepFilterEnabled"] = manifest.deepFilterEnabled;
    out["activeLanguageID"] = manifest.activeLanguageID;
    out["proof"] = manifest.proof;
    out["manualCuts"] = manifest.manualCuts;
    out["trim"] = manifest.trim;
    out["splits"] = manifest.splits;
    out["speedRanges"] = manifest.speedRanges;
    out["speedSound"] = manifest.speedSound;
    Json captions = Json::object();
    for (const auto& [language, segments] : manifest.captions) captions[language] = segments;
    out["captions"] = std::move(captions);
    out["exportChoice"] = manifest.exportChoice;
    out["useEnglishDub"] = manifest.useEnglishDub;
    out["zoomBlocks"] = manifest.zoomBlocks;
    Json hidden = Json::array();
    for (const Uuid& id : manifest.hiddenAutoZooms) hidden.push_back(id.toString());
    out["hiddenAutoZooms"] = std::move(hidden);
    for (auto it = manifest.unknownMembers.begin(); it != manifest.unknownMembers.end(); ++it) {
        // An unknown member with the same name as a member written above is skipped, so the value
        // from the manifest's fields wins.
        if (!out.contains(it.key())) out[it.key()] = it.value();
    }
    // ensure_ascii false writes non-ASCII text as it is. The replace handler turns invalid UTF-8
    // in a text into U+FFFD instead of throwing.
    return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

ProjectManifest decodeProjectManifest(std::string_view text) {
    // Checked before parsing, so text opening 65 nested brackets is refused without the parser
    // building it.
    if (nestingDepth(text) > ProjectManifest::maxNestingDepth) {
        throw DecodingError("the manifest is nested deeper than " +
                            std::to_string(ProjectManifest::maxNestingDepth) + " levels");
    }
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const Json::parse_error& error) {
        throw DecodingError(std::string("the manifest is not valid JSON (") + error.what() + ")");
    } catch (const Json::exception& error) {
        throw DecodingError(std::string("the manifest holds a value that cannot be read (") + error.what() +
                            ")");
    }
    // JSON exceptions raised by decode's own reads, such as a get on a value of the wrong type,
    // also become DecodingError, so callers handle a single error type.
    try {
        return decode(parsed);
    } catch (const Json::exception& error) {
        throw DecodingError(std::string("the manifest holds a value that cannot be read (") + error.what() +
                            ")");
    }
}

}  // namespace lumaquill
