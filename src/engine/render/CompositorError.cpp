#include "engine/render/CompositorError.h"

#include <utility>

namespace lumaquill {

CompositorError::CompositorError(Kind kind, std::string payload, std::string description)
    : kind_(kind), payload_(std::move(payload)), description_(std::move(description)) {}

CompositorError CompositorError::pipelineFailed(std::string text) {
    std::string description = "Metal pipeline failed: " + text;
    return {Kind::pipelineFailed, std::move(text), std::move(description)};
}

CompositorError CompositorError::exportFailed(std::string text) {
    std::string description = "Video export failed: " + text;
    return {Kind::exportFailed, std::move(text), std::move(description)};
}

CompositorError CompositorError::metalUnavailable() {
    return {Kind::metalUnavailable, {}, "Metal GPU device unavailable"};
}

}  // namespace lumaquill
