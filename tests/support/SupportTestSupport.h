#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>

namespace lumaquill::test {

// One Qt application for the whole test program (a QApplication when another helper made one).
inline void ensureCoreApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "lumaquill_support_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it holds.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Points the user's preferences into a fresh folder for the life of the object.
class PreferencesSandbox {
public:
    PreferencesSandbox() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path()); }
    QSettings store() const { return QSettings(QStringLiteral("Lumaquill"), QStringLiteral("Lumaquill")); }

private:
    QTemporaryDir dir_;
};

// Sets LUMAQUILL_SUPPORT_URL for the life of the object, then puts back what was there.
class SupportURLOverride {
public:
    explicit SupportURLOverride(const QString& url)
        : wasSet_(qEnvironmentVariableIsSet("LUMAQUILL_SUPPORT_URL")),
          previous_(qgetenv("LUMAQUILL_SUPPORT_URL")) {
        qputenv("LUMAQUILL_SUPPORT_URL", url.toUtf8());
    }
    ~SupportURLOverride() {
        if (wasSet_) {
            qputenv("LUMAQUILL_SUPPORT_URL", previous_);
        } else {
            qunsetenv("LUMAQUILL_SUPPORT_URL");
        }
    }
    SupportURLOverride(const SupportURLOverride&) = delete;
    SupportURLOverride& operator=(const SupportURLOverride&) = delete;

private:
    bool wasSet_;
    QByteArray previous_;
};

}  // namespace lumaquill::test
