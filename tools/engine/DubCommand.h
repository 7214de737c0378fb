#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DubTimeline.h"

namespace lumaquill::engine {

struct DubRequest {
    std::vector<std::string> langs;  // codes among the nine, no repeats
    std::filesystem::path outDir;
    std::optional<std::filesystem::path> scriptJson;
    // The length of every track written (--duration): silence after the speech, speech past it cut.
    std::optional<double> trackSeconds;
};

// A language's script: plain text spoken from the track's start, or timed lines, each spoken on
// its own and placed at its start time (placeDubLines), when `lines` is not empty.
struct DubScript {
    std::string text;
    std::vector<DubLine> lines;  // in start order

    bool empty() const { return text.empty() && lines.empty(); }
    // The text, or the lines' texts one per line.
    std::string spokenText() const;
};

struct DubTrack {
    std::string lang;
    std::filesystem::path wav;  // absolute
    double durationSeconds = 0.0;
    double rtfx = 0.0;  // seconds of speech per second of synthesis
    std::string text;
    // Where each spoken line of a timed script went, in order (empty for plain text).
    std::vector<DubPlacement> placements;
};

// The longest script one dub speaks: 32 KiB of text (about half an hour of speech).
inline constexpr std::size_t largestScriptBytes = 32 * 1024;

// Reads a scripts file: one JSON object mapping language codes to scripts. A script is a string
// (plain text) or an array of timed lines {"start": s, "end": s, "text": "..."}, times in seconds
// (finite, start from 0, end not before start), sorted here by start time; lines without text
// are left out. Throws EngineError::input naming the file when it is missing, unreadable, larger
// than 4 MiB, not JSON, not an object, or holds a script of another kind or a malformed line, or
// a script longer than largestScriptBytes ("Scripts file <path>: the script for "<code>" is
// longer than 32 KiB, the most one dub speaks").
std::map<std::string, DubScript> readScriptsFile(const std::filesystem::path& path);

// Speaks each requested language's text (its script when the scripts file has a non-empty one for
// it, else its default line) into "dub-<code>.wav" (48 kHz 16-bit mono) in `outDir`, created when
// missing. A timed script's lines are spoken one by one, the silence at each one's ends left out,
// and placed on the track by placeDubLines (the last slot ending at trackSeconds when given):
// silence where nobody speaks, a line sped up with its pitch kept (changeTempo) when it is too
// long for its slot. A language without an installed voice gets no track. Each track is spoken and written a
// sentence at a time (pieces of at most a few hundred bytes of text), so memory stays small
// whatever the length. All tracks are written under temporary names and put in place together at
// the end, so a failure leaves none of them behind. Throws EngineError.
std::vector<DubTrack> runDub(const DubRequest& request);

// The text in pieces of at most `longest` bytes, each ending at a sentence end ('.', '!', '?', a
// line break) where one is in reach, else at a space, else at the limit (never inside a UTF-8
// character). Joined, the pieces are the text.
std::vector<std::string> scriptPieces(const std::string& text, std::size_t longest);

}  // namespace lumaquill::engine
