#pragma once

#include <vector>

#include "engine/capture/CaptureTargetInfo.h"
#include "engine/capture/ShareableContent.h"

namespace lumaquill {

// The capture targets of a content snapshot: every display in order ("display-<id>",
// "Display N (W×H)", "Full Display"), then every on-screen window of at least 300×200 points
// whose application is not "Window Server" or "Control Center" ("win-<id>", its title or else its
// application's name, its application or else "Window"). No sorting, no de-duplication.
std::vector<CaptureTargetInfo> captureTargets(const ShareableContent& content);

// A capture's frame size in pixels for a source of the given logical size (points) on a display of
// the given pixel ratio. Windows: width max(1280, ratio × w) and height max(720, ratio × h), sizes
// truncated to whole points first. Displays: ratio × w by ratio × h with no lower limit. Both are
// capped at 3840 × 2160, and width and height are made even (4:2:0 video needs both even).
struct CaptureSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const CaptureSize&, const CaptureSize&) = default;
};
CaptureSize captureSize(bool isWindow, double pointWidth, double pointHeight, double pixelRatio);

}  // namespace lumaquill
