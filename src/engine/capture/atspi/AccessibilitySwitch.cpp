/*
 * Keeps the accessibility switch on for the life of an object, and lets a signal handler set it
 * off again. The constructor reads the switch and sets it on when it is off. Only after that does
 * it look up dbus-send on PATH, store the path in fixed storage and register restoreOnSignal with
 * TemporaryFileCleanup. The destructor unregisters the handler before it sets the switch off.
 */
#include "engine/capture/atspi/AccessibilitySwitch.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/capture/atspi/AccessibilityBus.h"
#include "engine/common/TemporaryFileCleanup.h"

extern char** environ;

namespace lumaquill::atspi {

namespace {

// The command the signal handler runs, prepared beforehand in fixed storage: a handler may not
// allocate.
constexpr std::size_t kPathSize = 4096;
char dbusSendPath[kPathSize] = {};
char* restoreArguments[] = {
    const_cast<char*>("dbus-send"),
    const_cast<char*>("--session"),
    const_cast<char*>("--print-reply"),
    const_cast<char*>("--reply-timeout=1000"),
    const_cast<char*>("--dest=org.a11y.Bus"),
    const_cast<char*>("/org/a11y/bus"),
    const_cast<char*>("org.freedesktop.DBus.Properties.Set"),
    const_cast<char*>("string:org.a11y.Status"),
    const_cast<char*>("string:IsEnabled"),
    const_cast<char*>("variant:boolean:false"),
    nullptr,
};

// Async-signal-safe: fork, execve, waitpid and _exit only. The dbus-send child's output goes
// nowhere useful, so it is closed.
void restoreOnSignal() noexcept {
    // The child drops its output and execs dbus-send with the prepared arguments, exiting with 127
    // if exec fails. The parent waits for the child and retries a wait cut short by another
    // signal.
    const pid_t child = fork();
    if (child == 0) {
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        execve(dbusSendPath, restoreArguments, environ);
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool findDbusSend() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string folder(folders.substr(0, colon));
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // Empty entries are skipped: PATH=/opt/a::/usr/bin tries /opt/a/dbus-send, then
        // /usr/bin/dbus-send.
        if (folder.empty()) continue;
        const std::string candidate = folder + "/dbus-send";
        // The length must be below kPathSize so that the copy, terminator included, fits in
        // dbusSendPath.
        if (candidate.size() < kPathSize && ::access(candidate.c_str(), X_OK) == 0) {
            std::memcpy(dbusSendPath, candidate.c_str(), candidate.size() + 1);
            return true;
        }
    }
    return false;
}

}  // namespace

AccessibilitySwitch::AccessibilitySwitch() {
    // When the switch is already on, turnedOn_ stays false, so the destructor leaves the switch
    // alone.
    if (isAccessibilityEnabled()) {
        on_ = true;
        return;
    }
    if (!setAccessibilityEnabled(true)) return;
    turnedOn_ = true;
    if (findDbusSend()) TemporaryFileCleanup::setSignalAction(&restoreOnSignal);
    on_ = isAccessibilityEnabled();
}

AccessibilitySwitch::~AccessibilitySwitch() {
    if (!turnedOn_) return;
    TemporaryFileCleanup::setSignalAction(nullptr);
    setAccessibilityEnabled(false);
}

}  // namespace lumaquill::atspi
