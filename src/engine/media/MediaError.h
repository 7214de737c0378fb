#pragma once

#include <stdexcept>
#include <string>

namespace lumaquill {

// A failure reported by the FFmpeg libraries. The description is FFmpeg's own text for the
// error code (av_strerror), unchanged.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(int code);
    MediaError(int code, const std::string& description);

    int code() const { return code_; }
    std::string description() const { return what(); }

    // FFmpeg's text for an error code ("Invalid data found when processing input", ...).
    static std::string text(int code);

private:
    int code_;
};

// Throws MediaError when an FFmpeg call returned a negative status; returns the status otherwise.
int checkAv(int status);

}  // namespace lumaquill
