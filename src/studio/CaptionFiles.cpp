/*
 * Writes caption segments out as SubRip and WebVTT text, with times moved onto the export's
 * timeline by toExport. captionFileText builds one file's text, cueText prepares each cue's lines
 * and timestamp formats each time. writeCaptionFiles writes an .srt and a .vtt for each language
 * through writeFileAtomically.
 */
#include "studio/CaptionFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/common/AtomicFile.h"

namespace lumaquill {

namespace {

// Cues shorter than this on the export timeline, such as ones a cut shrinks to nothing, are left
// out.
constexpr double kShortestCueSeconds = 0.02;

std::string timestamp(double seconds, char fractionMark) {
    // Rounded to whole milliseconds before splitting: 3723.004 s gives 3723004 ms, printed as
    // 01:02:03,004 in SubRip; negative times print as zero.
    const long long millis = std::llround(std::max(0.0, seconds) * 1000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld", millis / 3600000, millis / 60000 % 60,
                  millis / 1000 % 60, fractionMark, millis % 1000);
    return text;
}

// The text's non-blank lines, joined by "\n" ("\r" removed).
std::string cueText(const std::string& text, CaptionFormat format) {
    std::string out;
    std::string line;
    const auto endLine = [&] {
        const bool blank =
            std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
        if (!blank) {
            if (!out.empty()) out += '\n';
            out += line;
        }
        line.clear();
    };
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            endLine();
        } else if (format == CaptionFormat::webVTT && c == '&') {
            line += "&amp;";
        } else if (format == CaptionFormat::webVTT && c == '<') {
            line += "&lt;";
        } else if (format == CaptionFormat::webVTT && c == '>') {
            line += "&gt;";
        } else {
            line += c;
        }
    }
    endLine();
    return out;
}

}  // namespace

std::string captionFileText(const std::vector<CaptionSegment>& segments, CaptionFormat format,
                            const ExportTimeMap& toExport) {
    const bool vtt = format == CaptionFormat::webVTT;
    std::string out = vtt ? "WEBVTT\n" : "";
    int number = 0;
    for (const CaptionSegment& segment : segments) {
        const double start = toExport(segment.startTime);
        const double end = toExport(segment.endTime);
        // The negated comparison also skips a difference that is NaN.
        if (!(end - start >= kShortestCueSeconds)) continue;
        const std::string text = cueText(segment.text, format);
        // A segment holding only blank lines is skipped and takes no number.
        if (text.empty()) continue;
        ++number;
        if (vtt) {
            out += '\n';
        } else {
            // SubRip cues are numbered from 1 and separated by a blank line; WebVTT puts a blank
            // line before every cue, including the first one after the header.
            if (number > 1) out += '\n';
            out += std::to_string(number) + '\n';
        }
        out += timestamp(start, vtt ? '.' : ',') + " --> " + timestamp(end, vtt ? '.' : ',') + '\n';
        out += text + '\n';
    }
    return out;
}

std::vector<std::filesystem::path> writeCaptionFiles(
    const std::filesystem::path& folder, const std::string& base,
    const std::map<std::string, std::vector<CaptionSegment>>& captionsByLanguage,
    const ExportTimeMap& toExport) {
    std::vector<std::filesystem::path> written;
    for (const auto& [lang, segments] : captionsByLanguage) {
        // A language without segments produces no files.
        if (segments.empty()) continue;
        for (const CaptionFormat format : {CaptionFormat::subRip, CaptionFormat::webVTT}) {
            const std::filesystem::path path =
                folder / (base + "." + lang + (format == CaptionFormat::subRip ? ".srt" : ".vtt"));
            writeFileAtomically(path, captionFileText(segments, format, toExport));
            written.push_back(path);
        }
    }
    return written;
}

}  // namespace lumaquill
