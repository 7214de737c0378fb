/*
 * Turns a snapshot of displays and windows into the list of targets a user can pick, and works out
 * the pixel size a capture is written at. It also supplies CapturePlatform's default listTargets
 * and contentForRecording, both built on the platform's shareableContent().
 */
#include "engine/capture/CaptureTargets.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/capture/CaptureStream.h"

namespace lumaquill {

namespace {

constexpr double kMinWindowWidth = 300;
constexpr double kMinWindowHeight = 200;

// Truncates to whole points, and NaN, infinity, zero and negatives all become 0. For example,
// 1439.9 becomes 1439.
int wholePoints(double value) {
    if (!std::isfinite(value) || value <= 0) return 0;
    return static_cast<int>(std::trunc(value));
}

// Rounds down to an even number by integer division; for example, 1081 becomes 1080.
int evenDown(int value) { return value / 2 * 2; }

}  // namespace

std::vector<CaptureTargetInfo> captureTargets(const ShareableContent& content) {
    std::vector<CaptureTargetInfo> targets;
    // Display numbers in titles count from 1 in snapshot order, not by display id.
    int position = 0;
    for (const ShareableDisplay& display : content.displays) {
        ++position;
        CaptureTargetInfo info;
        info.width = wholePoints(display.pointWidth());
        info.height = wholePoints(display.pointHeight());
        info.id = "display-" + std::to_string(display.id);
        info.title = "Display " + std::to_string(position) + " (" + std::to_string(info.width) + "\u00D7" +
                     std::to_string(info.height) + ")";
        info.appName = "Full Display";
        info.isDisplay = true;
        info.displayID = display.id;
        targets.push_back(std::move(info));
    }
    for (const ShareableWindow& window : content.windows) {
        // The minimum size is checked on the unrounded point size, so a window 299.9 points wide
        // is left out.
        if (!window.onScreen || window.pointWidth() < kMinWindowWidth ||
            window.pointHeight() < kMinWindowHeight)
            continue;
        // A window with no application name gets "Window", which also becomes its title when it
        // has none.
        const std::string application = window.applicationName.value_or("Window");
        if (application == "Window Server" || application == "Control Center") continue;
        CaptureTargetInfo info;
        info.id = "win-" + std::to_string(window.id);
        info.title = window.title && !window.title->empty() ? *window.title : application;
        info.appName = application;
        info.isDisplay = false;
        info.width = wholePoints(window.pointWidth());
        info.height = wholePoints(window.pointHeight());
        info.windowID = window.id;
        targets.push_back(std::move(info));
    }
    return targets;
}

CaptureSize captureSize(bool isWindow, double pointWidth, double pointHeight, double pixelRatio) {
    // A non-finite, zero or negative ratio is treated as 1.
    const double ratio = std::isfinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1.0;
    const int w = wholePoints(pointWidth);
    const int h = wholePoints(pointHeight);
    const int scaledWidth = static_cast<int>(std::trunc(w * ratio));
    const int scaledHeight = static_cast<int>(std::trunc(h * ratio));
    CaptureSize size;
    if (isWindow) {
        // Windows are enlarged to at least 1280×720 before capping; for example, a 640×480 point
        // window at ratio 2 gives 1280×960. Displays are only capped; for example, 2560×1440 at
        // ratio 2 gives 3840×2160.
        size.width = std::min(std::max(1280, scaledWidth), 3840);
        size.height = std::min(std::max(720, scaledHeight), 2160);
    } else {
        size.width = std::min(scaledWidth, 3840);
        size.height = std::min(scaledHeight, 2160);
    }
    // Evenness is applied after the clamps; for example, a display 1001 points wide at ratio 1
    // becomes 1000.
    size.width = evenDown(size.width);
    size.height = evenDown(size.height);
    return size;
}

std::vector<CaptureTargetInfo> CapturePlatform::listTargets() {
    ShareableContent content = shareableContent();
    // Off-screen windows are removed before the list is built.
    std::erase_if(content.windows, [](const ShareableWindow& window) { return !window.onScreen; });
    return captureTargets(content);
}

// The target is ignored here; platforms that prompt the user override this.
ShareableContent CapturePlatform::contentForRecording(const std::optional<CaptureTargetInfo>&) {
    return shareableContent();
}

}  // namespace lumaquill
