/*
 * Entry point: parses the command line into one launch mode, runs it and returns its exit status.
 * Help and version print to stdout and return 0; a parse error prints one ERROR line on stderr and
 * returns 2. The render-ui and export jobs run headless after prepareHeadlessProcess, with a
 * QApplication or a QGuiApplication alive for the whole job. Listing targets and recording only
 * prepare the media library, and any other mode opens the studio window.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/HeadlessExport.h"
#include "app/LaunchArguments.h"
#include "app/LumaquillApp.h"
#include "app/RecordJob.h"
#include "app/StudioScreens.h"
#include "engine/common/TemporaryFileCleanup.h"
#include "engine/media/FFmpegHandles.h"

namespace {

// Printed verbatim to stdout for --help.
const char* const kUsage =
    "Usage: lumaquill [options]\n"
    "\n"
    "Lumaquill turns screen recordings into polished product-demo videos.\n"
    "\n"
    "Options:\n"
    "  --export-video FILE   Export the demo project (or the given events) as an MP4 and print one\n"
    "                        JSON result line. Further options:\n"
    "      --source-video FILE   frames come from this video\n"
    "      --source-image FILE   frames come from this picture\n"
    "      --events FILE         JSON array of interaction events\n"
    "      --duration SECONDS    timeline length (more than 0.05)\n"
    "      --split               A/B split of the source and the processed frame\n"
    "      --raw                 the unprocessed source frame\n"
    "      --audio source|FILE   add the source video's own sound, or the sound of FILE\n"
    "      --project DIR         export a saved project (.pelliwick folder): its source, events,\n"
    "                            cuts, look, aspect and sound\n"
    "      --format mp4|hevc|webm|av1|gif|webp   the file's kind (default mp4: H.264)\n"
    "      --fps 15|24|30|50|60  frame rate (default 60; gif and webp 15, at most 50)\n"
    "      --quality high|medium|small  picture against file size (default high)\n"
    "      --width PIXELS        even width, 64 to 7680; the height keeps the aspect\n"
    "                            (default the standard size; gif and webp 960)\n"
    "  --render-ui DIR       Render fixed screenshots of the studio into DIR\n"
    "                        (optionally with --source-image FILE).\n"
    "  --list-targets        Print the capturable displays and windows as a JSON array.\n"
    "  --record-video FILE   Record the screen into a QuickTime movie and print one JSON result\n"
    "                        line. Further options:\n"
    "      --duration SECONDS    how long to record (SIGINT/SIGTERM stop earlier)\n"
    "      --target ID           a display or window id from --list-targets\n"
    "      --events-out FILE     write the recorded interaction events (JSON array)\n"
    "      --overwrite           replace FILE when it exists (once the recording has a frame)\n"
    "  --help                Show this help and exit.\n"
    "  --version             Show the version and exit.\n";

// Headless jobs need no display server: without one, Qt draws on its offscreen platform. Their
// standard streams carry only the job's own result or error, so library chatter (Qt warnings,
// FFmpeg and x264 logs, Mesa's EGL messages) is switched off.
void prepareHeadlessProcess() {
    // Either an X11 or a Wayland display counts; a platform already named in QT_QPA_PLATFORM is
    // left alone even without one.
    const bool hasDisplay =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!hasDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drops every Qt message, warnings and debug output alike, so none reaches stderr.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    lumaquill::prepareLibrary();
    // Values the user already set are kept; only unset ones are silenced.
    if (qEnvironmentVariableIsEmpty("EGL_LOG_LEVEL")) qputenv("EGL_LOG_LEVEL", "fatal");
    if (qEnvironmentVariableIsEmpty("MESA_DEBUG")) qputenv("MESA_DEBUG", "silent");
    // Ctrl-C or a kill during an export removes the hidden file it was writing.
    lumaquill::TemporaryFileCleanup::installSignalHandlers();
}

}  // namespace

int main(int argc, char** argv) {
    // Copies all of argv, with the program name at index 0.
    const std::vector<std::string> arguments(argv, argv + argc);
    std::error_code cwdError;
    // The error_code overload does not throw; if the working directory cannot be read, an empty
    // path is passed on instead.
    std::filesystem::path workingDirectory = std::filesystem::current_path(cwdError);
    if (cwdError) workingDirectory.clear();

    const lumaquill::LaunchMode mode = lumaquill::parseLaunchArguments(arguments, workingDirectory);
    // Each LaunchMode alternative is handled in one if constexpr branch; the final else takes
    // whatever remains and opens the studio.
    return std::visit(
        [&](const auto& launch) -> int {
            using Mode = std::decay_t<decltype(launch)>;
            if constexpr (std::is_same_v<Mode, lumaquill::LaunchError>) {
                std::fprintf(stderr, "ERROR: %s\n", launch.message.c_str());
                // Status 2 sets a bad command line apart from the statuses the jobs return.
                return 2;
            } else if constexpr (std::is_same_v<Mode, lumaquill::HelpLaunch>) {
                std::fputs(kUsage, stdout);
                return 0;
            } else if constexpr (std::is_same_v<Mode, lumaquill::VersionLaunch>) {
                std::printf("lumaquill %s\n", LUMAQUILL_VERSION);
                return 0;
            } else if constexpr (std::is_same_v<Mode, lumaquill::RenderUILaunch>) {
                // The screenshots never need a display: the offscreen platform unless one is named.
                if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
                prepareHeadlessProcess();
                // A widgets application, as renderAllStudioScreens requires; it is destroyed only
                // after the job returns.
                QApplication application(argc, argv);
                lumaquill::applyStudioLook(application);
                return lumaquill::renderAllStudioScreens(launch.outputDirectory, launch.customImagePath,
                                                         stdout, stderr);
            } else if constexpr (std::is_same_v<Mode, lumaquill::ListTargetsLaunch>) {
                // No Qt application and no message silencing here: only the media library is
                // prepared.
                lumaquill::prepareLibrary();
                return lumaquill::runListTargets(stdout, stderr);
            } else if constexpr (std::is_same_v<Mode, lumaquill::RecordLaunch>) {
                lumaquill::prepareLibrary();
                return lumaquill::runRecordVideo(launch, stdout, stderr);
            } else if constexpr (std::is_same_v<Mode, lumaquill::ExportLaunch>) {
                prepareHeadlessProcess();
                // A GUI application without widgets, kept alive for the whole export.
                QGuiApplication application(argc, argv);
                return lumaquill::runHeadlessExport(launch, stdout, stderr);
            } else {
                // Any other mode opens the studio, passing on what movieArgument picks from the
                // same arguments and working directory.
                return lumaquill::runStudioWindow(argc, argv,
                                                  lumaquill::movieArgument(arguments, workingDirectory));
            }
        },
        mode);
}
