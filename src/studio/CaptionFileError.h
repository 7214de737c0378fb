#pragma once

#include <stdexcept>
#include <string>

namespace lumaquill {

// Why a SubRip or WebVTT file was refused (readCaptionFile). `description()` (= `what()`) is the
// text shown to the user; the cases that point at a place in the file start with "line N: ".
//   unreadable        the file cannot be opened or read (the system's text)
//   tooLarge          the file is larger than kMaxCaptionFileBytes
//   notText           the file is not UTF-8 text (a NUL byte, a broken sequence)
//   missingHeader     a .vtt file that does not begin with "WEBVTT"
//   badTiming         a cue's timing line is not "start --> end", a time is malformed, or the end
//                     is not after the start
//   missingBlankLine  a timing line inside the text of the cue before it
//   tooLong           a line longer than kMaxCaptionLineBytes, or more than kMaxCaptionCues cues
//   sameStart         two cues start at the same time
//   noCaptions        no cue with text in the file
class CaptionFileError : public std::runtime_error {
public:
    enum class Case {
        unreadable,
        tooLarge,
        notText,
        missingHeader,
        badTiming,
        missingBlankLine,
        tooLong,
        sameStart,
        noCaptions
    };

    CaptionFileError(Case kind, const std::string& description)
        : std::runtime_error(description), kind_(kind) {}

    Case kind() const { return kind_; }
    std::string description() const { return what(); }

private:
    Case kind_;
};

}  // namespace lumaquill
