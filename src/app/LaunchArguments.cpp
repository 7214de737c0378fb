#include "app/LaunchArguments.h"

#include <algorithm>

#include "app/NumberText.h"

namespace lumaquill {

namespace {

using Arguments = std::vector<std::string>;

// The program path is not searched.
Arguments::const_iterator findFlag(const Arguments& arguments, std::string_view flag) {
    if (arguments.empty()) return arguments.end();
    return std::find(arguments.begin() + 1, arguments.end(), flag);
}

bool hasFlag(const Arguments& arguments, std::string_view flag) {
    return findFlag(arguments, flag) != arguments.end();
}

// The argument after the first occurrence of flag, if the flag occurs and is not the last one.
std::optional<std::string> valueOf(const Arguments& arguments, std::string_view flag) {
    auto it = findFlag(arguments, flag);
    if (it == arguments.end() || it + 1 == arguments.end()) return std::nullopt;
    return *(it + 1);
}

std::filesystem::path fileURL(const std::string& text, const std::filesystem::path& workingDirectory) {
    std::filesystem::path path(text);
    if (path.is_absolute()) return path;
    return workingDirectory / path;
}

}  // namespace

LaunchMode parseLaunchArguments(const Arguments& arguments, const std::filesystem::path& workingDirectory) {
    if (auto directory = valueOf(arguments, "--render-ui")) {
        return RenderUILaunch{fileURL(*directory, workingDirectory), valueOf(arguments, "--source-image")};
    }

    if (auto output = valueOf(arguments, "--export-video")) {
        ExportLaunch launch;
        launch.outputURL = fileURL(*output, workingDirectory);
        if (auto video = valueOf(arguments, "--source-video")) {
            launch.sourceVideoURL = fileURL(*video, workingDirectory);
            launch.sourceVideoPath = *video;
        }
        launch.audio = valueOf(arguments, "--audio");
        if (auto project = valueOf(arguments, "--project")) {
            launch.projectURL = fileURL(*project, workingDirectory);
            launch.projectPath = *project;
        }
        launch.sourceImagePath = valueOf(arguments, "--source-image");
        launch.eventsPath = valueOf(arguments, "--events");
        if (auto duration = valueOf(arguments, "--duration"))
            launch.durationOverride = parseCLocaleDouble(*duration);
        launch.splitCompare = hasFlag(arguments, "--split") ? 1 : hasFlag(arguments, "--raw") ? 2 : 0;
        return launch;
    }

    if (auto output = valueOf(arguments, "--record-video")) {
        RecordLaunch launch;
        launch.outputURL = fileURL(*output, workingDirectory);
        if (auto duration = valueOf(arguments, "--duration")) launch.duration = parseCLocaleDouble(*duration);
        launch.targetID = valueOf(arguments, "--target");
        if (auto events = valueOf(arguments, "--events-out"))
            launch.eventsOut = fileURL(*events, workingDirectory);
        return launch;
    }
    if (hasFlag(arguments, "--list-targets")) return ListTargetsLaunch{};

    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--help" || arguments[i] == "-h") return HelpLaunch{};
        if (arguments[i] == "--version") return VersionLaunch{};
    }
    return WindowLaunch{};
}

}  // namespace lumaquill
