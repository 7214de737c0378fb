// A small accessible Qt window for the Wayland capture tests and benchmark:
//   wayland_test_window TITLE WIDTH HEIGHT [BACKGROUND] [--animate]
// Filled with BACKGROUND (default red), a push button "Save" at (40, 40) sized 160x50, a line edit
// "Name" at (40, 120) sized 200x30 that holds the keyboard focus at start (so a click on "Save"
// moves the focus), and a blue 100x100 square 20 pixels from the bottom-right corner. With
// --animate the window is redrawn every 1/60 s (a bar moves across it), so the screen never
// stands still. Once shown it prints "ready" and runs until it is ended.
//
// The window is not placed here: on Wayland the compositor places windows (the tests use swaymsg).

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

class Canvas : public QWidget {
public:
    Canvas(QColor background, bool animate) : background_(background) {
        if (animate) {
            auto* timer = new QTimer(this);
            timer->setTimerType(Qt::PreciseTimer);
            connect(timer, &QTimer::timeout, this, [this] {
                ++frame_;
                update();
            });
            timer->start(16);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), background_);
        if (frame_ > 0) {
            const int x = (frame_ * 8) % std::max(1, width());
            painter.fillRect(QRect(x, 0, 40, height()), QColor(255, 255, 255));
        }
    }

private:
    QColor background_;
    long long frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    QApplication::setCursorFlashTime(0);  // a steady text cursor: without --animate the window stands still
    bool animate = false;
    QColor background(255, 0, 0);
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--animate") == 0)
            animate = true;
        else
            background = QColor(QString::fromUtf8(argv[i]));
    }
    Canvas window(background, animate);
    window.setWindowTitle(QString::fromUtf8(argv[1]));
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    window.setFixedSize(width, height);

    auto* button = new QPushButton(QStringLiteral("Save"), &window);
    button->setGeometry(40, 40, 160, 50);
    auto* name = new QLineEdit(&window);
    name->setAccessibleName(QStringLiteral("Name"));
    name->setGeometry(40, 120, 200, 30);
    auto* square = new QFrame(&window);
    square->setGeometry(width - 120, height - 120, 100, 100);
    square->setAutoFillBackground(true);
    QPalette blue = square->palette();
    blue.setColor(QPalette::Window, QColor(0, 0, 255));
    square->setPalette(blue);
    QWidget::setTabOrder(name, button);

    window.show();
    name->setFocus();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
