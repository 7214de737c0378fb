#include "engine/bridge/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace lumaquill {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// An owned file descriptor.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

Pipe makePipe() {
    int fds[2];
    // Close-on-exec, so runs started at the same time on other threads never inherit our ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw ChildProcessError(ChildProcessError::Stage::launch, lastError());
    return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

class SpawnFileActions {
public:
    SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

void checkSpawnSetup(int result) {
    if (result != 0)
        throw ChildProcessError(ChildProcessError::Stage::launch, {result, std::generic_category()});
}

// One output stream of the child, read without blocking until its end.
struct Stream {
    Descriptor fd;
    std::string* sink;
    const std::function<void(std::string_view)>* watcher = nullptr;

    bool open() const { return fd.valid(); }

    // Reads whatever is available now; closes the stream at its end.
    void drain() {
        char buffer[65536];
        while (fd.valid()) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0) {
                sink->append(buffer, static_cast<std::size_t>(n));
                if (watcher != nullptr && *watcher)
                    (*watcher)(std::string_view(buffer, static_cast<std::size_t>(n)));
            } else if (n == 0) {
                fd.reset();
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            } else {
                fd.reset();  // a broken pipe read ends the stream
            }
        }
    }
};

// A descriptor that becomes readable when the child exits, or -1 where the kernel has none.
int openExitDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

// Non-blocking reap; true when the child has exited and `status` holds its wait status.
bool reapIfExited(pid_t pid, int& status) {
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r == 0) return false;
        if (errno == EINTR) continue;
        throw ChildProcessError(ChildProcessError::Stage::wait, lastError());
    }
}

}  // namespace

ChildProcessResult runChildProcess(const std::filesystem::path& executable,
                                   const std::vector<std::string>& arguments,
                                   const std::function<void(std::string_view)>& onStandardError) {
    Pipe out = makePipe();
    Pipe err = makePipe();

    SpawnFileActions actions;
    checkSpawnSetup(::posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO));
    checkSpawnSetup(::posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO));
    checkSpawnSetup(::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1));

    // The calling worker thread may block signals; the engine starts with none blocked.
    SpawnAttributes attributes;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    checkSpawnSetup(::posix_spawnattr_setsigmask(attributes.get(), &noSignals));
    checkSpawnSetup(::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK));

    const std::string program = executable.string();
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    out.write.reset();
    err.write.reset();
    if (spawned != 0)
        throw ChildProcessError(ChildProcessError::Stage::launch, {spawned, std::generic_category()});

    ChildProcessResult result;
    Stream streams[2] = {{std::move(out.read), &result.standardOutput},
                         {std::move(err.read), &result.standardError, &onStandardError}};
    for (Stream& stream : streams)
        ::fcntl(stream.fd.get(), F_SETFL, ::fcntl(stream.fd.get(), F_GETFL) | O_NONBLOCK);

    // A pidfd makes the child's exit pollable next to the pipes; without one (old kernels), the
    // exit is checked between short poll timeouts.
    Descriptor exitFd(openExitDescriptor(pid));
    constexpr int fallbackPollMilliseconds = 20;

    int status = 0;
    bool exited = false;
    while (!exited && (streams[0].open() || streams[1].open())) {
        pollfd fds[3];
        nfds_t count = 0;
        Stream* polled[2] = {nullptr, nullptr};
        for (Stream& stream : streams) {
            if (!stream.open()) continue;
            polled[count] = &stream;
            fds[count++] = pollfd{stream.fd.get(), POLLIN, 0};
        }
        const nfds_t streamCount = count;
        if (exitFd.valid()) fds[count++] = pollfd{exitFd.get(), POLLIN, 0};

        const int ready = ::poll(fds, count, exitFd.valid() ? -1 : fallbackPollMilliseconds);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw ChildProcessError(ChildProcessError::Stage::wait, lastError());
        }
        for (nfds_t i = 0; i < streamCount; ++i) {
            if (fds[i].revents != 0) polled[i]->drain();
        }
        const bool exitSignalled =
            exitFd.valid() ? (count > streamCount && fds[streamCount].revents != 0) : true;
        if (exitSignalled && reapIfExited(pid, status)) exited = true;
    }

    if (exited) {
        // Everything the child wrote is in the pipes by now; take it and stop, so a process it left
        // running with our pipes cannot keep us waiting.
        for (Stream& stream : streams) stream.drain();
    } else {
        for (;;) {
            if (::waitpid(pid, &status, 0) == pid) break;
            if (errno != EINTR) throw ChildProcessError(ChildProcessError::Stage::wait, lastError());
        }
    }

    result.exitStatus = decodeStatus(status);
    return result;
}

}  // namespace lumaquill
