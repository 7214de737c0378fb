#pragma once

// Runs the built program as a child process, as a user would on a machine without a display.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace lumaquill::test {

struct ProcessRun {
    int exitCode = -1;  // the signal number when the process was ended by a signal
    bool signalled = false;
    QByteArray out;
    QByteArray err;
};

inline void prepareLumaquill(QProcess& process) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(LUMAQUILL_EXECUTABLE));
}

inline ProcessRun finishedRun(QProcess& process) {
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

inline ProcessRun runLumaquillProcess(const QStringList& arguments, int timeoutMs = 600000) {
    QProcess process;
    prepareLumaquill(process);
    process.setArguments(arguments);
    process.start();
    process.waitForFinished(timeoutMs);
    return finishedRun(process);
}

}  // namespace lumaquill::test
