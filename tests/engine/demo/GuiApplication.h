#pragma once

#include <QGuiApplication>

namespace lumaquill::test {

// Fonts and painting need a QGuiApplication; one for the whole test program, on the offscreen
// platform unless the environment picks another.
inline void ensureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumaquill_demo_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

}  // namespace lumaquill::test
