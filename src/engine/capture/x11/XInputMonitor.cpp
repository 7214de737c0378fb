/*
 * Watches the pointer on its own X connection and thread. start() opens the connection, reads the
 * double-click settings and selects raw button and motion events on the root. The constructor then
 * starts run(), which drains Xlib's queue and sleeps in poll on the X socket and an eventfd.
 * dispatch() maps each raw event to a PointerInput kind, and deliver() adds the position, time,
 * click count and, for presses, the element, then calls the handler on the monitor's thread. The
 * destructor signals the eventfd and joins.
 */
#include "engine/capture/x11/XInputMonitor.h"

#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <utility>

#include "engine/capture/atspi/AccessibilityBus.h"
#include "engine/capture/atspi/AtspiElementLookup.h"
#include "engine/capture/x11/X11Desktop.h"
#include "engine/capture/x11/XSettings.h"

namespace lumaquill::x11 {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

namespace {

class EventFd {
public:
    // Non-blocking and close-on-exec. signal() adds 1 to the counter, which makes the fd readable
    // for poll.
    EventFd() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~EventFd() {
        if (fd_ >= 0) close(fd_);
    }
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;
    int fd() const { return fd_; }
    void signal() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
    }

private:
    int fd_;
};

}  // namespace

struct XInputMonitor::Impl {
    TrackerPlatform::InputHandler handler;
    X11Desktop desktop;
    int opcode = 0;
    EventFd stop;
    atspi::ElementLookup lookup;
    bool buttonDown = false;
    // -1 means no press yet, so the first press always counts 1.
    long long lastPressServerTime = -1;  // the server's milliseconds
    ScreenPoint lastPressLocation;
    int clickCount = 0;
    DoubleClickSettings doubleClick;

    // The position comes from XQueryPointer when the event is handled, not from the raw event.
    ScreenPoint pointer() {
        Window rootReturn = None, child = None;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        XQueryPointer(desktop.display(), desktop.root(), &rootReturn, &child, &rootX, &rootY, &winX, &winY,
                      &mask);
        return ScreenPoint{double(rootX), double(rootY)};
    }

    void deliver(PointerInput::Type type, long long serverTime) {
        PointerInput input;
        input.type = type;
        input.time = monotonicSeconds();
        input.location = pointer();
        if (type == PointerInput::Type::press) {
            // A square test on each axis: with distance 5, a press 4 px right and 5 px down is
            // near, while one 6 px off on either axis is not.
            const bool near = std::fabs(input.location.x - lastPressLocation.x) <= doubleClick.distance &&
                              std::fabs(input.location.y - lastPressLocation.y) <= doubleClick.distance;
            // The interval is measured on the server's clock: a lookup that holds this thread up
            // must not split a double click.
            const bool quick = lastPressServerTime >= 0 && serverTime - lastPressServerTime >= 0 &&
                               double(serverTime - lastPressServerTime) / 1000.0 <= doubleClick.interval;
            // Each press is compared with the previous press, not the first. With a 400 ms
            // interval, presses at 1000, 1300 and 1650 ms count 1, 2, 3. A negative difference
            // starts over at 1.
            clickCount = quick && near ? clickCount + 1 : 1;
            lastPressServerTime = serverTime;
            lastPressLocation = input.location;
            input.clickCount = clickCount;
            // The element lookup runs only when accessibility is enabled, using the process of the
            // top-most window under the pointer.
            input.trusted = atspi::isAccessibilityEnabled();
            if (input.trusted)
                input.element = lookup.elementAt(input.location, desktop.processAt(input.location));
        }
        handler(input);
    }

    void dispatch(XIRawEvent* raw) {
        switch (raw->evtype) {
            case XI_RawButtonPress:
                // Button 1 sets the drag state. Each press of wheel buttons 4-7 delivers a scroll,
                // and their releases are ignored. Other buttons are ignored.
                if (raw->detail == 1) {
                    buttonDown = true;
                    deliver(PointerInput::Type::press, (long long)raw->time);
                } else if (raw->detail >= 4 && raw->detail <= 7) {
                    deliver(PointerInput::Type::scroll, (long long)raw->time);
                }
                break;
            case XI_RawButtonRelease:
                if (raw->detail == 1) buttonDown = false;
                break;
            case XI_RawMotion:
                deliver(buttonDown ? PointerInput::Type::drag : PointerInput::Type::move,
                        (long long)raw->time);
                break;
            default:
                break;
        }
    }

    void run() {
        Display* display = desktop.display();
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        for (;;) {
            // Xlib may already hold events read off the socket, which poll would not report, so
            // the queue is drained before every sleep.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                XGenericEventCookie* cookie = &event.xcookie;
                // Only XInput generic events are used. Cookie data is fetched before each dispatch
                // and freed after it.
                if (cookie->type != GenericEvent || cookie->extension != opcode) continue;
                if (!XGetEventData(display, cookie)) continue;
                dispatch(static_cast<XIRawEvent*>(cookie->data));
                XFreeEventData(display, cookie);
            }
            fds[0].revents = fds[1].revents = 0;
            // Ends on the stop eventfd, on a poll error other than EINTR, or on an error or hangup
            // on the X connection.
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
            if (fds[0].revents & (POLLERR | POLLHUP)) return;
        }
    }
};

std::unique_ptr<XInputMonitor> XInputMonitor::start(TrackerPlatform::InputHandler handler) {
    std::unique_ptr<Impl> impl;
    try {
        // A throwing X11Desktop constructor becomes a null monitor.
        impl.reset(new Impl{std::move(handler), X11Desktop(), 0, {}, {}, false, -1, {}, 0, {}});
    } catch (const std::exception&) {
        return nullptr;
    }
    Display* display = impl->desktop.display();
    // Read once, so later settings changes are not picked up.
    impl->doubleClick = readDoubleClickSettings(display);
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &impl->opcode, &event, &error)) return nullptr;
    int major = 2, minor = 1;
    if (XIQueryVersion(display, &major, &minor) != Success) return nullptr;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    // Selected for all master devices on the root, so events from every application arrive.
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawMotion);
    XISelectEvents(display, impl->desktop.root(), &mask, 1);
    // Syncs so the selection reaches the server before the thread starts.
    XSync(display, False);
    return std::unique_ptr<XInputMonitor>(new XInputMonitor(std::move(impl)));
}

XInputMonitor::XInputMonitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    // The thread holds a raw Impl pointer. It stays valid because the destructor joins before
    // impl_ is destroyed.
    thread_ = std::thread([impl = impl_.get()] { impl->run(); });
}

XInputMonitor::~XInputMonitor() {
    impl_->stop.signal();
    if (thread_.joinable()) thread_.join();
}

}  // namespace lumaquill::x11
