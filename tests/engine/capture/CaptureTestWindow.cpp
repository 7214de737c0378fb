// A small accessible window for the capture tests:
//   capture_test_window TITLE X Y WIDTH HEIGHT [BACKGROUND]
// Red background (or the named colour), a push button "Save" at (40, 40) sized 160x50, and a blue 100x100
// square 20 pixels from the bottom-right corner. Once shown it prints
//   ready BX BY BW BH
// with the button's geometry in screen coordinates, and runs until it is ended. Its widgets are on
// the accessibility bus from the start, or, with CAPTURE_TEST_WINDOW_DESKTOP_ACCESSIBILITY set, only
// while the desktop's accessibility switch is on (as most applications behave).

#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("CAPTURE_TEST_WINDOW_DESKTOP_ACCESSIBILITY"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    if (argc < 6) return 2;
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(argv[1]));
    const int width = atoi(argv[4]);
    const int height = atoi(argv[5]);
    window.setFixedSize(width, height);
    window.move(atoi(argv[2]), atoi(argv[3]));
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, argc > 6 ? QColor(QString::fromUtf8(argv[6])) : QColor(255, 0, 0));
    window.setPalette(palette);

    auto* button = new QPushButton(QStringLiteral("Save"), &window);
    button->setGeometry(40, 40, 160, 50);
    auto* square = new QFrame(&window);
    square->setGeometry(width - 120, height - 120, 100, 100);
    square->setAutoFillBackground(true);
    QPalette blue = square->palette();
    blue.setColor(QPalette::Window, QColor(0, 0, 255));
    square->setPalette(blue);

    window.show();
    QTimer::singleShot(300, [&] {
        const QPoint origin = button->mapToGlobal(QPoint(0, 0));
        std::printf("ready %d %d %d %d\n", origin.x(), origin.y(), button->width(), button->height());
        std::fflush(stdout);
    });
    return app.exec();
}
