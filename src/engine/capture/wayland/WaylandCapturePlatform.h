#pragma once

#include <memory>
#include <mutex>

#include "engine/capture/CaptureStream.h"
#include "engine/capture/wayland/CastCursor.h"
#include "engine/capture/wayland/PortalChoiceStore.h"
#include "engine/capture/wayland/PortalScreenCast.h"

namespace lumaquill::wayland {

// The screen-capture service on Wayland, through the desktop's screen-cast portal and PipeWire.
//
// Targets: a Wayland client cannot list the desktop's screens and windows for capture; the
// portal's prompt chooses. listTargets() gives one target per kind of source the portal offers,
// "portal-monitor" (a screen, isDisplay) and "portal-window", with the size of the last choice of
// that kind when one is remembered (0 × 0 otherwise).
//
// contentForRecording() starts the cast (the desktop's prompt appears unless the remembered
// restore token restores the last choice; the new token is remembered) and reports the shared
// source as the only display: id the PipeWire node, frame its position and size. makeStream()
// then receives that cast. Frames come only when the screen changes.
//
// Failures: listTargets() throws PortalError when no portal answers; contentForRecording() throws
// RecorderError::screenSharingRefused with the portal's text; makeStream() throws
// CapturePlatformError without a started cast. Calls come from one worker thread at a time.
class WaylandCapturePlatform : public CapturePlatform {
public:
    static constexpr const char* kMonitorTargetID = "portal-monitor";
    static constexpr const char* kWindowTargetID = "portal-window";

    // Without a store nothing is remembered: the prompt shows for every recording.
    explicit WaylandCapturePlatform(std::shared_ptr<PortalChoiceStore> choices = {});
    ~WaylandCapturePlatform() override;

    ShareableContent shareableContent() override;  // empty: nothing is known before a cast
    std::vector<CaptureTargetInfo> listTargets() override;
    ShareableContent contentForRecording(const std::optional<CaptureTargetInfo>& target) override;
    std::unique_ptr<CaptureStream> makeStream(const CaptureFilter& filter,
                                              const StreamConfiguration& configuration,
                                              SerialQueue& queue) override;
    bool deliversFramesOnChangeOnly() const override { return true; }

    // The pointer of the running cast, where the portal sends cursor metadata (for the tracker).
    std::shared_ptr<CastCursor> cursor() const { return cursor_; }

    // Seconds to wait for the user's answer to the prompt.
    void setPromptTimeout(double seconds) { promptTimeout_ = seconds; }

private:
    std::shared_ptr<PortalChoiceStore> choices_;
    std::mutex mutex_;
    std::unique_ptr<PortalSession> started_;  // from contentForRecording until makeStream
    ScreenPoint startedOrigin_;
    std::shared_ptr<CastCursor> cursor_ = std::make_shared<CastCursor>();
    double promptTimeout_ = 120;
};

// The targets of a portal offer, with the remembered choice's size on its kind's target.
std::vector<CaptureTargetInfo> portalTargets(const PortalOffer& offer,
                                             const std::optional<PortalChoice>& last);

}  // namespace lumaquill::wayland
