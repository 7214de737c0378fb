#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>

#include "studio/StudioViewModel.h"
#include "ui/StudioTheme.h"

namespace lumaquill::test {

// Widgets need a QApplication; one for the whole test program (offscreen unless the environment
// picks another platform), never torn down by static destructors.
inline void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumaquill_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// A studio on the demo project that never touches the preferences.
inline std::unique_ptr<StudioViewModel> makeStudio() {
    ensureApplication();
    return std::make_unique<StudioViewModel>(std::nullopt, false, std::nullopt);
}

// The widget drawn on black, at its own size.
inline QImage renderedOnBlack(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

// Pixels of the focus ring's colour (within a little of indigoLight) in `picture`.
inline int focusRingPixels(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const QColor ring = StudioTheme::indigoLight();
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            count += std::abs(c.red() - ring.red()) <= 12 && std::abs(c.green() - ring.green()) <= 12 &&
                     std::abs(c.blue() - ring.blue()) <= 12;
        }
    }
    return count;
}

// Processes events until `done` holds or the time runs out; returns whether it holds.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(5);
    }
    return true;
}

}  // namespace lumaquill::test
