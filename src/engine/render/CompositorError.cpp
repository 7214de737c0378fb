/*
 * Builds the two compositor error cases, each pairing a payload with the text shown to the user.
 */
#include "engine/render/CompositorError.h"

#include <utility>

namespace lumaquill {

CompositorError::CompositorError(Case kind, std::string payload, std::string description)
    : kind_(kind), payload_(std::move(payload)), description_(std::move(description)) {}

CompositorError CompositorError::pipelineFailed(std::string text) {
    // The description is built before `text` is moved into the payload; in the other order it
    // would read a moved-from string.
    std::string description = "Metal pipeline failed: " + text;
    return {Case::pipelineFailed, std::move(text), std::move(description)};
}

CompositorError CompositorError::metalUnavailable() {
    return {Case::metalUnavailable, {}, "Metal GPU device unavailable"};
}

}  // namespace lumaquill
