#include "app/LumaquillApp.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QSettings>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

extern "C" {
#include <libavutil/log.h>
}

#include "app/PortalChoicePreferences.h"
#include "app/StudioWindow.h"
#include "engine/capture/AccessibilityTracker.h"
#include "engine/capture/CaptureBackend.h"
#include "engine/capture/ScreenRecorder.h"
#include "studio/MainThread.h"
#include "studio/StudioViewModel.h"
#include "ui/ImportVideoPanel.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

bool x11Reachable() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    // xcb_connect never returns null: a failed connection is an error object that must be freed too.
    std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(xcb_connect(nullptr, nullptr));
    return connection && xcb_connection_has_error(connection.get()) == 0;
}

bool waylandReachable() {
    const QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) return false;
    const QString socket = QDir::isAbsolutePath(display)
                               ? display
                               : QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(display);
    if (!QFileInfo::exists(socket)) return false;
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
}

// The studio writes no log: Qt's messages and FFmpeg's are switched off.
void silenceLibraries() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    av_log_set_level(AV_LOG_QUIET);
    if (qEnvironmentVariableIsEmpty("EGL_LOG_LEVEL")) qputenv("EGL_LOG_LEVEL", "fatal");
    if (qEnvironmentVariableIsEmpty("MESA_DEBUG")) qputenv("MESA_DEBUG", "silent");
}

// Asks the window manager for the dark variant of the window's frame (title bar included), as
// GTK applications do; window managers that do not know the property ignore it.
void preferDarkWindowFrame(QWidget& window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return value;
    };
    const xcb_atom_t property = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    static constexpr char kDark[] = "dark";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        property, utf8, 8, sizeof kDark - 1, kDark);
    xcb_flush(connection);
}

}  // namespace

void applyStudioLook(QApplication& app) {
    // The studio is dark whatever the desktop's theme says; Fusion takes the palette as given.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(StudioTheme::darkPalette());
    app.setFont(StudioTheme::font(13));
    app.setWindowIcon(QIcon(QStringLiteral(":/lumaquill/lumaquill.svg")));
}

bool canOpenStudioWindow() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool wantsX11 = platform.startsWith(QLatin1String("xcb"));
    const bool wantsWayland = platform.startsWith(QLatin1String("wayland"));
    if (!platform.isEmpty() && !wantsX11 && !wantsWayland) return true;
    if (wantsX11) return x11Reachable();
    if (wantsWayland) return waylandReachable();
    return x11Reachable() || waylandReachable();
}

std::optional<std::filesystem::path> movieArgument(const std::vector<std::string>& arguments,
                                                   const std::filesystem::path& workingDirectory) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty() || argument.front() == '-') continue;
        if (!isImportableMovieName(QFile::decodeName(QByteArray::fromStdString(argument)))) continue;
        const std::filesystem::path path(argument);
        return path.is_absolute() || workingDirectory.empty() ? path : workingDirectory / path;
    }
    return std::nullopt;
}

int runStudioWindow(int& argc, char** argv, const std::optional<std::filesystem::path>& movie) {
    if (!canOpenStudioWindow()) {
        std::fputs(kNoDisplayMessage, stderr);
        return 1;
    }
    silenceLibraries();
    QApplication::setApplicationName(QStringLiteral("Lumaquill"));
    QApplication::setOrganizationName(QStringLiteral("Lumaquill"));
    QApplication::setDesktopFileName(QStringLiteral("lumaquill"));
    QApplication app(argc, argv);
    applyStudioLook(app);

    StudioViewModel studio(std::nullopt, true, std::nullopt);
    // Recording uses this session's window system (X11, or the screen-cast portal on Wayland), the
    // PulseAudio server and the accessibility bus; the tracker's handlers run on the main thread.
    studio.setRecorder(
        makeScreenRecorder([](std::function<void()> task) { runOnMainThread(std::move(task)); },
                           std::make_shared<PortalChoicePreferences>()));
    studio.setAxTrusted(AccessibilityTracker::isTrusted());
    // The demo project greets the first launch; later launches start with an empty project.
    {
        QSettings launches;
        const QString demoShownKey = QStringLiteral("studio/demoShown");
        if (launches.value(demoShownKey).toBool()) studio.newProject();
        launches.setValue(demoShownKey, true);
    }
    StudioWindow window(studio);
    preferDarkWindowFrame(window);
    window.show();
    // Work a studio that ended unexpectedly left unsaved comes first; autosave starts after it.
    studio.offerRecovery();
    studio.enableRecovery();
    if (movie) studio.importVideo(*movie);
    return app.exec();
}

}  // namespace lumaquill
