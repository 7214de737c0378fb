/*
 * Sets up Xlib for threaded use and turns protocol errors into a per-thread count, which ErrorTrap
 * compares before and after its requests. The property readers work under a trap, so a vanished
 * window gives an empty result.
 */
#include "engine/capture/x11/XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <mutex>

namespace lumaquill::x11 {

namespace {

// Thread-local: an error is counted on the thread whose request reads it, so traps on other
// threads never see it.
thread_local unsigned long errorCount = 0;

int recordError(Display*, XErrorEvent*) {
    ++errorCount;
    return 0;
}

}  // namespace

DisplayHandle openDisplay(const char* name) {
    static std::once_flag once;
    // XInitThreads must precede every other Xlib call, so it runs once, before the first
    // connection opens. The error handler is process-wide.
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(recordError);
    });
    return DisplayHandle(XOpenDisplay(name));
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    // The sync flushes errors from earlier requests so they land before the baseline.
    XSync(display_, False);
    before_ = errorCount;
}

ErrorTrap::~ErrorTrap() = default;

bool ErrorTrap::failed() {
    XSync(display_, False);
    return errorCount != before_;
}

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

std::vector<unsigned long> cardinalProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* raw = nullptr;
    ErrorTrap trap(display);
    // The length is in 32-bit units, so at most 65536 items are read.
    const int status = XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actualType,
                                          &format, &count, &remaining, &raw);
    XPtr<unsigned char> data(raw);
    // A missing property, another type or format, or any error gives an empty list.
    if (trap.failed() || status != Success || !data || format != 32 || actualType != type) return {};
    const auto* items = reinterpret_cast<const unsigned long*>(data.get());
    return std::vector<unsigned long>(items, items + count);
}

std::optional<std::string> textProperty(Display* display, Window window, Atom property) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* raw = nullptr;
    ErrorTrap trap(display);
    const int status = XGetWindowProperty(display, window, property, 0, 1 << 16, False, AnyPropertyType,
                                          &actualType, &format, &count, &remaining, &raw);
    XPtr<unsigned char> data(raw);
    // Any type is accepted. With format 8, count is the byte length.
    if (trap.failed() || status != Success || !data || format != 8) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data.get()), count);
}

}  // namespace lumaquill::x11
