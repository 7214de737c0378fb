/*
 * Adapts the screen-cast portal to the capture platform. listTargets offers at most a monitor
 * target and a window target, because the actual choice happens in the desktop's prompt.
 * contentForRecording starts a cast, remembers the choice through the PortalChoiceStore and keeps
 * the session. makeStream then takes that session out under the mutex and hands it to a
 * WaylandCaptureStream, so each makeStream needs a contentForRecording before it.
 */
#include "engine/capture/wayland/WaylandCapturePlatform.h"

#include "engine/capture/RecorderError.h"
#include "engine/capture/wayland/PortalError.h"
#include "engine/capture/wayland/WaylandCaptureStream.h"

namespace lumaquill::wayland {

namespace {

// The source size used when the portal does not say (the writer scales the frames to it).
constexpr int kUnknownWidth = 1920;
constexpr int kUnknownHeight = 1080;

}  // namespace

// A target appears only when the offer has its source-type bit, so sourceTypes 1 lists just the
// monitor and 3 lists both. The last choice's size is filled in only for the target of the same
// type.
std::vector<CaptureTargetInfo> portalTargets(const PortalOffer& offer,
                                             const std::optional<PortalChoice>& last) {
    std::vector<CaptureTargetInfo> targets;
    auto add = [&](std::uint32_t type, const char* id, const char* title, const char* appName) {
        if (!(offer.sourceTypes & type)) return;
        CaptureTargetInfo info;
        info.id = id;
        info.title = title;
        info.appName = appName;
        info.isDisplay = type == kPortalMonitor;
        if (last && last->sourceType == type) {
            info.width = last->width;
            info.height = last->height;
        }
        targets.push_back(std::move(info));
    };
    add(kPortalMonitor, WaylandCapturePlatform::kMonitorTargetID,
        "Screen chosen in the desktop's screen-sharing prompt", "Full Display");
    add(kPortalWindow, WaylandCapturePlatform::kWindowTargetID,
        "Window chosen in the desktop's screen-sharing prompt", "Window");
    return targets;
}

WaylandCapturePlatform::WaylandCapturePlatform(std::shared_ptr<PortalChoiceStore> choices)
    : choices_(std::move(choices)) {}

WaylandCapturePlatform::~WaylandCapturePlatform() = default;

ShareableContent WaylandCapturePlatform::shareableContent() { return {}; }

std::vector<CaptureTargetInfo> WaylandCapturePlatform::listTargets() {
    // Each call opens a new bus connection to read the offer, and a PortalError from it is not
    // caught here.
    const PortalOffer offer = PortalScreenCast().offer();
    return portalTargets(offer, choices_ ? choices_->load() : std::nullopt);
}

ShareableContent WaylandCapturePlatform::contentForRecording(const std::optional<CaptureTargetInfo>& target) {
    PortalScreenCast::Request request;
    // Any target other than the window target, including none, asks for a monitor. A stored
    // restore token is reused only when it was saved for the same source type.
    request.sourceTypes = target && target->id == kWindowTargetID ? kPortalWindow : kPortalMonitor;
    request.startTimeoutSeconds = promptTimeout_;
    const std::optional<PortalChoice> last = choices_ ? choices_->load() : std::nullopt;
    if (last && last->sourceType == request.sourceTypes && !last->restoreToken.empty())
        request.restoreToken = last->restoreToken;

    std::unique_ptr<PortalSession> session;
    try {
        session = PortalScreenCast().start(request);
    } catch (const PortalError& error) {
        // Every portal failure, including the user's refusal, reaches the caller as a refused
        // screen-sharing error.
        throw RecorderError::screenSharingRefused(error.description());
    }
    // start throws when there is no stream, so front() exists. Only the first stream is used.
    const PortalStream& stream = session->streams().front();
    if (choices_ && session->restoreToken()) {
        choices_->save(
            PortalChoice{*session->restoreToken(), request.sourceTypes, stream.width, stream.height});
    }

    ShareableDisplay display;
    display.id = stream.nodeID;
    const ScreenPoint origin = stream.position.value_or(ScreenPoint{});
    // An unknown size falls back to kUnknownWidth by kUnknownHeight, and a missing position falls
    // back to the origin.
    display.frame = ScreenRect{origin.x, origin.y, double(stream.width > 0 ? stream.width : kUnknownWidth),
                               double(stream.height > 0 ? stream.height : kUnknownHeight)};
    display.pixelRatio = 1.0;
    ShareableContent content;
    content.displays.push_back(display);
    std::lock_guard lock(mutex_);
    // Replaces any earlier session that makeStream has not yet taken. Destroying that session
    // closes its cast.
    started_ = std::move(session);
    startedOrigin_ = origin;
    return content;
}

std::unique_ptr<CaptureStream> WaylandCapturePlatform::makeStream(const CaptureFilter&,
                                                                  const StreamConfiguration& configuration,
                                                                  SerialQueue& queue) {
    std::unique_ptr<PortalSession> session;
    ScreenPoint origin;
    {
        std::lock_guard lock(mutex_);
        // Moving the session out means a second makeStream without a new contentForRecording finds
        // nothing and throws.
        session = std::move(started_);
        origin = startedOrigin_;
    }
    if (!session) throw CapturePlatformError("No screen cast was started for this stream");
    return std::make_unique<WaylandCaptureStream>(std::move(session), configuration, queue, cursor_, origin);
}

}  // namespace lumaquill::wayland
