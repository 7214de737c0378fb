#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lumaquill::wayland {

// One mouse-button press read from an input device.
struct ButtonPress {
    double time = 0;  // the event's own time stamp, seconds (monotonic on a device we opened)
    int button = 0;   // BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, ...
    friend bool operator==(const ButtonPress&, const ButtonPress&) = default;
};

// Splits a byte stream of kernel input_event records into button presses (EV_KEY with a mouse
// button code or BTN_TOUCH, value 1: on a touchpad a tap clicks). Records may arrive cut at any byte; the
// rest waits for the next feed.
class InputEventParser {
public:
    void feed(const std::uint8_t* data, std::size_t size, std::vector<ButtonPress>& presses);

private:
    std::vector<std::uint8_t> partial_;
};

// Reads mouse-button presses from input devices (evdev): the /dev/input/event* files this process
// may read and that report a left button or touch, or the descriptors it is given (any readable stream of
// input_event records: a pipe in tests). A thread of its own reads them and calls the handler
// there; every `tick` seconds without input it calls `idle` (for work that waits on time).
// Destroying the reader stops the thread.
class EvdevButtons {
public:
    using Handler = std::function<void(const ButtonPress&)>;
    using Idle = std::function<void()>;

    // The readable pointer devices under `folder`; none when there is no such device (no
    // /dev/input, or not in the input group).
    static std::vector<int> openPointerDevices(const std::string& folder = "/dev/input");

    // Takes ownership of the descriptors; none is an error the caller sees as a null reader.
    static std::unique_ptr<EvdevButtons> start(std::vector<int> descriptors, Handler handler, Idle idle = {},
                                               double tick = 0.1);
    ~EvdevButtons();
    EvdevButtons(const EvdevButtons&) = delete;
    EvdevButtons& operator=(const EvdevButtons&) = delete;

private:
    EvdevButtons() = default;
    void run();

    std::vector<int> descriptors_;
    int wake_[2] = {-1, -1};
    Handler handler_;
    Idle idle_;
    double tick_ = 0.1;
    std::thread thread_;
};

}  // namespace lumaquill::wayland
