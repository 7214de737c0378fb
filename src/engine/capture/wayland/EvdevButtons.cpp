/*
 * Reads mouse-button and touch presses from evdev devices on a thread of its own.
 * openPointerDevices opens the event files that report a left button or touch and moves their time
 * stamps to the monotonic clock. start takes those descriptors with a handler and an idle
 * callback, makes a wake pipe and launches run. run polls the pipe and every device still open,
 * feeds what it reads to one InputEventParser per device, and calls the handler for each press.
 * The destructor writes a byte into the pipe to end the poll, joins the thread, then closes every
 * descriptor.
 */
#include "engine/capture/wayland/EvdevButtons.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace lumaquill::wayland {

namespace {

// Tests one bit of a kernel bit array kept in unsigned longs, low bit first in each word; with
// 64-bit longs, BTN_LEFT (272) is word 272 / 64 = 4, bit 272 % 64 = 16.
bool hasBit(const unsigned long* bits, int bit) {
    constexpr int kBitsPerLong = int(sizeof(unsigned long) * 8);
    return (bits[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1UL;
}

}  // namespace

// Appends the new bytes to what was left over, then copies whole records out one at a time; memcpy
// avoids misaligned reads from the byte buffer. With 24-byte records, a 50-byte feed into an empty
// buffer yields two records and keeps 2 bytes for the next call.
void InputEventParser::feed(const std::uint8_t* data, std::size_t size, std::vector<ButtonPress>& presses) {
    partial_.insert(partial_.end(), data, data + size);
    std::size_t offset = 0;
    while (partial_.size() - offset >= sizeof(input_event)) {
        input_event event{};
        std::memcpy(&event, partial_.data() + offset, sizeof(event));
        offset += sizeof(event);
        // Mouse buttons, and a finger touching a touchpad or screen (a tap may be a click there).
        const bool button = event.code >= BTN_MOUSE && event.code < BTN_JOYSTICK;
        // Value 1 is a press; releases (0) and autorepeats (2) are skipped, so each physical click
        // gives one ButtonPress.
        if (event.type == EV_KEY && event.value == 1 && (button || event.code == BTN_TOUCH))
            presses.push_back(ButtonPress{
                double(event.input_event_sec) + double(event.input_event_usec) / 1e6, int(event.code)});
    }
    // Consumed bytes are erased once at the end, leaving only a cut-off record at the front of
    // partial_.
    partial_.erase(partial_.begin(), partial_.begin() + std::ptrdiff_t(offset));
}

// The caller owns the returned descriptors. They are opened non-blocking, so a read in run returns
// EAGAIN instead of stalling the thread.
std::vector<int> EvdevButtons::openPointerDevices(const std::string& folder) {
    std::vector<int> devices;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return devices;
    while (dirent* entry = ::readdir(directory)) {
        if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
        const std::string path = folder + "/" + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;  // not ours to read
        // Room for KEY_MAX + 1 bits, plus one spare word.
        unsigned long keys[(KEY_MAX + 1) / (sizeof(unsigned long) * 8) + 1] = {};
        // Devices without a left button or touch, such as keyboards, are closed and skipped.
        if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof(keys)), keys) < 0 ||
            !(hasBit(keys, BTN_LEFT) || hasBit(keys, BTN_TOUCH))) {
            ::close(fd);
            continue;
        }
        // A failing EVIOCSCLOCKID is ignored, and that device keeps its default clock.
        int clock = CLOCK_MONOTONIC;
        ::ioctl(fd, EVIOCSCLOCKID, &clock);  // event times on the tracker's clock
        devices.push_back(fd);
    }
    ::closedir(directory);
    return devices;
}

// Returns null for an empty list or when the pipe cannot be made; in the latter case it closes the
// descriptors, since it owns them. A tick of zero or less becomes 0.1 s.
std::unique_ptr<EvdevButtons> EvdevButtons::start(std::vector<int> descriptors, Handler handler, Idle idle,
                                                  double tick) {
    if (descriptors.empty()) return nullptr;
    std::unique_ptr<EvdevButtons> reader(new EvdevButtons);
    reader->descriptors_ = std::move(descriptors);
    reader->handler_ = std::move(handler);
    reader->idle_ = std::move(idle);
    reader->tick_ = tick > 0 ? tick : 0.1;
    if (::pipe2(reader->wake_, O_CLOEXEC) != 0) {
        for (int fd : reader->descriptors_) ::close(fd);
        reader->descriptors_.clear();
        return nullptr;
    }
    // The thread gets a raw pointer; the destructor joins it before any member is destroyed, so
    // the pointer stays valid.
    EvdevButtons* raw = reader.get();
    reader->thread_ = std::thread([raw] { raw->run(); });
    return reader;
}

EvdevButtons::~EvdevButtons() {
    if (wake_[1] >= 0) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : descriptors_) ::close(fd);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void EvdevButtons::run() {
    // Each device has its own parser, so cut records from different devices never mix.
    std::vector<InputEventParser> parsers(descriptors_.size());
    std::vector<bool> open(descriptors_.size(), true);
    std::vector<pollfd> watched;
    std::vector<ButtonPress> presses;
    std::uint8_t buffer[64 * sizeof(input_event)];
    for (;;) {
        watched.clear();
        watched.push_back(pollfd{wake_[0], POLLIN, 0});
        // A closed device keeps its slot with fd -1, which poll ignores, so watched[i + 1] still
        // belongs to descriptors_[i].
        for (std::size_t i = 0; i < descriptors_.size(); ++i)
            watched.push_back(pollfd{open[i] ? descriptors_[i] : -1, POLLIN, 0});
        // The tick becomes a poll timeout in milliseconds: 0.1 s gives 100 ms.
        const int ready = ::poll(watched.data(), watched.size(), int(tick_ * 1000));
        if (ready < 0 && errno != EINTR) return;
        if (watched[0].revents) return;
        for (std::size_t i = 0; i < descriptors_.size(); ++i) {
            const short events = watched[i + 1].revents;
            if (!events) continue;
            // One read takes at most 64 records; more stay readable for the next poll.
            const ssize_t count = ::read(descriptors_[i], buffer, sizeof(buffer));
            if (count > 0) {
                presses.clear();
                parsers[i].feed(buffer, std::size_t(count), presses);
                for (const ButtonPress& press : presses) handler_(press);
            } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
                open[i] = false;  // the device went away (or the writer of a pipe closed it)
            }
        }
        // idle runs after every poll return, whether it timed out or read input.
        if (idle_) idle_();
    }
}

}  // namespace lumaquill::wayland
