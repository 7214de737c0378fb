/*
 * Drives the desktop screen-cast portal over a private session-bus connection to start a cast, and
 * hands back its PipeWire streams and descriptor. PortalScreenCast owns a shared Bus. offer reads
 * the portal's properties. start reads them too, runs CreateSession, SelectSources and Start
 * through Bus::request, which waits for each Request object's Response signal, and then calls
 * OpenPipeWireRemote directly. The PortalSession it returns shares the Bus, so the connection
 * outlives the PortalScreenCast and closes only when its last owner goes. Destroying the session
 * closes its portal session first.
 */
#include "engine/capture/wayland/PortalScreenCast.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "engine/capture/wayland/PortalError.h"

namespace lumaquill::wayland {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
// kCallTimeoutMs bounds each method call itself. kResponseTimeoutSeconds bounds the wait for the
// Response signals of CreateSession and SelectSources, while Start uses the request's own timeout.
constexpr int kCallTimeoutMs = 10'000;
constexpr double kResponseTimeoutSeconds = 20;

// Portal responses: 0 success, 1 cancelled by the user, 2 any other end.
constexpr std::uint32_t kResponseCancelled = 1;

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// Prefers DBUS_SESSION_BUS_ADDRESS when it is set and non-empty. Otherwise it uses
// $XDG_RUNTIME_DIR/bus, but only if that path exists and is a socket:
// XDG_RUNTIME_DIR=/run/user/1000 gives "unix:path=/run/user/1000/bus". An empty result means no
// bus was found.
std::string sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return "unix:path=" + socket;
    }
    return {};
}

// Combines the process id with a process-wide atomic counter, so pid 4242 yields
// "lumaquill4242_1", then "lumaquill4242_2", and concurrent callers never get the same token. The
// tokens end up in object paths, and they hold only letters, digits and underscores.
std::string nextToken() {
    static std::atomic<unsigned> counter{0};
    return "lumaquill" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// Puts the remote D-Bus error name, when the error carries one, in front of the message with that
// name stripped. It works on a copy because stripping modifies the error. A null error reads "no
// answer".
std::string errorText(const GError* error) {
    if (!error) return "no answer";
    gchar* remote = g_dbus_error_get_remote_error(error);
    std::string text = remote ? std::string(remote) + ": " : std::string();
    g_free(remote);
    GError* copy = g_error_copy(error);
    g_dbus_error_strip_remote_error(copy);
    text += copy->message;
    g_error_free(copy);
    return text;
}

}  // namespace

// Builds the path from the unique name with its leading colon dropped and dots turned into
// underscores, so ":1.42" with token "t_7" gives ".../request/1_42/t_7". Bus::request predicts
// this path so it can subscribe before making the call.
std::string portalRequestPath(const std::string& uniqueName, const std::string& token) {
    std::string sender = uniqueName;
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// A private connection to the session bus with its own main context, on which the portal's
// Response signals are delivered.
struct PortalSession::Bus {
    GDBusConnection* connection = nullptr;
    GMainContext* context = nullptr;

    // Closes the connection first, then dispatches whatever is still pending on the context, so
    // nothing queued on it remains when the context is released.
    ~Bus() {
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (context) {
            while (g_main_context_iteration(context, FALSE)) {
            }
            g_main_context_unref(context);
        }
    }

    std::string uniqueName() const {
        const gchar* name = g_dbus_connection_get_unique_name(connection);
        return name ? name : "";
    }

    // Makes a synchronous call to the portal service, bounded by kCallTimeoutMs. Errors saying the
    // service, object, interface or method does not exist become PortalError::unavailable. Every
    // other failure becomes PortalError::failed, prefixed with the method name. A floating
    // parameters value is consumed by the call, and fds, when given, receives the reply's fd list.
    Variant call(const char* path, const char* interface, const char* method, GVariant* parameters,
                 const GVariantType* replyType, GUnixFDList** fds = nullptr) {
        GError* raw = nullptr;
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
            connection, kPortalService, path, interface, method, parameters, replyType,
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, fds, nullptr, &raw);
        Error error(raw);
        if (!reply) {
            if (error && (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                          g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                          g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
                          g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)))
                throw PortalError::unavailable(errorText(error.get()));
            throw PortalError::failed(std::string(method) + ": " + errorText(error.get()));
        }
        return Variant(reply);
    }

    // Calls a portal method that answers through a Request object, and waits for the answer's
    // results. `build` receives the handle token to put in the options.
    template <typename Build>
    Variant request(const char* method, Build build, double timeoutSeconds) {
        const std::string token = nextToken();
        const std::string path = portalRequestPath(uniqueName(), token);
        struct Answer {
            bool arrived = false;
            std::uint32_t response = 2;
            Variant results;
        } answer;

        // A signal subscription takes the thread-default main context current when it is made, so
        // pushing context here routes the Response callback to the context that this method
        // iterates below.
        g_main_context_push_thread_default(context);
        // Subscribes on the predicted path before calling, so a Response emitted right after the
        // portal creates the Request cannot be missed.
        const guint subscription = g_dbus_connection_signal_subscribe(
            connection, kPortalService, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                auto* answer = static_cast<Answer*>(data);
                // A signal whose body is not (ua{sv}) is ignored, and the wait continues until the
                // deadline.
                if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
                GVariant* results = nullptr;
                // The @a{sv} format hands over a new reference to the results, and answer.results
                // takes ownership of it.
                g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
                answer->results.reset(results);
                answer->arrived = true;
            },
            &answer, nullptr);
        // Unsubscribes and pops the context on every exit, including each throw below. This keeps
        // the callback from touching answer after it is gone and keeps the thread's context stack
        // balanced.
        struct Unsubscribe {
            GDBusConnection* connection;
            GMainContext* context;
            guint id;
            ~Unsubscribe() {
                g_dbus_connection_signal_unsubscribe(connection, id);
                g_main_context_pop_thread_default(context);
            }
        } unsubscribe{connection, context, subscription};

        GVariant* parameters = build(token);
        Variant handle = call(kPortalPath, kScreenCast, method, parameters, G_VARIANT_TYPE("(o)"));
        const gchar* handlePath = nullptr;
        g_variant_get(handle.get(), "(&o)", &handlePath);
        // The subscription listens only on the predicted path, so an answer on any other path
        // would never arrive. Failing now avoids waiting out the full timeout.
        if (handlePath && path != handlePath)
            throw PortalError::failed(std::string(method) + ": the portal answered on an unexpected path");

        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        // Iterates the context without blocking and sleeps 2 ms whenever nothing was dispatched,
        // checking the deadline each round. With timeoutSeconds 20, the loop gives up about 20 s
        // after the call returned.
        while (!answer.arrived) {
            if (std::chrono::steady_clock::now() >= deadline)
                throw PortalError::failed(std::string(method) + ": no answer from the portal");
            if (!g_main_context_iteration(context, FALSE)) g_usleep(2000);
        }
        // A user dismissal maps to declined. Any other non-zero code becomes failed, with the code
        // in the message.
        if (answer.response == kResponseCancelled) throw PortalError::declined();
        if (answer.response != 0)
            throw PortalError::failed(std::string(method) + " ended with response " +
                                      std::to_string(answer.response));
        return std::move(answer.results);
    }
};

// Closes the PipeWire descriptor, then asks the portal to close the session over the shared bus
// with a 2 s timeout, ignoring any error. A session whose handle was never set, as when
// CreateSession failed, skips the call.
PortalSession::~PortalSession() {
    if (pipewireFd_ >= 0) ::close(pipewireFd_);
    if (bus_ && !handle_.empty()) {
        GError* raw = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus_->connection, kPortalService, handle_.c_str(),
                                                      "org.freedesktop.portal.Session", "Close", nullptr,
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &raw);
        if (reply) g_variant_unref(reply);
        if (raw) g_error_free(raw);  // the session may already be gone
    }
}

int PortalSession::duplicatePipeWireFd() const {
    // F_DUPFD_CLOEXEC returns a new descriptor with close-on-exec set. Each call therefore gives
    // the caller a descriptor to close, while the session keeps its own until it is destroyed.
    return pipewireFd_ >= 0 ? ::fcntl(pipewireFd_, F_DUPFD_CLOEXEC, 0) : -1;
}

PortalScreenCast::PortalScreenCast() {
    const std::string address = sessionBusAddress();
    if (address.empty())
        throw PortalError::unavailable("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
    auto bus = std::make_shared<PortalSession::Bus>();
    bus->context = g_main_context_new();
    GError* raw = nullptr;
    // MESSAGE_BUS_CONNECTION makes the connection register with the bus, which gives it the unique
    // name that request paths are built from. The connection belongs to this object alone rather
    // than being GLib's shared session connection.
    bus->connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    Error error(raw);
    if (!bus->connection) throw PortalError::unavailable(errorText(error.get()));
    // Keeps a closing or lost connection from ending the process.
    g_dbus_connection_set_exit_on_close(bus->connection, FALSE);
    bus_ = std::move(bus);
}

PortalScreenCast::~PortalScreenCast() = default;

PortalOffer PortalScreenCast::offer() {
    PortalOffer offer;
    // Reads one ScreenCast property through org.freedesktop.DBus.Properties.Get, and a value that
    // is not a uint32 reads as 0. A failing call throws through Bus::call, so a desktop without
    // the portal raises unavailable.
    auto property = [&](const char* name) -> std::uint32_t {
        Variant reply = bus_->call(kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", kScreenCast, name), G_VARIANT_TYPE("(v)"));
        GVariant* inner = nullptr;
        g_variant_get(reply.get(), "(v)", &inner);
        Variant value(inner);
        return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value.get())
                                                                        : 0;
    };
    offer.version = property("version");
    offer.sourceTypes = property("AvailableSourceTypes");
    offer.cursorModes = property("AvailableCursorModes");
    return offer;
}

std::unique_ptr<PortalSession> PortalScreenCast::start(const Request& request) {
    const PortalOffer available = offer();
    // Only types that are both requested and offered are asked for. A request of 1 against an
    // offer of 3 asks for 1. A request of 2 against an offer of 1 leaves 0 and fails before any
    // session exists.
    const std::uint32_t types = request.sourceTypes & available.sourceTypes;
    if (types == 0) throw PortalError::failed("the portal offers none of the requested source types");
    // Metadata is preferred over embedded. When neither is offered, cursorMode stays 0 and
    // SelectSources sends no cursor_mode, so hidden is never requested explicitly.
    std::uint32_t cursorMode = 0;
    if (available.cursorModes & kCursorMetadata)
        cursorMode = kCursorMetadata;
    else if (available.cursorModes & kCursorEmbedded)
        cursorMode = kCursorEmbedded;

    // Uses new because the constructor is private to the friend class. From here on, a throw
    // destroys session, and once handle_ is set its destructor closes the portal session.
    std::unique_ptr<PortalSession> session(new PortalSession);
    session->bus_ = bus_;
    session->cursorMode_ = cursorMode;

    // CreateSession: the session's handle.
    const std::string sessionToken = nextToken();
    Variant created = bus_->request(
        "CreateSession",
        [&](const std::string& token) {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
            g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                  g_variant_new_string(sessionToken.c_str()));
            return g_variant_new("(a{sv})", &options);
        },
        kResponseTimeoutSeconds);
    const gchar* handle = nullptr;
    // The &s format borrows the string from created, so it is copied into handle_ while created is
    // still alive.
    if (!g_variant_lookup(created.get(), "session_handle", "&s", &handle) || !handle)
        throw PortalError::failed("CreateSession gave no session handle");
    session->handle_ = handle;

    // SelectSources: what to cast, the cursor, and the token of an earlier choice.
    bus_->request(
        "SelectSources",
        [&](const std::string& token) {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
            g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(types));
            g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(request.multiple));
            if (cursorMode != 0)
                g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(cursorMode));
            // persist_mode and restore_token are sent only to portals of version 4 or later, and
            // an empty restore token is left out.
            if (available.version >= 4) {
                if (request.persist)
                    g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(2));
                if (request.restoreToken && !request.restoreToken->empty())
                    g_variant_builder_add(&options, "{sv}", "restore_token",
                                          g_variant_new_string(request.restoreToken->c_str()));
            }
            return g_variant_new("(oa{sv})", session->handle_.c_str(), &options);
        },
        kResponseTimeoutSeconds);

    // Start: the desktop may show its prompt here.
    Variant started = bus_->request(
        "Start",
        [&](const std::string& token) {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
            // The empty string is the parent window identifier, so no parent window is given.
            return g_variant_new("(osa{sv})", session->handle_.c_str(), "", &options);
        },
        request.startTimeoutSeconds);
    const gchar* restore = nullptr;
    // An empty restore token counts as none, and restoreToken_ stays unset.
    if (g_variant_lookup(started.get(), "restore_token", "&s", &restore) && restore && *restore)
        session->restoreToken_ = restore;
    // Each stream pairs a PipeWire node id with a properties dict. source_type, position and size
    // are each optional and keep their defaults when absent or of another type.
    GVariant* streams = g_variant_lookup_value(started.get(), "streams", G_VARIANT_TYPE("a(ua{sv})"));
    if (streams) {
        Variant owned(streams);
        GVariantIter iter;
        g_variant_iter_init(&iter, streams);
        std::uint32_t node = 0;
        GVariant* properties = nullptr;
        // The @a{sv} format yields a new reference for each stream, which props releases at the
        // end of the iteration.
        while (g_variant_iter_next(&iter, "(u@a{sv})", &node, &properties)) {
            Variant props(properties);
            PortalStream stream;
            stream.nodeID = node;
            std::uint32_t sourceType = 0;
            if (g_variant_lookup(props.get(), "source_type", "u", &sourceType))
                stream.sourceType = sourceType;
            gint32 x = 0;
            gint32 y = 0;
            if (g_variant_lookup(props.get(), "position", "(ii)", &x, &y))
                stream.position = ScreenPoint{double(x), double(y)};
            gint32 w = 0;
            gint32 h = 0;
            if (g_variant_lookup(props.get(), "size", "(ii)", &w, &h)) {
                stream.width = w;
                stream.height = h;
            }
            session->streams_.push_back(stream);
        }
    }
    // A missing or empty streams list fails the start, so callers can rely on streams().front().
    if (session->streams_.empty()) throw PortalError::failed("Start gave no stream");

    // OpenPipeWireRemote: the connection the frames come through.
    GUnixFDList* fds = nullptr;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    Variant remote = bus_->call(kPortalPath, kScreenCast, "OpenPipeWireRemote",
                                g_variant_new("(oa{sv})", session->handle_.c_str(), &options),
                                G_VARIANT_TYPE("(h)"), &fds);
    gint32 index = -1;
    g_variant_get(remote.get(), "(h)", &index);
    if (fds) {
        GError* raw = nullptr;
        // g_unix_fd_list_get returns a duplicate that the session owns, so unreffing the list
        // afterwards leaves the session's descriptor open. On error it returns -1, and the check
        // below throws.
        session->pipewireFd_ = g_unix_fd_list_get(fds, index, &raw);
        if (raw) g_error_free(raw);
        g_object_unref(fds);
    }
    if (session->pipewireFd_ < 0) throw PortalError::failed("OpenPipeWireRemote gave no descriptor");
    return session;
}

}  // namespace lumaquill::wayland
