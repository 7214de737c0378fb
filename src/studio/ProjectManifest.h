#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/camera/SpringZoomSegment.h"
#include "engine/model/AspectPreset.h"
#include "engine/model/CaptionSegment.h"
#include "engine/model/DubLanguage.h"
#include "engine/model/FillerCutRegion.h"
#include "engine/model/InteractionEvent.h"
#include "engine/model/Json.h"
#include "engine/model/ManualCut.h"
#include "engine/model/QuillProofMetrics.h"
#include "engine/model/SOPStep.h"
#include "engine/model/SpeedRange.h"
#include "engine/model/SpeedSound.h"
#include "engine/model/SpringZoomSettings.h"
#include "engine/model/TrimRange.h"
#include "studio/ExportChoice.h"

namespace lumaquill {

// Everything a studio project keeps, as written to the "project.json" manifest of a project
// folder (and to the autosaved recovery copies). Media are referred to by path text: relative
// texts are taken against the project folder, absolute ones as they are.
//
// JSON: one object, members in this order:
//   "formatVersion"      "<major>.<minor>" text, currently "1.1"
//   "title"              text, e.g. "demo.pelliwick"
//   "duration"           seconds;  "currentTime" seconds (the playhead)
//   "sourceVideo"        path text or null;  "sourceImage" path text or null (the still picture
//                        shown until, or instead of, a movie frame)
//   "cleanedAudio"       path text or null;  "dubTracks" object: language id -> path text
//   "events", "fillerCuts", "dubLanguages", "sopSteps"   arrays of the records' own JSON forms
//   "waveformPeaks"      array of numbers
//   "zoomSettings"       the look record;  "aspectPreset" "16:10" | "16:9" | "1:1" | "9:16"
//   "export4K", "showCaptions", "autoCutFillers", "deepFilterEnabled"   booleans
//   "activeLanguageID"   text
//   "proof"              object with the eight proof figures, keyed by field name
//   "manualCuts"         array of the user's own cuts (ManualCut)      } since 1.1; a 1.0 manifest
//   "trim"               the kept part of the take (TrimRange)         } has neither: none, all kept
//   "splits"             array of seconds where the user split the clip  } optional since 1.1:
//   "speedRanges"        array of the ranges that play faster (SpeedRange) } absent means none
//   "speedSound"         "keepPitch" | "muteAbove2x" (absent: "keepPitch") }
//   "captions"           object: language id -> array of caption segments (absent in older
//                        projects: none)
//   "exportChoice"       what "Export As…" last wrote (ExportChoice; absent in older projects: the
//                        default MP4)
//   "useEnglishDub"      boolean: the English export speaks the English dub rather than the
//                        user's own voice (absent in older projects: false)
//   "zoomBlocks"         array of the user's own zoom blocks (SpringZoomSegment) } optional:
//   "hiddenAutoZooms"    array of the ids of automatic zoom blocks the user       } absent means
//                        edited or deleted                                        } none
// followed by any members this version does not know (kept as read, in their order).
struct ProjectManifest {
    static constexpr int currentMajor = 1;
    static constexpr int currentMinor = 1;
    // The deepest nesting of arrays and objects read (the manifest itself is level 1).
    static constexpr int maxNestingDepth = 64;

    std::string title;
    double duration = 0;
    double currentTime = 0;
    std::optional<std::string> sourceVideo;
    std::optional<std::string> sourceImage;
    std::optional<std::string> cleanedAudio;
    std::map<std::string, std::string> dubTracks;
    std::vector<InteractionEvent> events;
    std::vector<FillerCutRegion> fillerCuts;
    std::vector<DubLanguage> dubLanguages;
    std::vector<SOPStep> sopSteps;
    std::vector<float> waveformPeaks;
    SpringZoomSettings zoomSettings;
    AspectPreset aspectPreset = AspectPreset::mac16x10;
    bool export4K = false;
    bool showCaptions = true;
    bool autoCutFillers = true;
    bool deepFilterEnabled = true;
    std::string activeLanguageID = "en";
    QuillProofMetrics proof;
    std::vector<ManualCut> manualCuts;
    TrimRange trim;
    std::vector<double> splits;
    std::vector<SpeedRange> speedRanges;
    SpeedSound speedSound = SpeedSound::keepPitch;
    CaptionTracks captions;
    ExportChoice exportChoice;
    bool useEnglishDub = false;
    std::vector<SpringZoomSegment> zoomBlocks;
    std::vector<Uuid> hiddenAutoZooms;
    // Members of a newer minor version, written back unchanged after the known ones.
    Json unknownMembers = Json::object();

    friend bool operator==(const ProjectManifest&, const ProjectManifest&) = default;
};

// The manifest as JSON text (two-space indented, newline at the end).
std::string encodeProjectManifest(const ProjectManifest& manifest);

// Reads manifest text. Throws DecodingError with the reason: text nested deeper than
// maxNestingDepth (refused before it is parsed: "the manifest is nested deeper than 64 levels"),
// text that is not JSON, a member missing or of the wrong type, or a major version newer than this
// program's ("this project was saved by a newer version of Lumaquill (format 2.0) ...").
ProjectManifest decodeProjectManifest(std::string_view text);

void to_json(Json& out, const QuillProofMetrics& proof);
void from_json(const Json& in, QuillProofMetrics& proof);

}  // namespace lumaquill
