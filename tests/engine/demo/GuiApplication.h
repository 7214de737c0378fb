#pragma once

#include <QGuiApplication>

namespace lumaquill::test {

// Fonts and painting need a QGuiApplication; one for the whole test program, on the offscreen
// platform unless the environment picks another. It lives until the process ends and is never
// torn down by static destructors, which would run after Qt's own thread-local caches are gone.
inline void ensureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumaquill_demo_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

}  // namespace lumaquill::test
