/*
 * Starts and stops the headless Wayland desktop for the capture tests and gives them windows and
 * pointer input on it. SetUp checks the prerequisites, builds the portal, starts the desktop under
 * a per-process scratch folder and copies its environment into this process. TearDown stops the
 * desktop and removes that folder. Windows are placed through sway's IPC and confirmed by polling
 * sway's tree. The chooser and pointer helpers call the same desktop script and the
 * virtual-pointer client.
 */
#include "engine/capture/wayland/WaylandDesktop.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

namespace lumaquill::test {

namespace {

// Stays empty until every prerequisite is found, so TearDown only stops a desktop that SetUp got
// far enough to create.
std::filesystem::path scratchPath;

// `command -v` prints the program's path only when it resolves, so empty output means the program
// is missing.
bool onPath(const std::string& name) { return !run({"sh", "-c", "command -v " + name}).empty(); }

// The content rectangle of the window of `pid` in sway's tree, when it is there.
std::optional<std::array<int, 4>> windowContent(pid_t pid) {
    // Parsing without exceptions turns malformed or missing output into a discarded value, which
    // yields no rectangle instead of throwing.
    const nlohmann::json tree =
        nlohmann::json::parse(run({"swaymsg", "-r", "-t", "get_tree"}), nullptr, false);
    std::optional<std::array<int, 4>> found;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
        if (!node.is_object()) return;
        // When several nodes carry the pid, the last one visited wins, because each match
        // overwrites `found`.
        if (node.value("pid", 0) == pid) {
            const auto& rect = node["rect"];
            const auto& inner = node["window_rect"];
            // window_rect is relative to the container's rect, so the absolute content origin is
            // their sum. For example, rect (298, 178) with window_rect (2, 22, 600, 400) gives
            // {300, 200, 600, 400}.
            found = std::array<int, 4>{rect.value("x", 0) + inner.value("x", 0),
                                       rect.value("y", 0) + inner.value("y", 0), inner.value("width", 0),
                                       inner.value("height", 0)};
        }
        for (const char* key : {"nodes", "floating_nodes"})
            if (node.contains(key))
                for (const auto& child : node[key]) walk(child);
    };
    if (!tree.is_discarded()) walk(tree);
    return found;
}

}  // namespace

std::filesystem::path WaylandDesktop::folder() { return scratchPath; }

void WaylandDesktop::SetUp() {
    // A missing prerequisite sets `unavailable`, which makes tests skip; problems after this point
    // set `failure`, which fails them.
    if (::geteuid() != 0) {
        unavailable = "the headless desktop runs sway as another user, which needs root";
        return;
    }
    for (const char* program :
         {"sway", "swaymsg", "pipewire", "wireplumber", "dbus-daemon", "dbus-send", "setpriv", "meson",
          "ninja", "apt-get", "dpkg-source", "ffmpeg", "ffprobe", "flock"}) {
        if (!onPath(program)) {
            unavailable = std::string(program) + " is not installed (scripts/install-deps.sh installs it)";
            return;
        }
    }
    for (const char* program : {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/at-spi-bus-launcher"}) {
        if (::access(program, X_OK) != 0) {
            unavailable = std::string(program) + " is not installed (scripts/install-deps.sh installs it)";
            return;
        }
    }

    scratchPath =
        std::filesystem::temp_directory_path() / ("lumaquill-wayland-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratchPath);
    std::filesystem::create_directories(scratchPath);

    int status = 0;
    std::string portal = run({"bash", PORTAL_BUILD_SCRIPT, PORTAL_CACHE}, &status);
    while (!portal.empty() && (portal.back() == '\n' || portal.back() == ' ')) portal.pop_back();
    if (status != 0 || portal.empty()) {
        failure =
            "the screen-cast portal could not be built from Debian's source (see " PORTAL_CACHE "/build.log)";
        return;
    }
    const std::filesystem::path state = scratchPath / "desktop";
    run({"bash", WAYLAND_DESKTOP_SCRIPT, "start", state.string(), portal}, &status);
    if (status != 0) {
        failure = "the headless Wayland desktop did not come up (logs in " + state.string() + ")";
        return;
    }
    std::ifstream env(state / "env");
    // Each `KEY=VALUE` line is split at its first '=' and overwrites any existing variable; lines
    // without '=' are ignored.
    for (std::string line; std::getline(env, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            setenv(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str(), 1);
    }
    // Clearing these stops an inherited X display or a forced backend choice from overriding the
    // Wayland session.
    unsetenv("DISPLAY");
    unsetenv("LUMAQUILL_CAPTURE");
    setenv("QT_QPA_PLATFORM", "wayland", 1);
}

void WaylandDesktop::TearDown() {
    if (!scratchPath.empty()) {
        run({"bash", WAYLAND_DESKTOP_SCRIPT, "stop", (scratchPath / "desktop").string()});
        std::filesystem::remove_all(scratchPath);
    }
}

WaylandWindow::WaylandWindow(const std::string& title, int x, int y, int width, int height,
                             const std::string& background, bool animate) {
    std::vector<std::string> argv{WAYLAND_TEST_WINDOW, title, std::to_string(width), std::to_string(height),
                                  background};
    if (animate) argv.push_back("--animate");
    process_ = ChildProcess(argv, true);
    const std::optional<std::string> line = process_.readLine(20);
    // Without the "ready" line the window is never moved and `placed_` stays false.
    if (!line || *line != "ready") return;
    const std::string criteria = "[pid=" + std::to_string(process_.pid()) + "] ";
    run({"swaymsg",
         criteria + "floating enable, move position " + std::to_string(x) + " " + std::to_string(y)});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls sway every 50 ms for up to five seconds; if the content never reaches (x, y),
    // `placed_` stays false.
    while (std::chrono::steady_clock::now() < end) {
        const std::optional<std::array<int, 4>> content = windowContent(process_.pid());
        if (content && (*content)[0] == x && (*content)[1] == y) {
            placed_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drawn at its new place
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int setPortalChooser(const std::string& command) {
    int status = 0;
    std::vector<std::string> argv{"bash", WAYLAND_DESKTOP_SCRIPT, "chooser",
                                  (scratchPath / "desktop").string()};
    // An empty command adds no argument.
    if (!command.empty()) argv.push_back(command);
    run(argv, &status);
    return WEXITSTATUS(status);
}

namespace {
bool drivePointer(int x, int y, const char* action) {
    int status = 0;
    // The size 1280×720 matches the desktop's only output, so absolute coordinates land on the
    // same layout pixels.
    const std::string out =
        run({VIRTUAL_POINTER, "1280", "720", std::to_string(x), std::to_string(y), action}, &status);
    // Success needs both a zero exit and the client's "done" line.
    return status == 0 && out.find("done") != std::string::npos;
}
}  // namespace

bool pointerClick(int x, int y) { return drivePointer(x, y, "click"); }
bool pointerMove(int x, int y) { return drivePointer(x, y, "move"); }

}  // namespace lumaquill::test
