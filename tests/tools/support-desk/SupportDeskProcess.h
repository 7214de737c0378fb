#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#ifndef LUMAQUILL_SUPPORT_DESK
#error "LUMAQUILL_SUPPORT_DESK names the desk executable"
#endif

namespace lumaquill::test {

// The real support desk as a child process on 127.0.0.1 with a port the system picks.
class SupportDeskProcess {
public:
    explicit SupportDeskProcess(QString databasePath, QStringList extraArguments = {},
                                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
        : databasePath_(std::move(databasePath)),
          extra_(std::move(extraArguments)),
          environment_(std::move(environment)) {}
    SupportDeskProcess(const SupportDeskProcess&) = delete;
    SupportDeskProcess& operator=(const SupportDeskProcess&) = delete;
    ~SupportDeskProcess() { stop(); }

    // Starts the desk and waits for its "listening on" line; false when it did not come up.
    bool start() {
        process_.setProcessEnvironment(environment_);
        process_.setProgram(QStringLiteral(LUMAQUILL_SUPPORT_DESK));
        process_.setArguments(QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                          QStringLiteral("--db"), databasePath_} +
                              extra_);
        process_.start();
        if (!process_.waitForStarted(10000)) return false;
        static const QRegularExpression ready(
            QStringLiteral(R"(^listening on http://127\.0\.0\.1:(\d+)\s*$)"));
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(10000)) return false;
        }
        const QString line = QString::fromUtf8(process_.readLine());
        output_ += line;
        const auto match = ready.match(line);
        if (!match.hasMatch()) return false;
        port_ = match.captured(1).toInt();
        return true;
    }

    // Ends the desk the way an operator does (SIGTERM) and waits for it.
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    int port() const { return port_; }
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }
    // Everything the desk printed so far, both streams.
    QString output() {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        output_ += QString::fromUtf8(process_.readAllStandardError());
        return output_;
    }
    QProcess& process() { return process_; }

private:
    QString databasePath_;
    QStringList extra_;
    QProcessEnvironment environment_;
    QProcess process_;
    QString output_;
    int port_ = 0;
};

}  // namespace lumaquill::test
