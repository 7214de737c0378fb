#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/model/CaptionSegment.h"

namespace lumaquill {

enum class CaptionFormat { subRip, webVTT };

// Maps a time on the recording (seconds) to the exported video's time (seconds), for example
// StudioTimeline::exportTimeAt.
using ExportTimeMap = std::function<double(double recordingTime)>;

// The segments as a SubRip (.srt) or WebVTT (.vtt) file, UTF-8, "\n" line ends. Each segment's
// start and end go through `toExport`; a segment left shorter than 20 ms (cut away) or with no text
// is left out, and the rest are numbered (SubRip) from 1 in order. Times are written to the
// millisecond ("00:01:02,345" / "00:01:02.345"). Blank lines inside a text are dropped (they would
// end the cue); in WebVTT "&", "<" and ">" are written as character references.
std::string captionFileText(const std::vector<CaptionSegment>& segments, CaptionFormat format,
                            const ExportTimeMap& toExport);

// Writes "<base>.<lang>.srt" and "<base>.<lang>.vtt" into `folder` for each language with at least
// one segment, each file written whole or not at all, and returns the files written in language
// order. Throws std::filesystem::filesystem_error (the files written before the failure stay).
std::vector<std::filesystem::path> writeCaptionFiles(
    const std::filesystem::path& folder, const std::string& base,
    const std::map<std::string, std::vector<CaptionSegment>>& captionsByLanguage,
    const ExportTimeMap& toExport);

}  // namespace lumaquill
