/*
 * Builds each RecorderError's user-facing text once, at construction, from its case and payload.
 * The constructor is private, so the named factories below are the way to make one. Each factory
 * fixes the case and passes its payload through, or an empty one where the text is fixed.
 */
#include "engine/capture/RecorderError.h"

#include <utility>

namespace lumaquill {

namespace {

std::string describe(RecorderError::Case kind, const std::string& payload) {
    switch (kind) {
        case RecorderError::Case::writerFailed:
            return "Recording writer failed: " + payload;
        case RecorderError::Case::noTargetAvailable:
            return "No capturable display or window found";
        case RecorderError::Case::permissionDenied:
            return "Screen recording needs an X11 display that this program can open (check DISPLAY and "
                   "XAUTHORITY)";
        case RecorderError::Case::screenSharingRefused:
            return payload;
        case RecorderError::Case::outputInUse:
            return "Another recording is writing to " + payload;
        case RecorderError::Case::outputNotAFile:
            return payload + " exists and is not a regular file";
    }
    // Reached only when `kind` holds a value outside the enumerators, since every listed case
    // returns; the payload then stands as the text.
    return payload;
}

}  // namespace

// description_ is built from the members, not the parameters, because `payload` has already been
// moved into payload_; this depends on kind_ and payload_ being declared before description_.
RecorderError::RecorderError(Case kind, std::string payload)
    : kind_(kind), payload_(std::move(payload)), description_(describe(kind_, payload_)) {}

RecorderError RecorderError::writerFailed(std::string payload) {
    return RecorderError(Case::writerFailed, std::move(payload));
}
RecorderError RecorderError::noTargetAvailable() { return RecorderError(Case::noTargetAvailable, {}); }
RecorderError RecorderError::permissionDenied() { return RecorderError(Case::permissionDenied, {}); }
RecorderError RecorderError::screenSharingRefused(std::string payload) {
    return RecorderError(Case::screenSharingRefused, std::move(payload));
}
RecorderError RecorderError::outputInUse(std::string path) {
    return RecorderError(Case::outputInUse, std::move(path));
}
RecorderError RecorderError::outputNotAFile(std::string path) {
    return RecorderError(Case::outputNotAFile, std::move(path));
}

}  // namespace lumaquill
