#pragma once

// Owning handles for Xlib objects, and the process-wide handling of X protocol errors.

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumaquill::x11 {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
// One connection to the X server; used by one thread at a time.
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
    void operator()(void* data) const {
        if (data) XFree(data);
    }
};
template <class T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

// Opens the display named by DISPLAY (or `name`). None when it cannot be opened. Installs, once,
// an error handler that records protocol errors instead of ending the process: a window that
// disappears while we read it is an ordinary event.
DisplayHandle openDisplay(const char* name = nullptr);

// Counts the protocol errors raised on the calling thread's requests while it lives, after a
// sync; `failed()` syncs and tells whether any arrived.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool failed();

private:
    Display* display_;
    unsigned long before_;
};

Atom atom(Display* display, const char* name);

// A window property as 32-bit items (CARDINAL, WINDOW, ATOM: Xlib hands them as longs).
std::vector<unsigned long> cardinalProperty(Display* display, Window window, Atom property, Atom type);
// A text property: UTF8_STRING for _NET_WM_NAME, any string type for WM_NAME.
std::optional<std::string> textProperty(Display* display, Window window, Atom property);

}  // namespace lumaquill::x11
