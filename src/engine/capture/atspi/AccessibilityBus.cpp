/*
 * Reads and writes the desktop accessibility switch over D-Bus. The session bus address comes from
 * the environment or from the runtime folder's socket, each call opens a fresh connection, and the
 * IsEnabled property is read or set through the Properties interface of the accessibility bus
 * service. A missing address, a failed connection or a failed call each become false.
 */
#include "engine/capture/atspi/AccessibilityBus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace lumaquill::atspi {

namespace {

constexpr int kCallTimeoutMs = 500;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

// The session bus's address, without launching one.
std::string sessionBusAddress() {
    // An empty variable counts as unset. The runtime folder's socket is tried next: for
    // XDG_RUNTIME_DIR=/run/user/1000 the address is unix:path=/run/user/1000/bus, used only when
    // that path exists and is a socket.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return "unix:path=" + socket;
    }
    return {};
}

Connection openSessionBus() {
    const std::string address = sessionBusAddress();
    if (address.empty()) return nullptr;
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // The error is only freed. A failed connection leaves `connection` null, which callers take as
    // "no bus".
    std::unique_ptr<GError, ErrorFree> owned(error);
    return Connection(connection);
}

Variant callStatus(GDBusConnection* connection, const char* method, GVariant* parameters) {
    GError* error = nullptr;
    // NO_AUTO_START stops the call from launching the accessibility service. The call gives up
    // after kCallTimeoutMs, and it consumes the floating `parameters`.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", method, parameters,
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    std::unique_ptr<GError, ErrorFree> owned(error);
    return Variant(reply);
}

}  // namespace

bool isAccessibilityEnabled() {
    Connection connection = openSessionBus();
    if (!connection) return false;
    Variant reply =
        callStatus(connection.get(), "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"));
    if (!reply) return false;
    GVariant* boxed = nullptr;
    // The reply is a tuple holding one boxed variant. The "v" form returns a new reference, which
    // `value` owns; anything other than a boolean reads as off.
    g_variant_get(reply.get(), "(v)", &boxed);
    Variant value(boxed);
    return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
           g_variant_get_boolean(value.get());
}

bool enableAccessibility() { return setAccessibilityEnabled(true); }

bool setAccessibilityEnabled(bool enabled) {
    Connection connection = openSessionBus();
    if (!connection) return false;
    Variant reply = callStatus(connection.get(), "Set",
                               g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled",
                                             g_variant_new_boolean(enabled ? TRUE : FALSE)));
    return reply != nullptr;
}

}  // namespace lumaquill::atspi
