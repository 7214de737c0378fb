/*
 * Answers desktop questions through one X connection. Monitors come from XRandR, or from the whole
 * default screen without it. Windows come from the EWMH client lists, or from the X tree when
 * those are empty, and are ordered top-most first. Window reads run under an ErrorTrap, so a
 * window that vanishes mid-read gives none. shareableContent, processAt and activeApplicationName
 * build on the private helpers clientWindows, windowFrame, processOf, title and applicationName,
 * while processName reads only /proc.
 */
#include "engine/capture/x11/X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/capture/RecorderError.h"

namespace lumaquill::x11 {

namespace {

// Lets a unique_ptr free the array from XRRGetMonitors on every path out of the loop.
struct MonitorsDeleter {
    void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};

// Half-open test: the left and top edges are inside, the right and bottom edges are not. For a
// rect at x 0 with width 100, x 99 is inside and x 100 is not.
bool contains(const ScreenRect& rect, ScreenPoint point) {
    return point.x >= rect.x && point.y >= rect.y && point.x < rect.x + rect.width &&
           point.y < rect.y + rect.height;
}

// Accepts only a factor in (0, 16]. Null, empty or non-numeric text, zero, negatives and NaN give
// none. Trailing text is not checked, so "2x" parses as 2.
std::optional<double> parsePositive(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !(value > 0) || value > 16) return std::nullopt;
    return value;
}

}  // namespace

// Prefers the basename of /proc/<pid>/exe, which can be unreadable for another user's process,
// then falls back to the first line of /proc/<pid>/comm.
std::optional<std::string> processName(int processID) {
    if (processID <= 0) return std::nullopt;
    const std::string base = "/proc/" + std::to_string(processID);
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink(base + "/exe", error);
    if (!error && !exe.filename().empty()) {
        std::string name = exe.filename().string();
        // The kernel appends this suffix when the executable has been replaced or removed. A name
        // that is nothing but the suffix is kept whole.
        const std::string deleted = " (deleted)";
        if (name.size() > deleted.size() && name.ends_with(deleted))
            name.resize(name.size() - deleted.size());
        return name;
    }
    std::ifstream comm(base + "/comm");
    std::string name;
    if (std::getline(comm, name) && !name.empty()) return name;
    return std::nullopt;
}

// The default screen's root window is the parent for the tree query and the target of every
// coordinate translation.
X11Desktop::X11Desktop() : display_(openDisplay()) {
    if (!display_) throw CapturePlatformError("Cannot open X display");
    root_ = DefaultRootWindow(display_.get());
}

// Read fresh on every call, so a changed QT_SCALE_FACTOR or resource string shows up in the next
// shareableContent. A dpi below 96 leaves the ratio at 1.
double X11Desktop::pixelRatio() {
    if (auto factor = parsePositive(std::getenv("QT_SCALE_FACTOR"))) return *factor;
    if (const char* resources = XResourceManagerString(display_.get())) {
        XrmInitialize();
        XrmDatabase database = XrmGetStringDatabase(resources);
        if (database) {
            char* type = nullptr;
            XrmValue value{};
            std::optional<double> dpi;
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
                dpi = parsePositive(std::string(value.addr, value.size).c_str());
            XrmDestroyDatabase(database);
            if (dpi && *dpi >= 96) return *dpi / 96.0;
        }
    }
    return 1.0;
}

// Runs the full shareableContent walk, windows included, and keeps only the display frames in
// their order.
std::vector<ScreenRect> X11Desktop::screens() {
    std::vector<ScreenRect> result;
    for (const ShareableDisplay& display : shareableContent().displays) result.push_back(display.frame);
    return result;
}

ShareableContent X11Desktop::shareableContent() {
    Display* display = display_.get();
    ShareableContent content;
    const double ratio = pixelRatio();

    int count = 0;
    int eventBase = 0, errorBase = 0;
    // Without XRandR the list stays empty and the default-screen fallback below applies.
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        std::unique_ptr<XRRMonitorInfo, MonitorsDeleter> monitors(
            XRRGetMonitors(display, root_, True, &count));
        for (int i = 0; monitors && i < count; ++i) {
            const XRRMonitorInfo& monitor = monitors.get()[i];
            ShareableDisplay entry;
            // The id is the monitor's first RandR output, or its position plus one when it has no
            // outputs.
            entry.id = monitor.noutput > 0 ? std::uint32_t(monitor.outputs[0]) : std::uint32_t(i + 1);
            entry.frame = ScreenRect{double(monitor.x), double(monitor.y), double(monitor.width),
                                     double(monitor.height)};
            entry.pixelRatio = ratio;
            // Moving the primary monitor to the front gives the primary-first order; the others
            // keep XRandR's order.
            if (monitor.primary)
                content.displays.insert(content.displays.begin(), entry);
            else
                content.displays.push_back(entry);
        }
    }
    // Also covers XRandR reporting no monitors: one display spans the default screen, with the
    // screen number plus one as its id.
    if (content.displays.empty()) {
        const int screen = DefaultScreen(display);
        ShareableDisplay entry;
        entry.id = std::uint32_t(screen + 1);
        entry.frame =
            ScreenRect{0, 0, double(DisplayWidth(display, screen)), double(DisplayHeight(display, screen))};
        entry.pixelRatio = ratio;
        content.displays.push_back(entry);
    }

    // Read once for all windows. It is empty when no window manager publishes a current desktop.
    const std::vector<unsigned long> current =
        cardinalProperty(display, root_, atom(display, "_NET_CURRENT_DESKTOP"), XA_CARDINAL);
    for (Window window : clientWindows()) {
        XWindowAttributes attributes{};
        {
            // A window destroyed since the list was read is skipped before any other request is
            // made for it.
            ErrorTrap trap(display);
            if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) continue;
        }
        const std::optional<ScreenRect> frame = windowFrame(window);
        if (!frame) continue;
        ShareableWindow entry;
        entry.id = std::uint32_t(window);
        entry.frame = *frame;
        entry.pixelRatio = ratio;
        entry.title = title(window);
        entry.applicationName = applicationName(window);
        bool onCurrentDesktop = true;
        const std::vector<unsigned long> desktop =
            cardinalProperty(display, window, atom(display, "_NET_WM_DESKTOP"), XA_CARDINAL);
        // A window is off the current desktop only when both numbers are known and differ.
        // 0xFFFFFFFF, the EWMH value for all desktops, keeps it on. A window on desktop 2 while
        // desktop 0 is current gets onScreen false.
        if (!desktop.empty() && !current.empty() && desktop[0] != 0xFFFFFFFFul && desktop[0] != current[0])
            onCurrentDesktop = false;
        entry.onScreen = attributes.map_state == IsViewable && onCurrentDesktop;
        content.windows.push_back(std::move(entry));
    }
    return content;
}

// Tries the stacking list first; EWMH orders it bottom-most first, so reversing it gives top-most
// first. Then tries the plain client list, reversed, and finally the X tree.
std::vector<Window> X11Desktop::clientWindows() {
    Display* display = display_.get();
    std::vector<unsigned long> list =
        cardinalProperty(display, root_, atom(display, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (list.empty()) list = cardinalProperty(display, root_, atom(display, "_NET_CLIENT_LIST"), XA_WINDOW);
    std::vector<Window> windows(list.rbegin(), list.rend());
    if (!windows.empty()) return windows;

    // No window manager: the mapped, managed-looking top-level windows, top-most first.
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root_, &rootReturn, &parent, &children, &count)) return {};
    XPtr<Window> owned(children);
    // XQueryTree lists children bottom-most first, so counting down from the end gives top-most
    // first. The form `i-- > 0` stops at zero with an unsigned index.
    for (unsigned int i = count; i-- > 0;) {
        XWindowAttributes attributes{};
        ErrorTrap trap(display);
        if (!XGetWindowAttributes(display, children[i], &attributes) || trap.failed()) continue;
        // Override-redirect windows, such as menus and tooltips, and input-only windows are never
        // taken.
        if (attributes.override_redirect || attributes.c_class != InputOutput) continue;
        // A window with neither a title nor a _NET_WM_PID is left out.
        if (!title(children[i]) && !processOf(children[i])) continue;
        windows.push_back(children[i]);
    }
    return windows;
}

// One trap covers both requests. The attribute size is the client area, and XTranslateCoordinates
// gives its origin on the root.
std::optional<ScreenRect> X11Desktop::windowFrame(Window window) {
    Display* display = display_.get();
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display, window, root_, 0, 0, &x, &y, &child)) return std::nullopt;
    if (trap.failed()) return std::nullopt;
    ScreenRect frame{double(x), double(y), double(attributes.width), double(attributes.height)};
    const std::vector<unsigned long> extents =
        cardinalProperty(display, window, atom(display, "_NET_FRAME_EXTENTS"), XA_CARDINAL);
    // Adds the decorations: a window at (100, 50), 800 by 600, with extents 2, 2, 30, 2 becomes
    // (98, 20), 804 by 632.
    if (extents.size() == 4) {  // left, right, top, bottom
        frame.x -= double(extents[0]);
        frame.y -= double(extents[2]);
        frame.width += double(extents[0] + extents[1]);
        frame.height += double(extents[2] + extents[3]);
    }
    return frame;
}

std::optional<int> X11Desktop::processOf(Window window) {
    const std::vector<unsigned long> pid =
        cardinalProperty(display_.get(), window, atom(display_.get(), "_NET_WM_PID"), XA_CARDINAL);
    // A pid of 0 counts as unknown.
    if (pid.empty() || pid[0] == 0) return std::nullopt;
    return int(pid[0]);
}

std::optional<std::string> X11Desktop::title(Window window) {
    Display* display = display_.get();
    // An empty title counts as none and falls through to WM_NAME.
    if (auto name = textProperty(display, window, atom(display, "_NET_WM_NAME")); name && !name->empty())
        return name;
    if (auto name = textProperty(display, window, XA_WM_NAME); name && !name->empty()) return name;
    return std::nullopt;
}

std::optional<std::string> X11Desktop::applicationName(Window window) {
    // The executable name wins. A window without a pid, or whose process can't be read, falls back
    // to the class hint's res_class.
    if (auto pid = processOf(window)) {
        if (auto name = processName(*pid)) return name;
    }
    XClassHint hint{};
    ErrorTrap trap(display_.get());
    if (XGetClassHint(display_.get(), window, &hint)) {
        // Both strings are held so XFree releases them whether or not the class is used.
        XPtr<char> name(hint.res_name);
        XPtr<char> className(hint.res_class);
        if (!trap.failed() && className && *className) return std::string(className.get());
    }
    return std::nullopt;
}

std::optional<std::string> X11Desktop::activeApplicationName() {
    Display* display = display_.get();
    const std::vector<unsigned long> active =
        cardinalProperty(display, root_, atom(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (active.empty() || active[0] == None) return std::nullopt;
    return applicationName(Window(active[0]));
}

std::optional<int> X11Desktop::processAt(ScreenPoint point) {
    // Walks top-most first and stops at the first viewable window whose frame holds the point, so
    // a covered window is never chosen. If that window has no pid, the result is none rather than
    // the window beneath it.
    for (Window window : clientWindows()) {
        XWindowAttributes attributes{};
        {
            ErrorTrap trap(display_.get());
            if (!XGetWindowAttributes(display_.get(), window, &attributes) || trap.failed()) continue;
        }
        if (attributes.map_state != IsViewable) continue;
        const std::optional<ScreenRect> frame = windowFrame(window);
        if (frame && contains(*frame, point)) return processOf(window);
    }
    return std::nullopt;
}

}  // namespace lumaquill::x11
