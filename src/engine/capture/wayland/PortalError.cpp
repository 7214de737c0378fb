/*
 * Builds each PortalError's user-facing description once, in the constructor, from its case and
 * payload. The constructor is private, so the three static factories are the only way to make one;
 * declined carries an empty payload and a fixed text.
 */
#include "engine/capture/wayland/PortalError.h"

#include <utility>

namespace lumaquill::wayland {

// For unavailable and failed the payload follows a colon, so failed("timeout") describes itself as
// "The desktop's screen-cast portal failed: timeout".
PortalError::PortalError(Case kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {
    switch (kind_) {
        case Case::unavailable:
            description_ =
                "Screen sharing on Wayland needs the desktop's screen-cast portal "
                "(xdg-desktop-portal with a backend for this desktop): " +
                payload_;
            break;
        case Case::declined:
            description_ =
                "Screen sharing was not allowed: choose a screen or window in the "
                "desktop's screen-sharing prompt to record";
            break;
        case Case::failed:
            description_ = "The desktop's screen-cast portal failed: " + payload_;
            break;
    }
}

PortalError PortalError::unavailable(std::string payload) { return {Case::unavailable, std::move(payload)}; }
PortalError PortalError::declined() { return {Case::declined, {}}; }
PortalError PortalError::failed(std::string payload) { return {Case::failed, std::move(payload)}; }

}  // namespace lumaquill::wayland
