/*
 * Turns the process's argument list into one launch mode: help, the studio window, or one of five
 * jobs (render, export, record, list targets, version) with its options. One pass matches each
 * argument against kFlags, storing values and presence, keeping Qt's own options as positional
 * arguments, and refusing unknown options, missing or repeated values and a second job. A check
 * then refuses any option that does not belong to the chosen job, and any positional argument once
 * a job is chosen. Last, the chosen job's values are parsed, with relative paths resolved against
 * the working directory.
 */
#include "app/LaunchArguments.h"

#include <algorithm>
#include <array>
#include <map>

#include "app/NumberText.h"

namespace lumaquill {

namespace {

using Arguments = std::vector<std::string>;

// The jobs a command line can ask for; at most one at a time.
enum Job : unsigned {
    noJob = 0,
    // Each job is its own bit, so a flag's belongs can name several jobs at once and membership is
    // tested with &.
    renderJob = 1u << 0,
    exportJob = 1u << 1,
    recordJob = 1u << 2,
    listJob = 1u << 3,
    versionJob = 1u << 4,
};

struct Flag {
    std::string_view name;
    // When true, the next argument is consumed as the value; a flag without a value is only
    // recorded as present.
    bool takesValue;
    unsigned starts;   // the job this flag asks for, or noJob
    unsigned belongs;  // the jobs this flag is an option of (starts included)
};

// The order here is the order jobFlags names the job flags in and the order checkOptions finds the
// first offending flag in. For example --source-image belongs to render and export, so without a
// job it is refused as "an option of --render-ui or --export-video".
constexpr std::array kFlags{
    Flag{"--render-ui", true, renderJob, renderJob},
    Flag{"--export-video", true, exportJob, exportJob},
    Flag{"--record-video", true, recordJob, recordJob},
    Flag{"--list-targets", false, listJob, listJob},
    Flag{"--version", false, versionJob, versionJob},
    Flag{"--source-image", true, noJob, renderJob | exportJob},
    Flag{"--source-video", true, noJob, exportJob},
    Flag{"--events", true, noJob, exportJob},
    Flag{"--duration", true, noJob, exportJob | recordJob},
    Flag{"--split", false, noJob, exportJob},
    Flag{"--raw", false, noJob, exportJob},
    Flag{"--audio", true, noJob, exportJob},
    Flag{"--project", true, noJob, exportJob},
    Flag{"--format", true, noJob, exportJob},
    Flag{"--fps", true, noJob, exportJob},
    Flag{"--quality", true, noJob, exportJob},
    Flag{"--width", true, noJob, exportJob},
    Flag{"--target", true, noJob, recordJob},
    Flag{"--events-out", true, noJob, recordJob},
    Flag{"--overwrite", false, noJob, recordJob},
};

// Qt's own options, which the studio window hands to QApplication.
constexpr std::array<std::string_view, 12> kQtValueOptions{"-platform",        "-platformpluginpath",
                                                           "-platformtheme",   "-plugin",
                                                           "-qwindowgeometry", "-qwindowicon",
                                                           "-qwindowtitle",    "-style",
                                                           "-stylesheet",      "-session",
                                                           "-display",         "-geometry"};
// These take no value and pass through as positional arguments.
constexpr std::array<std::string_view, 5> kQtPlainOptions{"-reverse", "-widgetcount", "-nograb", "-dograb",
                                                          "-sync"};

// Exact match only, so "--duration=3" is not found and is later refused as an unknown option.
const Flag* findFlag(std::string_view name) {
    for (const Flag& flag : kFlags)
        if (flag.name == name) return &flag;
    return nullptr;
}

// Names of the job-starting flags whose bit is set in jobs, joined with " or ".
std::string jobFlags(unsigned jobs) {
    std::string text;
    for (const Flag& flag : kFlags) {
        if (flag.starts == noJob || (jobs & flag.starts) == 0) continue;
        text += (text.empty() ? "" : " or ") + std::string(flag.name);
    }
    return text;
}

bool isHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// An argument that cannot be a flag's value: the next flag.
bool looksLikeFlag(std::string_view argument) { return argument.starts_with("--") || isHelp(argument); }

// Every refusal ends by pointing at --help.
LaunchError refused(const std::string& what) { return LaunchError{what + " (see --help)"}; }

// A whole number in plain decimal digits (no sign, no spaces), small enough for an int.
std::optional<int> wholeNumber(const std::string& text) {
    // At most six digits, so the largest result is 999999 and the loop cannot overflow an int.
    // "060" gives 60; "+6", "6.0" or an empty text give none.
    if (text.empty() || text.size() > 6) return std::nullopt;
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The text is wrapped as is, with no escaping of quotes inside it.
std::string quotedText(const std::string& text) { return "\"" + text + "\""; }

// A relative path is joined to workingDirectory without normalizing: "out.mp4" in /home/x becomes
// /home/x/out.mp4.
std::filesystem::path fileURL(const std::string& text, const std::filesystem::path& workingDirectory) {
    std::filesystem::path path(text);
    if (path.is_absolute()) return path;
    return workingDirectory / path;
}

}  // namespace

LaunchMode parseLaunchArguments(const Arguments& arguments, const std::filesystem::path& workingDirectory) {
    // A help word anywhere after the program name wins before any other check, even when it stands
    // where a flag's value would go or other arguments are invalid.
    if (arguments.size() > 1 && std::any_of(arguments.begin() + 1, arguments.end(), isHelp))
        return HelpLaunch{};

    // Keys are the string_views of kFlags names, which live for the whole program, not the
    // arguments'.
    std::map<std::string_view, std::string> values;
    std::map<std::string_view, bool> present;
    std::vector<std::string> positional;
    unsigned job = noJob;
    std::string_view jobFlag;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const Flag* flag = findFlag(argument);
        if (!flag) {
            // A Qt value option and its value are both kept, in order, as positional arguments.
            if (std::find(kQtValueOptions.begin(), kQtValueOptions.end(), argument) !=
                kQtValueOptions.end()) {
                if (i + 1 >= arguments.size() || looksLikeFlag(arguments[i + 1]))
                    return refused(argument + " needs a value");
                positional.push_back(argument);
                positional.push_back(arguments[++i]);
                continue;
            }
            // Qt's plain options, empty arguments and anything not starting with '-' are
            // positional; any other dash argument, such as "-x", is unknown.
            if (std::find(kQtPlainOptions.begin(), kQtPlainOptions.end(), argument) !=
                    kQtPlainOptions.end() ||
                argument.empty() || argument.front() != '-') {
                positional.push_back(argument);
                continue;
            }
            return refused("unknown option " + argument);
        }
        if (flag->starts != noJob) {
            // Repeating the same job flag passes here; a repeated value-taking job flag is then
            // refused as given more than once, while --version twice is accepted.
            if (job != noJob && job != flag->starts)
                return refused(std::string(jobFlag) + " and " + argument + " cannot be used together");
            job = flag->starts;
            jobFlag = flag->name;
        }
        if (!flag->takesValue) {
            present[flag->name] = true;
            continue;
        }
        // Only a following "--" argument counts as a missing value (help words already returned),
        // so "--duration --split" is refused while "--duration -1" takes "-1" as its value.
        if (i + 1 >= arguments.size() || looksLikeFlag(arguments[i + 1]))
            return refused(argument + " needs a value");
        if (values.contains(flag->name)) return refused(argument + " is given more than once");
        values[flag->name] = arguments[++i];
    }

    // Every option must belong to the job asked for.
    const auto checkOptions = [&]() -> std::optional<LaunchError> {
        for (const Flag& flag : kFlags) {
            if (!values.contains(flag.name) && !present.contains(flag.name)) continue;
            if ((flag.belongs & job) != 0) continue;
            if (job == noJob)
                return refused(std::string(flag.name) + " is an option of " + jobFlags(flag.belongs));
            return refused(std::string(flag.name) + " is not an option of " + std::string(jobFlag));
        }
        // Positional arguments are allowed only when no job is asked for.
        if (job != noJob && !positional.empty()) return refused("unexpected argument " + positional.front());
        return std::nullopt;
    };
    if (auto error = checkOptions()) return *error;

    const auto value = [&](std::string_view name) -> std::optional<std::string> {
        const auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
    std::optional<double> duration;
    // Parsed before the switch for any job; checkOptions has already limited --duration to export
    // and record.
    if (auto text = value("--duration")) {
        duration = parseDecimalNumber(*text);
        if (!duration) return refused("--duration needs a decimal number of seconds, not \"" + *text + "\"");
    }

    switch (job) {
        case renderJob:
            // The job flag takes a value and was stored when the job was set, so its value is
            // present in each job case.
            return RenderUILaunch{fileURL(*value("--render-ui"), workingDirectory), value("--source-image")};
        case exportJob: {
            ExportLaunch launch;
            launch.outputURL = fileURL(*value("--export-video"), workingDirectory);
            if (auto video = value("--source-video")) {
                launch.sourceVideoURL = fileURL(*video, workingDirectory);
                launch.sourceVideoPath = *video;
            }
            launch.audio = value("--audio");
            if (auto project = value("--project")) {
                launch.projectURL = fileURL(*project, workingDirectory);
                launch.projectPath = *project;
            }
            launch.sourceImagePath = value("--source-image");
            launch.eventsPath = value("--events");
            launch.durationOverride = duration;
            launch.durationText = value("--duration");
            // --split gives 1 and --raw gives 2; with both, --split wins; with neither, 0.
            launch.splitCompare = present.contains("--split") ? 1 : present.contains("--raw") ? 2 : 0;
            if (auto text = value("--format")) {
                launch.format = parseExportFormat(*text);
                if (!launch.format)
                    return refused("--format takes mp4, hevc, webm, av1, gif or webp, not " +
                                   quotedText(*text));
            }
            if (auto text = value("--fps")) {
                // wholeNumber refuses signs and fractions first, then isExportFrameRate narrows to
                // the listed rates.
                launch.fps = wholeNumber(*text);
                if (!launch.fps || !isExportFrameRate(*launch.fps))
                    return refused("--fps takes 15, 24, 30, 50 or 60, not " + quotedText(*text));
            }
            if (auto text = value("--quality")) {
                launch.quality = parseExportQuality(*text);
                if (!launch.quality)
                    return refused("--quality takes high, medium or small, not " + quotedText(*text));
            }
            if (auto text = value("--width")) {
                launch.width = wholeNumber(*text);
                // For example "1281" is refused as odd even when it lies in range, and "abc" is
                // refused because wholeNumber gives none.
                if (!launch.width || *launch.width < kMinExportWidth || *launch.width > kMaxExportWidth ||
                    *launch.width % 2 != 0) {
                    return refused("--width takes an even number of pixels from " +
                                   std::to_string(kMinExportWidth) + " to " +
                                   std::to_string(kMaxExportWidth) + ", not " + quotedText(*text));
                }
            }
            return launch;
        }
        case recordJob: {
            RecordLaunch launch;
            launch.outputURL = fileURL(*value("--record-video"), workingDirectory);
            launch.duration = duration;
            launch.targetID = value("--target");
            if (auto events = value("--events-out")) launch.eventsOut = fileURL(*events, workingDirectory);
            launch.overwrite = present.contains("--overwrite");
            return launch;
        }
        case listJob:
            return ListTargetsLaunch{};
        case versionJob:
            return VersionLaunch{};
        // No job flag was given, so the studio window is launched.
        default:
            return WindowLaunch{};
    }
}

}  // namespace lumaquill
