#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/capture/CaptureGeometry.h"

namespace lumaquill::wayland {

// Source types and cursor modes as the portal numbers them (bit masks).
enum PortalSourceType : std::uint32_t { kPortalMonitor = 1, kPortalWindow = 2, kPortalVirtual = 4 };
enum PortalCursorMode : std::uint32_t { kCursorHidden = 1, kCursorEmbedded = 2, kCursorMetadata = 4 };

// What the screen-cast portal offers on this desktop (its properties).
struct PortalOffer {
    std::uint32_t version = 0;
    std::uint32_t sourceTypes = 0;  // PortalSourceType bits
    std::uint32_t cursorModes = 0;  // PortalCursorMode bits
    friend bool operator==(const PortalOffer&, const PortalOffer&) = default;
};

// One PipeWire stream of a started cast.
struct PortalStream {
    std::uint32_t nodeID = 0;
    std::uint32_t sourceType = 0;         // PortalSourceType, 0 when the portal did not say
    std::optional<ScreenPoint> position;  // compositor coordinates of a monitor, when given
    int width = 0;                        // logical size, when given (0 otherwise)
    int height = 0;
    friend bool operator==(const PortalStream&, const PortalStream&) = default;
};

// A started screen cast: its streams and the PipeWire connection that carries them. The cast lives
// as long as this object: destroying it closes the portal session (and its private bus
// connection, so a killed process's cast ends with it).
class PortalSession {
public:
    ~PortalSession();
    PortalSession(const PortalSession&) = delete;
    PortalSession& operator=(const PortalSession&) = delete;

    const std::vector<PortalStream>& streams() const { return streams_; }
    // The token that restores this choice without a prompt next time (portal version 4), if any.
    const std::optional<std::string>& restoreToken() const { return restoreToken_; }
    std::uint32_t cursorMode() const { return cursorMode_; }
    // A new descriptor of the PipeWire remote for this cast (the caller owns it); -1 on failure.
    int duplicatePipeWireFd() const;

private:
    friend class PortalScreenCast;
    struct Bus;
    PortalSession() = default;

    std::shared_ptr<Bus> bus_;
    std::string handle_;
    std::vector<PortalStream> streams_;
    std::optional<std::string> restoreToken_;
    std::uint32_t cursorMode_ = 0;
    int pipewireFd_ = -1;
};

// The client side of org.freedesktop.portal.ScreenCast on the session bus: CreateSession,
// SelectSources, Start and OpenPipeWireRemote, each answered through its Request object's Response
// signal. Every call runs on the calling thread on a private bus connection and main context; one
// thread uses one object at a time.
class PortalScreenCast {
public:
    struct Request {
        std::uint32_t sourceTypes = kPortalMonitor;  // intersected with the offer
        bool multiple = false;
        std::optional<std::string> restoreToken;  // a token from an earlier session
        bool persist = true;                      // ask for a token that outlives the process
        // Wait for Start's answer: the user may be looking at the desktop's prompt.
        double startTimeoutSeconds = 120;
    };

    // The session bus from DBUS_SESSION_BUS_ADDRESS (or $XDG_RUNTIME_DIR/bus).
    // Throws PortalError::unavailable when there is none.
    PortalScreenCast();
    ~PortalScreenCast();

    // The portal's version and what it offers. Throws PortalError::unavailable when no screen-cast
    // portal answers.
    PortalOffer offer();
    // Runs the whole start sequence. The cursor is embedded in the frames, or sent as metadata where
    // the portal offers that. Throws PortalError: declined when the user dismissed the prompt,
    // failed for any other answer, unavailable without a portal.
    std::unique_ptr<PortalSession> start(const Request& request);

private:
    std::shared_ptr<PortalSession::Bus> bus_;
};

// The portal's request object path for a token, from the bus's unique name (":1.42" ->
// "/org/freedesktop/portal/desktop/request/1_42/<token>").
std::string portalRequestPath(const std::string& uniqueName, const std::string& token);

}  // namespace lumaquill::wayland
