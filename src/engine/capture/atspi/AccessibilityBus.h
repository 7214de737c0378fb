#pragma once

namespace lumaquill::atspi {

// The desktop's accessibility switch, read and written on the session bus's accessibility service
// ("org.a11y.Bus", property "IsEnabled" of "org.a11y.Status"). Each call opens its own short-lived
// connection, waits at most half a second for an answer, and never starts a bus: without a
// session bus (no DBUS_SESSION_BUS_ADDRESS and no $XDG_RUNTIME_DIR/bus) the answer is false.
// Safe from any thread.
bool isAccessibilityEnabled();
// Sets the switch on; toolkits then expose their widgets. False when the bus refused or is absent.
bool enableAccessibility();
// Sets the switch to `enabled`. False when the bus refused or is absent.
bool setAccessibilityEnabled(bool enabled);

}  // namespace lumaquill::atspi
