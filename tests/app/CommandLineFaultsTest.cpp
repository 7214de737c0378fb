// The program's command line as a script or a user types it, run as a child process without a
// display: each row's exit status, exact standard streams, and what is left on disk.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Filled in by runIn from the finished QProcess; crashed is true when Qt reports a crash exit, and
// then exitCode is not the program's own status.
struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;
    std::string out;
    std::string err;
};

// Starts the program with no way to reach a screen and with its data and settings folders moved
// under `folder`, so anything it writes there shows up in the listing the test compares. It waits
// up to two minutes; a run that takes longer is killed and recorded as a failure, but its streams
// are still returned.
ProgramRun runIn(const fs::path& folder, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these four removed, the child finds no X11 or Wayland display and no forced Qt
    // platform, which the "without a display" rows depend on.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        environment.remove(QString::fromLatin1(name));
    // The studio's working and settings folders, to see that nothing was imported or autosaved.
    environment.insert("XDG_DATA_HOME", QString::fromStdString((folder / "data").string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder / "config").string()));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    // LUMAQUILL_EXECUTABLE is a preprocessor symbol holding the path of the program under test.
    process.start(QStringLiteral(LUMAQUILL_EXECUTABLE), arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        // After the kill it waits again, for Qt's default of 30 s, so the process is reaped before
        // its streams are read.
        process.waitForFinished();
        ADD_FAILURE() << "the program did not end";
    }
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// Every file and folder under `folder`, relative to it and with forward slashes, such as "data" or
// "data/x". A new data or config folder, or anything inside one, therefore changes the set.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).generic_string());
    return names;
}

TEST(CommandLineFaults, EveryFaultIsNamedAndNothingIsWritten) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const fs::path base = temporary.path().toStdString();
    // The help text comes from the program itself, so the "help after a fault" row checks that
    // output is identical. The check below only requires that it starts with the usage line.
    const std::string help = runIn(base, {"--help"}).out;
    ASSERT_EQ(help.rfind("Usage: lumaquill", 0), 0u);
    const std::string noDisplay =
        "ERROR: Screen recording needs an X11 display that this program can open (check DISPLAY and "
        "XAUTHORITY)\n";
    // A minus sign followed by 300 nines. It is written in decimal, so it passes the syntax check
    // that the status-2 rows fail, but it is negative, so the program refuses it with status 1 and
    // prints it back in full.
    const QString digits300 = "-" + QString(300, QLatin1Char('9'));

    // Status 2 marks a usage error found while the arguments are read. Status 1 marks arguments
    // that pass that stage and then fail on the display, a folder or a file.
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
        std::string out;
        std::string err;
        std::set<std::string> left;  // in the working folder, besides the files made for the case
    } cases[] = {
        {"a misspelt mode",
         {"--exprot-video", "x.mp4", "movie.mov"},
         2,
         "",
         "ERROR: unknown option --exprot-video (see --help)\n",
         {}},
        {"an unknown flag", {"--bogus"}, 2, "", "ERROR: unknown option --bogus (see --help)\n", {}},
        {"an unknown flag with a movie",
         {"--bogus", "movie.mov"},
         2,
         "",
         "ERROR: unknown option --bogus (see --help)\n",
         {}},
        {"a mode without its value",
         {"--export-video"},
         2,
         "",
         "ERROR: --export-video needs a value (see --help)\n",
         {}},
        {"a value that is the next flag",
         {"--render-ui", "--source-image", "a.png"},
         2,
         "",
         "ERROR: --render-ui needs a value (see --help)\n",
         {}},
        {"an option without its value",
         {"--export-video", "x.mp4", "--events"},
         2,
         "",
         "ERROR: --events needs a value (see --help)\n",
         {}},
        {"two modes: screenshots and export",
         {"--render-ui", "shots", "--export-video", "x.mp4"},
         2,
         "",
         "ERROR: --render-ui and --export-video cannot be used together (see --help)\n",
         {}},
        {"two modes: export and recording",
         {"--export-video", "x.mp4", "--record-video", "y.mov"},
         2,
         "",
         "ERROR: --export-video and --record-video cannot be used together (see --help)\n",
         {}},
        {"a flag given twice",
         {"--export-video", "x.mp4", "--events", "a.json", "--events", "b.json"},
         2,
         "",
         "ERROR: --events is given more than once (see --help)\n",
         {}},
        {"a hexadecimal duration",
         {"--export-video", "x.mp4", "--duration", "0x10"},
         2,
         "",
         "ERROR: --duration needs a decimal number of seconds, not \"0x10\" (see --help)\n",
         {}},
        {"an option of no mode",
         {"--project", "P.pelliwick"},
         2,
         "",
         "ERROR: --project is an option of --export-video (see --help)\n",
         {}},
        {"an option of another mode",
         {"--export-video", "x.mp4", "--target", "display-1"},
         2,
         "",
         "ERROR: --target is not an option of --export-video (see --help)\n",
         {}},
        {"a stray argument in a job",
         {"--export-video", "x.mp4", "extra"},
         2,
         "",
         "ERROR: unexpected argument extra (see --help)\n",
         {}},
        {"help after a fault", {"--bogus", "--export-video", "--help"}, 0, help, "", {}},
        {"a 300-digit duration",
         {"--export-video", "x.mp4", "--duration", digits300},
         1,
         "",
         "ERROR: --duration must be a positive number > 0.05s (got " + digits300.toStdString() + ")\n",
         {}},
        {"targets without a display", {"--list-targets"}, 1, "", noDisplay, {}},
        {"a recording without a display",
         {"--record-video", "y.mov", "--duration", "1"},
         1,
         "",
         noDisplay,
         {}},
        {"screenshots into a folder under a file",
         {"--render-ui", "blocker/shots"},
         1,
         "",
         "ERROR: Cannot create --render-ui folder <B>/blocker/shots: Not a directory\n",
         {}},
        {"screenshots into a file",
         {"--render-ui", "blocker"},
         1,
         "",
         "ERROR: Cannot create --render-ui folder <B>/blocker: Not a directory\n",
         {}},
        {"screenshots of a picture that does not decode",
         {"--render-ui", "shots", "--source-image", "broken.png"},
         1,
         "",
         "ERROR: Failed to decode --source-image at broken.png\n",
         {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own numbered folder under the temporary base, so files from one row
        // cannot affect the next.
        const fs::path folder = base / ("case" + std::to_string(++n));
        fs::create_directories(folder);
        // The same three files go into every case folder. blocker is a plain file that the
        // --render-ui rows try to use as a folder, broken.png does not decode as a picture, and
        // movie.mov is the movie passed by the rows that give one.
        std::ofstream(folder / "blocker") << "a plain file";
        std::ofstream(folder / "broken.png") << "this is not a PNG";
        std::ofstream(folder / "movie.mov") << "a movie the studio would import";
        const std::set<std::string> before = listing(folder);

        const ProgramRun run = runIn(folder, c.arguments);
        std::string err = c.err;
        // "<B>" in an expected message stands for the case folder; only its first occurrence is
        // replaced. For example, "<B>/blocker/shots" in row 18 becomes
        // "<base>/case18/blocker/shots".
        if (const std::size_t at = err.find("<B>"); at != std::string::npos)
            err.replace(at, 3, folder.string());
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, err);
        // The expected listing is the files made above plus the row's `left`. Every row leaves
        // `left` empty, so any file or folder the program adds fails the row.
        std::set<std::string> expected = before;
        expected.insert(c.left.begin(), c.left.end());
        EXPECT_EQ(listing(folder), expected);
    }
}

}  // namespace
