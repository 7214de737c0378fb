#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace lumaquill {

// The screen recorder's failure: a tagged value whose description is the text shown to the user
// unchanged. Platform failures (an X error, errno, FFmpeg's text) are passed on as their own types.
class RecorderError : public std::exception {
public:
    enum class Case {
        writerFailed,
        noTargetAvailable,
        permissionDenied,
        screenSharingRefused,
        outputInUse,
        outputNotAFile
    };

    static RecorderError writerFailed(std::string payload);
    static RecorderError noTargetAvailable();
    static RecorderError permissionDenied();
    // The desktop's screen-sharing portal (Wayland) gave no screen: the payload says why (the
    // prompt was dismissed, no portal runs) and is the whole description.
    static RecorderError screenSharingRefused(std::string payload);
    // Another recording writes to the movie path (the payload); see RecordingPathLock.
    static RecorderError outputInUse(std::string path);
    // Something that is not a regular file (a folder, a device, a socket) has the movie's path.
    static RecorderError outputNotAFile(std::string path);

    Case kind() const { return kind_; }
    // The text carried by writerFailed and screenSharingRefused, the path of outputInUse and
    // outputNotAFile; empty for the other cases.
    const std::string& payload() const { return payload_; }
    // writerFailed: "Recording writer failed: " + payload; screenSharingRefused: the payload;
    // outputInUse: "Another recording is writing to <path>"; outputNotAFile: "<path> exists and is
    // not a regular file"; the other cases: their fixed texts.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const RecorderError& a, const RecorderError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    RecorderError(Case kind, std::string payload);

    Case kind_;
    std::string payload_;
    std::string description_;
};

// Any platform failure of the capture layer that is not one of the recorder's own cases (an X11
// request refused, a file that cannot be created). The description is the platform's own text.
class CapturePlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    std::string description() const { return what(); }
};

}  // namespace lumaquill
