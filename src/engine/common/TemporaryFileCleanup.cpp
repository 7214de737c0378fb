#include "engine/common/TemporaryFileCleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <system_error>

namespace lumaquill {

namespace fs = std::filesystem;

namespace {

// A fixed table, so the signal handler reads it without allocating or locking. A slot is free
// (0), being written (1) or listed (2); the handler only reads listed slots.
constexpr int kSlots = 32;
struct Slot {
    std::atomic<int> state{0};
    char path[PATH_MAX] = {};
};
Slot slots[kSlots];
std::atomic<void (*)() noexcept> signalAction{nullptr};

void onTerminatingSignal(int signal) {
    const int savedErrno = errno;
    TemporaryFileCleanup::removeListedFiles();
    if (void (*action)() noexcept = signalAction.load()) action();
    errno = savedErrno;
    // The handler was installed with SA_RESETHAND: the default action ends the process as soon as
    // this handler returns and the signal is unblocked.
    raise(signal);
}

bool isNameCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

enum class Writer { alive, gone, unknown };

// Whether the process that made a temporary file still holds it: AtomicFile keeps an exclusive
// lock on its file for as long as the file is its own, and the lock ends with the process.
Writer writerOf(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Writer::unknown;
    Writer writer = Writer::gone;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) writer = errno == EWOULDBLOCK ? Writer::alive : Writer::unknown;
    ::close(fd);  // releases the lock taken here
    return writer;
}

}  // namespace

void TemporaryFileCleanup::add(const fs::path& file) noexcept {
    const std::string& text = file.native();
    if (text.empty() || text.size() >= PATH_MAX) return;
    for (Slot& slot : slots) {
        int expected = 0;
        if (!slot.state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(slot.path, text.c_str(), text.size() + 1);
        slot.state.store(2);
        return;
    }
}

void TemporaryFileCleanup::remove(const fs::path& file) noexcept {
    for (Slot& slot : slots) {
        if (slot.state.load() == 2 && file.native() == slot.path) {
            int expected = 2;
            slot.state.compare_exchange_strong(expected, 0);
            return;
        }
    }
}

void TemporaryFileCleanup::removeListedFiles() noexcept {
    for (Slot& slot : slots) {
        if (slot.state.load() == 2) ::unlink(slot.path);
    }
}

void TemporaryFileCleanup::installSignalHandlers() noexcept {
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

void TemporaryFileCleanup::setSignalAction(void (*action)() noexcept) noexcept { signalAction.store(action); }

bool TemporaryFileCleanup::isTemporaryFileName(const std::string& name) {
    // "." + at least one character + "." + 10 characters + ".part"
    constexpr std::size_t kRandom = 10;
    constexpr std::string_view kSuffix = ".part";
    if (name.size() < 1 + 1 + 1 + kRandom + kSuffix.size() || name[0] != '.') return false;
    if (name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return false;
    const std::size_t randomStart = name.size() - kSuffix.size() - kRandom;
    if (name[randomStart - 1] != '.') return false;
    for (std::size_t i = randomStart; i < randomStart + kRandom; ++i) {
        if (!isNameCharacter(name[i])) return false;
    }
    return true;
}

int TemporaryFileCleanup::removeStaleFiles(const fs::path& folder, std::chrono::seconds age) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return 0;
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!isTemporaryFileName(name)) continue;
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid()) {
            continue;
        }
        const auto modified = fs::last_write_time(entry.path(), error);
        if (error) continue;
        const Writer writer = writerOf(entry.path());
        if (writer == Writer::alive) continue;
        if (writer == Writer::gone && now - modified < kUnlockedGrace) continue;
        if (writer == Writer::unknown && now - modified < age) continue;
        if (fs::remove(entry.path(), error) && !error) ++removed;
    }
    return removed;
}

}  // namespace lumaquill
