#pragma once

#include <stdexcept>
#include <string>

namespace lumaquill {

// The media layer's typed error. `description()` (and `what()`) is the text shown to the user:
//   library(code)        FFmpeg's own text for the error code (av_strerror), unchanged
//   muxFailed(payload)   "Audio/video mux failed: " + payload   (muxVideoAndAudio)
//   exportFailed(text)   "Video export failed: " + text         (exportMP4)
class MediaError : public std::runtime_error {
public:
    enum class Case { library, muxFailed, exportFailed };

    // A library failure with FFmpeg's text for `code`, or with the given text.
    explicit MediaError(int code);
    MediaError(int code, const std::string& description);
    static MediaError muxFailed(const std::string& payload);
    static MediaError exportFailed(const std::string& text);

    Case kind() const { return kind_; }
    // The FFmpeg error code of a library failure; 0 for the other cases.
    int code() const { return code_; }
    // The case's payload text (muxFailed, exportFailed); empty for library failures.
    const std::string& payload() const { return payload_; }
    std::string description() const { return what(); }

    // FFmpeg's text for an error code ("Invalid data found when processing input", ...).
    static std::string text(int code);

private:
    MediaError(Case kind, const std::string& payload, const std::string& description);

    Case kind_ = Case::library;
    int code_ = 0;
    std::string payload_;
};

// Throws MediaError when an FFmpeg call returned a negative status; returns the status otherwise.
int checkAv(int status);

}  // namespace lumaquill
