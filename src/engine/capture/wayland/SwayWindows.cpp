/*
 * Reads window and output geometry from a sway-style IPC socket. Each query opens a new connection
 * in ask, sends a 14-byte header with an empty payload, and reads back a header and a JSON
 * payload, all under one 500 ms deadline. parseSwayTree walks the tree recursively into
 * CompositorWindow values, and parseSwayOutputs keeps the rectangles of active outputs. A failure
 * at any step yields an empty list rather than an error. matchWindow then picks one window for a
 * process from such a list.
 */
#include "engine/capture/wayland/SwayWindows.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

namespace lumaquill::wayland {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t kGetOutputs = 3;
constexpr std::uint32_t kGetTree = 4;
constexpr int kTimeoutMs = 500;
// Caps the announced payload length at 64 MiB (67,108,864 bytes), so a bad header cannot cause a
// huge allocation.
constexpr std::uint32_t kMaxAnswer = 64u << 20;

// Closes its descriptor when it leaves scope, so each early return in ask releases the socket. A
// negative descriptor is left alone.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads or writes exactly `size` bytes before the deadline.
bool transfer(int fd, char* data, std::size_t size, bool writing,
              std::chrono::steady_clock::time_point deadline) {
    // Each round recomputes the time left and polls for at most that long, so every partial send
    // or receive shares one deadline. A timeout, a poll error, a closed peer (0 bytes) or a send
    // or recv error returns false. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    std::size_t done = 0;
    while (done < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, short(writing ? POLLOUT : POLLIN), 0};
        if (::poll(&p, 1, int(left.count())) <= 0) return false;
        const ssize_t n = writing ? ::send(fd, data + done, size - done, MSG_NOSIGNAL)
                                  : ::recv(fd, data + done, size - done, 0);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

std::optional<std::string> ask(const std::string& path, std::uint32_t type) {
    // The path must leave room for the terminating NUL, which the zero-initialised address
    // supplies after the copy.
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
    Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);

    // The header is the 6-byte magic, then the payload length, then the message type, each a
    // 4-byte integer in native byte order. The same buffer is reused for the reply header.
    char header[14];
    std::memcpy(header, kMagic, 6);
    const std::uint32_t length = 0;
    std::memcpy(header + 6, &length, 4);
    std::memcpy(header + 10, &type, 4);
    if (!transfer(socket.get(), header, sizeof(header), true, deadline)) return std::nullopt;
    if (!transfer(socket.get(), header, sizeof(header), false, deadline)) return std::nullopt;
    if (std::memcmp(header, kMagic, 6) != 0) return std::nullopt;
    std::uint32_t answerLength = 0;
    std::uint32_t answerType = 0;
    std::memcpy(&answerLength, header + 6, 4);
    std::memcpy(&answerType, header + 10, 4);
    // A reply of a different type, or longer than kMaxAnswer, is rejected. Otherwise the payload
    // is read in full into a string of the announced length.
    if (answerType != type || answerLength > kMaxAnswer) return std::nullopt;
    std::string answer(answerLength, '\0');
    if (!transfer(socket.get(), answer.data(), answer.size(), false, deadline)) return std::nullopt;
    return answer;
}

// A missing or non-object key gives nullopt. Inside the object, a missing or non-numeric x, y,
// width or height reads as 0.
std::optional<ScreenRect> rectOf(const nlohmann::json& node, const char* key) {
    const auto found = node.find(key);
    if (found == node.end() || !found->is_object()) return std::nullopt;
    const auto number = [&](const char* name) {
        const auto value = found->find(name);
        return value != found->end() && value->is_number() ? value->get<double>() : 0.0;
    };
    return ScreenRect{number("x"), number("y"), number("width"), number("height")};
}

// Depth is capped at 64 levels, so deeply nested input ends the walk instead of exhausting the
// stack. A node with a positive integer pid and a rect becomes a window. Children under nodes and
// then floating_nodes are walked either way.
void collect(const nlohmann::json& node, std::vector<CompositorWindow>& out, int depth) {
    if (!node.is_object() || depth > 64) return;
    const auto pid = node.find("pid");
    if (pid != node.end() && pid->is_number_integer() && pid->get<int>() > 0) {
        CompositorWindow window;
        window.processID = pid->get<int>();
        if (auto name = node.find("name"); name != node.end() && name->is_string()) window.title = *name;
        if (auto app = node.find("app_id"); app != node.end() && app->is_string()) window.appID = *app;
        if (auto focused = node.find("focused"); focused != node.end() && focused->is_boolean())
            window.focused = *focused;
        const std::optional<ScreenRect> outer = rectOf(node, "rect");
        const std::optional<ScreenRect> inner = rectOf(node, "window_rect");
        // window_rect is relative to rect: rect {100, 50, 800, 600} with window_rect {2, 20, 796,
        // 578} gives content {102, 70, 796, 578}. A missing or zero-sized window_rect leaves the
        // outer rect as the content.
        if (outer) {
            window.content = *outer;
            if (inner && inner->width > 0 && inner->height > 0)
                window.content =
                    ScreenRect{outer->x + inner->x, outer->y + inner->y, inner->width, inner->height};
            out.push_back(std::move(window));
        }
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const auto list = node.find(children);
        if (list == node.end() || !list->is_array()) continue;
        for (const auto& child : *list) collect(child, out, depth + 1);
    }
}

}  // namespace

// Narrows the list to windows of processID, then prefers an exact title match, then a focused
// window, then the only window. Two unfocused windows with no matching title give nullopt rather
// than a guess.
std::optional<CompositorWindow> matchWindow(const std::vector<CompositorWindow>& windows, int processID,
                                            const std::optional<std::string>& title) {
    std::vector<const CompositorWindow*> owned;
    for (const CompositorWindow& window : windows)
        if (window.processID == processID) owned.push_back(&window);
    if (owned.empty()) return std::nullopt;
    if (title && !title->empty()) {
        for (const CompositorWindow* window : owned)
            if (window->title == *title) return *window;
    }
    for (const CompositorWindow* window : owned)
        if (window->focused) return *window;
    if (owned.size() == 1) return *owned.front();
    return std::nullopt;
}

std::vector<CompositorWindow> parseSwayTree(const std::string& json) {
    std::vector<CompositorWindow> windows;
    // Parsing without exceptions marks malformed text as discarded, which yields an empty list.
    const nlohmann::json tree = nlohmann::json::parse(json, nullptr, false);
    if (tree.is_discarded()) return windows;
    collect(tree, windows, 0);
    return windows;
}

std::vector<ScreenRect> parseSwayOutputs(const std::string& json) {
    std::vector<ScreenRect> outputs;
    const nlohmann::json list = nlohmann::json::parse(json, nullptr, false);
    if (!list.is_array()) return outputs;
    for (const auto& output : list) {
        if (!output.is_object()) continue;
        // Skips only outputs explicitly marked inactive. An output with no active field is kept if
        // it has a rect.
        if (auto active = output.find("active"); active != output.end() && active->is_boolean() && !*active)
            continue;
        if (auto rect = rectOf(output, "rect")) outputs.push_back(*rect);
    }
    return outputs;
}

SwayWindows::SwayWindows() {
    // An unset or empty SWAYSOCK leaves socket_ empty, so ask fails at once.
    if (const char* path = std::getenv("SWAYSOCK"); path && *path) socket_ = path;
}

SwayWindows::SwayWindows(std::string socketPath) : socket_(std::move(socketPath)) {}

bool SwayWindows::available() {
    const char* path = std::getenv("SWAYSOCK");
    // Checks only that the path exists, not that a compositor answers on it.
    return path && *path && ::access(path, F_OK) == 0;
}

std::vector<CompositorWindow> SwayWindows::windows() {
    const std::optional<std::string> answer = ask(socket_, kGetTree);
    return answer ? parseSwayTree(*answer) : std::vector<CompositorWindow>{};
}

std::vector<ScreenRect> SwayWindows::outputs() {
    const std::optional<std::string> answer = ask(socket_, kGetOutputs);
    return answer ? parseSwayOutputs(*answer) : std::vector<ScreenRect>{};
}

}  // namespace lumaquill::wayland
