/*
 * Runs the built executable as a child process and checks what a user would see: --help and
 * --version exit with status 0 and print to standard output. "--help" placed where a value is
 * expected still produces the full help.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace {

struct ProcessResult {
    int exitCode;
    QString out;
    QString err;
};

// The 30-second wait uses EXPECT, not ASSERT, so a timeout is recorded as a failure and the output
// read so far is still returned.
ProcessResult runLumaquill(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(LUMAQUILL_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(Launch, HelpAndVersionPrintToStandardOutput) {
    ProcessResult help = runLumaquill({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: lumaquill")) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty());

    ProcessResult version = runLumaquill({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("lumaquill ")) << version.out.toStdString();
}

TEST(Launch, HelpAnywhereShowsTheHelp) {
    // "--help" is never a value: it is the help, whatever else the command line holds.
    const ProcessResult help = runLumaquill({"--help"});
    // "--help" sits where --events expects its value. It must not be taken as the value, so the
    // output must match the plain --help output byte for byte.
    ProcessResult result = runLumaquill({"--export-video", "out.mp4", "--events", "--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, help.out);
    EXPECT_TRUE(result.err.isEmpty());
}

}  // namespace
