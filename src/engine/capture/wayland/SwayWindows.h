#pragma once

#include <string>

#include "engine/capture/wayland/CompositorWindows.h"

namespace lumaquill::wayland {

// sway's (and i3-compatible compositors') IPC: GET_TREE for the windows, GET_OUTPUTS for the
// outputs, over the socket named by SWAYSOCK. Each call opens its own connection and waits at
// most half a second. Safe from any thread.
class SwayWindows : public CompositorWindows {
public:
    // The socket from SWAYSOCK; none (every call answers empty) when it is not set.
    SwayWindows();
    explicit SwayWindows(std::string socketPath);

    // Whether SWAYSOCK names a socket: the compositor is sway (or speaks its IPC).
    static bool available();

    std::vector<CompositorWindow> windows() override;
    std::vector<ScreenRect> outputs() override;

private:
    std::string socket_;
};

// The windows in a GET_TREE answer (JSON): every view with a process id, tiled and floating, in
// tree order. Empty for a text that is not such a tree.
std::vector<CompositorWindow> parseSwayTree(const std::string& json);
// The active outputs' rectangles in a GET_OUTPUTS answer.
std::vector<ScreenRect> parseSwayOutputs(const std::string& json);

}  // namespace lumaquill::wayland
