#pragma once

namespace lumaquill::atspi {

// Holds the desktop's accessibility switch on for as long as the object lives (a recording), so
// toolkits that expose their widgets only when it is on do so: when the switch was off, it is set
// on at construction and set off again at destruction; when it was on already, nothing changes.
//
// The process may end by SIGINT or SIGTERM meanwhile: while the switch is held, the handlers of
// TemporaryFileCleanup run dbus-send (found on PATH at construction) to set it off before the
// process ends. A process killed outright leaves it on.
//
// Never throws: a desktop without the accessibility bus leaves isOn() false. Construct and destroy
// on one thread; one object at a time holds the switch (a second one finds it on and leaves it).
class AccessibilitySwitch {
public:
    AccessibilitySwitch();
    ~AccessibilitySwitch();
    AccessibilitySwitch(const AccessibilitySwitch&) = delete;
    AccessibilitySwitch& operator=(const AccessibilitySwitch&) = delete;

    // Whether the switch was on after construction: element lookup can work.
    bool isOn() const { return on_; }
    // Whether this object set the switch on (and so will set it off).
    bool turnedOn() const { return turnedOn_; }

private:
    bool on_ = false;
    bool turnedOn_ = false;
};

}  // namespace lumaquill::atspi
