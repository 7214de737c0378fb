/*
 * Builds the media layer's errors. Library failures carry FFmpeg's code and text; the two named
 * cases carry a prefixed message and their payload, and their code stays 0.
 */
#include "engine/media/MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace lumaquill {

MediaError::MediaError(int code) : std::runtime_error(text(code)), code_(code) {}

MediaError::MediaError(int code, const std::string& description)
    : std::runtime_error(description), code_(code) {}

MediaError::MediaError(Case kind, const std::string& payload, const std::string& description)
    : std::runtime_error(description), kind_(kind), payload_(payload) {}

MediaError MediaError::muxFailed(const std::string& payload) {
    return MediaError(Case::muxFailed, payload, "Audio/video mux failed: " + payload);
}

MediaError MediaError::exportFailed(const std::string& text) {
    return MediaError(Case::exportFailed, text, "Video export failed: " + text);
}

std::string MediaError::text(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

// Non-negative statuses pass through unchanged, so callers can keep the counts or indices the call
// returned.
int checkAv(int status) {
    if (status < 0) throw MediaError(status);
    return status;
}

}  // namespace lumaquill
