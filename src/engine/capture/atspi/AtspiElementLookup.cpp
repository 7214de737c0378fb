#include "engine/capture/atspi/AtspiElementLookup.h"

#include <atspi/atspi.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace lumaquill::atspi {

namespace {

constexpr int kCallTimeoutMs = 250;
constexpr int kStartupTimeoutMs = 1000;
constexpr auto kLookupBudget = std::chrono::milliseconds(1200);
constexpr int kMaxDepth = 40;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, ObjectUnref>;
using Component = std::unique_ptr<AtspiComponent, ObjectUnref>;
using StateSet = std::unique_ptr<AtspiStateSet, ObjectUnref>;
using TextInterface = std::unique_ptr<AtspiText, ObjectUnref>;
using ValueInterface = std::unique_ptr<AtspiValue, ObjectUnref>;

// Clears a GError that a call may set; the failure itself shows in the call's result.
class ErrorSlot {
public:
    ~ErrorSlot() { reset(); }
    GError** operator&() {
        reset();
        return &error_;
    }
    bool failed() const { return error_ != nullptr; }

private:
    void reset() {
        if (error_) g_error_free(error_);
        error_ = nullptr;
    }
    GError* error_ = nullptr;
};

// Takes ownership of a text libatspi allocated.
std::optional<std::string> takeText(gchar* text) {
    if (!text) return std::nullopt;
    std::string result(text);
    g_free(text);
    return result;
}

bool connectToBus() {
    static std::once_flag once;
    static bool connected = false;
    std::call_once(once, [] {
        connected = atspi_init() <= 1;  // 0: connected now, 1: already connected
        atspi_set_timeout(kCallTimeoutMs, kStartupTimeoutMs);
    });
    return connected;
}

class Deadline {
public:
    Deadline() : end_(std::chrono::steady_clock::now() + kLookupBudget) {}
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

std::optional<ScreenRect> extentsOf(AtspiAccessible* accessible,
                                    AtspiCoordType type = ATSPI_COORD_TYPE_SCREEN) {
    Component component(atspi_accessible_get_component_iface(accessible));
    if (!component) return std::nullopt;
    ErrorSlot error;
    AtspiRect* rect = atspi_component_get_extents(component.get(), type, &error);
    if (!rect) return std::nullopt;
    ScreenRect result{double(rect->x), double(rect->y), double(rect->width), double(rect->height)};
    g_free(rect);
    if (error.failed() || result.width < 0 || result.height < 0) return std::nullopt;
    return result;
}

bool contains(const ScreenRect& rect, ScreenPoint point) {
    return point.x >= rect.x && point.y >= rect.y && point.x < rect.x + rect.width &&
           point.y < rect.y + rect.height;
}

bool isShowing(AtspiAccessible* accessible) {
    StateSet states(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
}

Accessible childAt(AtspiAccessible* accessible, ScreenPoint point) {
    Component component(atspi_accessible_get_component_iface(accessible));
    if (!component) return nullptr;
    ErrorSlot error;
    Accessible child(atspi_component_get_accessible_at_point(
        component.get(), static_cast<gint>(std::lround(point.x)), static_cast<gint>(std::lround(point.y)),
        ATSPI_COORD_TYPE_SCREEN, &error));
    return error.failed() ? nullptr : std::move(child);
}

// The showing top-level of `application` whose extents hold the point (the last in child order,
// which toolkits keep in stacking order), descended to the deepest child at the point.
Accessible deepestAt(AtspiAccessible* application, ScreenPoint point, const Deadline& deadline) {
    ErrorSlot error;
    const int count = atspi_accessible_get_child_count(application, &error);
    Accessible found;
    for (int i = 0; i < count && !deadline.passed(); ++i) {
        Accessible window(atspi_accessible_get_child_at_index(application, i, &error));
        if (!window) continue;
        const std::optional<ScreenRect> frame = extentsOf(window.get());
        if (frame && contains(*frame, point) && isShowing(window.get())) found = std::move(window);
    }
    if (!found) return nullptr;
    for (int depth = 0; depth < kMaxDepth && !deadline.passed(); ++depth) {
        Accessible child = childAt(found.get(), point);
        if (!child || child.get() == found.get()) break;
        found = std::move(child);
    }
    return found;
}

std::optional<std::string> processName(int processID) {
    std::ifstream comm("/proc/" + std::to_string(processID) + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string> valueText(AtspiAccessible* accessible) {
    if (TextInterface text{atspi_accessible_get_text_iface(accessible)}) {
        ErrorSlot error;
        if (auto content = nonEmpty(takeText(atspi_text_get_text(text.get(), 0, -1, &error)))) return content;
    }
    if (ValueInterface value{atspi_accessible_get_value_iface(accessible)}) {
        ErrorSlot error;
        if (auto content = nonEmpty(takeText(atspi_value_get_text(value.get(), &error)))) return content;
        const double current = atspi_value_get_current_value(value.get(), &error);
        if (!error.failed() && std::isfinite(current)) {
            std::string number = std::to_string(current);
            number.erase(number.find_last_not_of('0') + 1);
            if (!number.empty() && number.back() == '.') number.pop_back();
            return number;
        }
    }
    return std::nullopt;
}

AccessibleElement describe(AtspiAccessible* element, AtspiAccessible* application,
                           std::optional<int> processID,
                           AtspiCoordType coordinates = ATSPI_COORD_TYPE_SCREEN) {
    AccessibleElement result;
    ErrorSlot error;
    if (auto roleName = takeText(atspi_accessible_get_role_name(element, &error)))
        result.role = axRoleName(*roleName);
    result.title = takeText(atspi_accessible_get_name(element, &error));
    result.description = takeText(atspi_accessible_get_description(element, &error));
    result.value = valueText(element);
    result.frame = extentsOf(element, coordinates);

    result.applicationName = nonEmpty(takeText(atspi_accessible_get_name(application, &error)));
    if (!result.applicationName) {
        const guint pid =
            processID ? guint(*processID) : atspi_accessible_get_process_id(application, &error);
        if (pid != 0) result.applicationName = processName(int(pid));
    }

    // The window is the ancestor right below the application (the element itself when it is one).
    Accessible current(static_cast<AtspiAccessible*>(g_object_ref(element)));
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        Accessible parent(atspi_accessible_get_parent(current.get(), &error));
        if (!parent || parent.get() == current.get()) break;
        if (parent.get() == application ||
            atspi_accessible_get_role(parent.get(), &error) == ATSPI_ROLE_APPLICATION) {
            result.hasWindow = true;
            result.windowTitle = nonEmpty(takeText(atspi_accessible_get_name(current.get(), &error)));
            break;
        }
        current = std::move(parent);
    }
    return result;
}

}  // namespace

std::optional<AccessibleElement> describeInWindow(AtspiAccessible* element, int* processID) {
    if (!element) return std::nullopt;
    ErrorSlot error;
    Accessible application(atspi_accessible_get_application(element, &error));
    if (!application) return std::nullopt;
    const guint pid = atspi_accessible_get_process_id(application.get(), &error);
    if (processID) *processID = int(pid);
    return describe(element, application.get(), pid ? std::optional<int>(int(pid)) : std::nullopt,
                    ATSPI_COORD_TYPE_WINDOW);
}

std::string axRoleName(std::string_view atspiRoleName) {
    static const std::unordered_map<std::string_view, const char*> table{
        {"push button", "AXButton"},
        {"button", "AXButton"},
        {"toggle button", "AXCheckBox"},
        {"check box", "AXCheckBox"},
        {"radio button", "AXRadioButton"},
        {"text", "AXTextField"},
        {"entry", "AXTextField"},
        {"password text", "AXTextField"},
        {"editbar", "AXTextField"},
        {"document text", "AXTextArea"},
        {"link", "AXLink"},
        {"menu item", "AXMenuItem"},
        {"check menu item", "AXMenuItem"},
        {"radio menu item", "AXMenuItem"},
        {"tearoff menu item", "AXMenuItem"},
        {"menu", "AXMenu"},
        {"popup menu", "AXMenu"},
        {"menu bar", "AXMenuBar"},
        {"combo box", "AXComboBox"},
        {"list", "AXList"},
        {"list box", "AXList"},
        {"list item", "AXCell"},
        {"table", "AXTable"},
        {"table cell", "AXCell"},
        {"table row", "AXRow"},
        {"tree", "AXOutline"},
        {"tree table", "AXOutline"},
        {"tree item", "AXRow"},
        {"column header", "AXCell"},
        {"row header", "AXCell"},
        {"slider", "AXSlider"},
        {"spin button", "AXIncrementor"},
        {"scroll bar", "AXScrollBar"},
        {"scroll pane", "AXScrollArea"},
        {"page tab", "AXRadioButton"},
        {"page tab list", "AXTabGroup"},
        {"progress bar", "AXProgressIndicator"},
        {"label", "AXStaticText"},
        {"static", "AXStaticText"},
        {"caption", "AXStaticText"},
        {"heading", "AXHeading"},
        {"image", "AXImage"},
        {"icon", "AXImage"},
        {"tool bar", "AXToolbar"},
        {"status bar", "AXGroup"},
        {"panel", "AXGroup"},
        {"filler", "AXGroup"},
        {"grouping", "AXGroup"},
        {"section", "AXGroup"},
        {"form", "AXGroup"},
        {"split pane", "AXSplitGroup"},
        {"tool tip", "AXHelpTag"},
        {"frame", "AXWindow"},
        {"window", "AXWindow"},
        {"dialog", "AXWindow"},
        {"alert", "AXWindow"},
        {"file chooser", "AXWindow"},
        {"document frame", "AXWebArea"},
        {"document web", "AXWebArea"},
        {"application", "AXApplication"},
    };
    const auto found = table.find(atspiRoleName);
    return found != table.end() ? found->second : "AXUnknown";
}

std::optional<AccessibleElement> ElementLookup::elementAt(ScreenPoint point, std::optional<int> processID) {
    if (!connectToBus()) return std::nullopt;
    const Deadline deadline;
    Accessible desktop(atspi_get_desktop(0));
    if (!desktop) return std::nullopt;
    ErrorSlot error;
    const int count = atspi_accessible_get_child_count(desktop.get(), &error);
    // The owning application first when it is known; the others only when it is not.
    for (int i = count - 1; i >= 0 && !deadline.passed(); --i) {
        Accessible application(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
        if (!application) continue;
        if (processID && int(atspi_accessible_get_process_id(application.get(), &error)) != *processID)
            continue;
        Accessible element = deepestAt(application.get(), point, deadline);
        if (!element) {
            if (processID) return std::nullopt;
            continue;
        }
        return describe(element.get(), application.get(), processID);
    }
    return std::nullopt;
}

}  // namespace lumaquill::atspi
