/*
 * Starts and stops the background services the capture tests run against, and wraps child
 * processes. ChildProcess launches a program with posix_spawnp in a new process group and can pipe
 * its standard output for readLine and readAll; stop ends the whole group and reaps the child.
 * startCaptureServices brings up Xvfb, a D-Bus session bus, the accessibility bus launcher and
 * PulseAudio, in that order. It exports each address into this process's environment before
 * starting the next. The four handles and the scratch folder are file-level state shared with
 * stopCaptureServices and the folder getters.
 */
#include "CaptureServices.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

// The process's environment, passed to each spawned child so that the variables set by
// startCaptureServices reach it.
extern char** environ;

namespace lumaquill::test {

namespace {

// One handle per service; assigning a new ChildProcess to one first stops whatever it held.
ChildProcess xvfb, sessionBus, accessibilityBus, pulseServer;
// Set only once every service has answered, so later calls to startCaptureServices return at once.
bool started = false;
std::filesystem::path scratch;

// Polls every 20 ms until the path exists or `seconds` have passed; it is used here for the
// PulseAudio socket file.
bool waitFor(const std::filesystem::path& path, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Searches each PATH entry plus the two folders appended here for an executable of that name;
// empty entries are skipped, and the last piece, with no ':' after it, ends the loop through npos.
bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    folders += ":/usr/libexec:/usr/lib/at-spi2-core";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = folders.find(':', start);
        const std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Returns the first of the two known paths that is executable, or else the bare name, which
// posix_spawnp then looks up on PATH.
std::string busLauncher() {
    for (const char* candidate :
         {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"})
        if (access(candidate, X_OK) == 0) return candidate;
    return "at-spi-bus-launcher";
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool captureOutput,
                           const std::filesystem::path& errorFile) {
    std::vector<char*> args;
    // args points into argv's strings, which stay alive through the spawn call.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (captureOutput) {
        // O_CLOEXEC keeps both pipe ends out of other programs this process spawns; the dup2 onto
        // fd 1 in the child yields a copy without that flag.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    }
    // The child's standard input is /dev/null, so it never reads this process's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // When errorFile is given, standard error goes to that file, truncated; otherwise it is
    // inherited.
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A process group of 0 with POSIX_SPAWN_SETPGROUP makes the child lead a new group whose id is
    // its pid, which lets stop signal -pid_. The empty mask keeps signals blocked here from
    // staying blocked in the child.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    const int error = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes its write end, so reads see end of file once the child and its descendants
    // have closed theirs.
    if (captureOutput) {
        close(pipeFds[1]);
        output_ = pipeFds[0];
    }
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
}

// Delegates to move assignment; the default members make the stop() there do nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Whatever this handle ran is stopped before it takes over other's process; other is left
        // with -1 handles, so its destructor does nothing.
        stop();
        pid_ = std::exchange(other.pid_, -1);
        output_ = std::exchange(other.output_, -1);
        buffered_ = std::move(other.buffered_);
        reaped_ = other.reaped_;
        status_ = other.status_;
    }
    return *this;
}

ChildProcess::~ChildProcess() { stop(); }

// A complete line is returned from the buffer first. Otherwise the pipe is polled for the time
// left and what arrives is appended. A last partial line with no newline stays in the buffer on
// end of file or time-out.
std::optional<std::string> ChildProcess::readLine(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (const auto newline = buffered_.find('\n'); newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (output_ < 0 || left.count() <= 0) return std::nullopt;
        pollfd fd{output_, POLLIN, 0};
        // A poll time-out or interruption loops back, and the next pass returns when no time is
        // left.
        if (poll(&fd, 1, int(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t count = read(output_, chunk, sizeof chunk);
        // read returns 0 at end of file, once every writer has closed the pipe.
        if (count <= 0) return std::nullopt;
        buffered_.append(chunk, std::size_t(count));
    }
}

// Blocks until end of file, so it returns only after every holder of the write end has closed it;
// text already buffered by readLine comes first.
std::string ChildProcess::readAll() {
    std::string text = std::move(buffered_);
    buffered_.clear();
    char chunk[4096];
    ssize_t count = 0;
    while (output_ >= 0 && (count = read(output_, chunk, sizeof chunk)) > 0)
        text.append(chunk, std::size_t(count));
    return text;
}

// Reaps once and keeps the status, so later calls return the same value; an empty handle returns
// 0.
int ChildProcess::wait() {
    if (pid_ > 0 && !reaped_) {
        waitpid(pid_, &status_, 0);
        reaped_ = true;
    }
    return status_;
}

// Signals only the child itself, not its group.
void ChildProcess::signal(int number) {
    if (pid_ > 0 && !reaped_) kill(pid_, number);
}

// Sends SIGTERM to the whole group and checks for the child's exit every 20 ms, up to 50 times,
// about a second. Then it sends SIGKILL to the group and waits.
void ChildProcess::stop() {
    if (pid_ > 0 && !reaped_) {
        kill(-pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                reaped_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!reaped_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
    }
    if (pid_ > 0) kill(-pid_, SIGKILL);  // helpers the child left in its group
    // Closing the read end here is why readLine and readAll return nothing after stop.
    if (output_ >= 0) close(output_);
    output_ = -1;
    pid_ = -1;
}

// Reads to end of file before waiting, so the child never stalls on a full pipe while this waits
// for it to exit.
std::string run(const std::vector<std::string>& argv, int* status) {
    ChildProcess child(argv, true);
    std::string output = child.readAll();
    const int result = child.wait();
    if (status) *status = result;
    return output;
}

// True only when all eight programs are found and the bus launcher is executable.
bool captureServicesAvailable() {
    for (const char* program :
         {"Xvfb", "dbus-daemon", "pulseaudio", "pactl", "paplay", "xdotool", "ffmpeg", "ffprobe"})
        if (!onPath(program)) return false;
    return access(busLauncher().c_str(), X_OK) == 0;
}

bool startCaptureServices() {
    if (started) return true;
    // The folder is named after this process's id, so concurrent test programs get separate
    // folders; a leftover with the same name is removed first.
    scratch = std::filesystem::temp_directory_path() / ("lumaquill-capture-" + std::to_string(getpid()));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch / "runtime");
    // Owner-only, since it becomes XDG_RUNTIME_DIR below, where the PulseAudio socket is awaited.
    std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);

    // Xvfb picks a free display number itself and tells it on the given descriptor (its stdout).
    // When servers of other tests start at the same moment, the number it tells can be one that
    // another server holds; a display that does not answer is given up and another one started.
    bool answering = false;
    // Up to three servers are tried; a failed one is stopped before the next, and a missing
    // display number also counts as a failed attempt.
    for (int attempt = 0; attempt < 3 && !answering; ++attempt) {
        xvfb = ChildProcess({"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                            true);
        const std::optional<std::string> number = xvfb.readLine(15);
        if (!number || number->empty()) {
            xvfb.stop();
            continue;
        }
        setenv("DISPLAY", (":" + *number).c_str(), 1);
        int status = 0;
        // DISPLAY is set first, so xdotool, spawned with this environment, asks the new server.
        run({"xdotool", "getdisplaygeometry"}, &status);
        answering = status == 0;
        if (!answering) xvfb.stop();
    }
    if (!answering) return false;
    setenv("QT_QPA_PLATFORM", "xcb", 1);    // the test window shows on that server
    setenv("LUMAQUILL_CAPTURE", "x11", 1);  // the recorder records that server, even on a Wayland desktop

    // --print-address=1 writes the bus address to standard output, read here as one line within
    // ten seconds.
    sessionBus = ChildProcess({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, true);
    const std::optional<std::string> address = sessionBus.readLine(10);
    if (!address || address->empty()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);

    // Started after DBUS_SESSION_BUS_ADDRESS is set, so the launcher sees this session bus.
    accessibilityBus = ChildProcess({busLauncher(), "--launch-immediately"});

    setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
    // With PULSE_SERVER removed, clients are left to find the server through XDG_RUNTIME_DIR.
    unsetenv("PULSE_SERVER");
    // -n leaves out the default script, so the server loads only the modules named here.
    pulseServer =
        ChildProcess({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                      "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=sys",
                      "--load=module-null-sink sink_name=mic"});
    if (!waitFor(scratch / "runtime" / "pulse" / "native", 15)) return false;
    int status = 0;
    // The monitor of the "mic" sink becomes the default source; the status is not checked.
    run({"pactl", "set-default-source", "mic.monitor"}, &status);
    // The accessibility bus answers once its launcher has registered.
    for (int i = 0; i < 100; ++i) {
        run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"},
            &status);
        if (status == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // started reflects the last accessibility bus query, made up to 100 times with 50 ms pauses
    // between them.
    started = status == 0;
    return started;
}

// Stops the services in the reverse of their starting order and removes the scratch folder. With
// nothing started, each stop does nothing and an empty scratch is skipped.
void stopCaptureServices() {
    pulseServer.stop();
    accessibilityBus.stop();
    sessionBus.stop();
    xvfb.stop();
    if (!scratch.empty()) std::filesystem::remove_all(scratch);
    started = false;
}

// Both return scratch-based paths, and scratch is empty until startCaptureServices sets it.
std::filesystem::path pulseRuntimeFolder() { return scratch / "runtime"; }
std::filesystem::path scratchFolder() { return scratch; }

}  // namespace lumaquill::test
