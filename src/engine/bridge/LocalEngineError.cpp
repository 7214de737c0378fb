/*
 * Builds the error values for local engine failures and computes each one's user-facing
 * description once, at construction, so what() can hand out a stable pointer.
 */
#include "engine/bridge/LocalEngineError.h"

#include <utility>

namespace lumaquill {

namespace {

// Only invalidOutput adds a prefix to the payload; cliNotFound ignores the payload and gives a
// fixed text.
std::string describe(LocalEngineError::Case kind, const std::string& payload) {
    switch (kind) {
        case LocalEngineError::Case::processFailed:
            return payload;
        case LocalEngineError::Case::invalidOutput:
            return "Engine returned unexpected payload: " + payload;
        case LocalEngineError::Case::cliNotFound:
            return "Local AI CLI (cli/lumaquill) not found on disk";
    }
    return payload;
}

}  // namespace

// Members initialise in declaration order, so payload_ already holds the moved-in text when
// description_ is computed from it.
LocalEngineError::LocalEngineError(Case kind, std::string payload)
    : kind_(kind), payload_(std::move(payload)), description_(describe(kind_, payload_)) {}

LocalEngineError LocalEngineError::processFailed(std::string message) {
    return LocalEngineError(Case::processFailed, std::move(message));
}

LocalEngineError LocalEngineError::invalidOutput(std::string payload) {
    return LocalEngineError(Case::invalidOutput, std::move(payload));
}

LocalEngineError LocalEngineError::cliNotFound() { return LocalEngineError(Case::cliNotFound, {}); }

}  // namespace lumaquill
