#include "engine/media/MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace lumaquill {

MediaError::MediaError(int code) : std::runtime_error(text(code)), code_(code) {}

MediaError::MediaError(int code, const std::string& description)
    : std::runtime_error(description), code_(code) {}

std::string MediaError::text(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

int checkAv(int status) {
    if (status < 0) throw MediaError(status);
    return status;
}

}  // namespace lumaquill
