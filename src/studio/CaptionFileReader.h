#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/model/CaptionSegment.h"
#include "studio/CaptionFileError.h"
#include "studio/CaptionFiles.h"

namespace lumaquill {

// Limits that keep a hostile file from costing much: the whole file, one line, the number of cues.
inline constexpr std::size_t kMaxCaptionFileBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxCaptionLineBytes = 4096;
inline constexpr std::size_t kMaxCaptionCues = 20000;

// Reads a SubRip or WebVTT text into caption segments, sorted by start time.
//
// The text is UTF-8 (a byte-order mark is skipped) with "\r\n", "\n" or "\r" line ends. A text
// that begins with "WEBVTT" is read as WebVTT whatever `format` says; otherwise `format` decides,
// and WebVTT without that header is refused. Cues are separated by blank lines:
//   SubRip: an optional cue number, "hh:mm:ss,mmm --> hh:mm:ss,mmm" ("." also taken for ","; one
//           to three hour digits; anything after the end time is ignored), then the text lines.
//   WebVTT: the header block, then cues (an optional identifier, "[hh:]mm:ss.mmm --> [hh:]mm:ss.mmm"
//           with cue settings ignored, the text lines); NOTE, STYLE and REGION blocks are skipped.
// A cue's lines are joined with "\n"; WebVTT tags ("<v Ann>", "<i>", "<00:01.000>") are removed and
// its character references decoded; SubRip's <b>, <i>, <u> and <font> tags are removed. A cue left
// without text is dropped. When a cue runs into the next one, its end becomes the next one's start.
//
// Throws CaptionFileError (badTiming, missingBlankLine, missingHeader, notText, tooLarge, tooLong,
// sameStart, noCaptions); nothing else.
std::vector<CaptionSegment> readCaptionText(std::string_view text, CaptionFormat format);

// The file's segments: at most kMaxCaptionFileBytes are read; ".vtt" names WebVTT, any other name
// SubRip. Throws CaptionFileError (unreadable, and the cases of readCaptionText).
std::vector<CaptionSegment> readCaptionFile(const std::filesystem::path& file);

}  // namespace lumaquill
