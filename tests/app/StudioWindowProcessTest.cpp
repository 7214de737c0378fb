// The studio program as a user starts it: on a real X server (Xvfb) and without any display.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace {

const char* const kNoDisplay =
    "cannot open the studio window: no display; use --export-video or --render-ui for headless work\n";

// Runs a helper program to its end and returns its standard output ("" when it is missing or fails).
QString capture(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

// An Xvfb server on a free display number, stopped when the object goes.
class XvfbServer {
public:
    XvfbServer() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) return;
        for (int n = 140; n < 200; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
                continue;
            }
            server_.start(QStringLiteral("Xvfb"),
                          {QStringLiteral(":%1").arg(n), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
            if (!server_.waitForStarted(5000)) return;
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 10000 && server_.state() == QProcess::Running) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                    display_ = QStringLiteral(":%1").arg(n);
                    return;
                }
                QThread::msleep(50);
            }
            server_.kill();
            server_.waitForFinished();
        }
    }
    ~XvfbServer() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const QString& display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

// The studio's environment: the given display, its own configuration folder, no forced platform.
QProcessEnvironment studioEnvironment(const QString& display, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    return env;
}

bool near(QColor actual, QColor expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

TEST(StudioWindowProcess, WithoutADisplayOneLineAndExitOne) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QStringList displays = {QString(), QStringLiteral(":239")};  // none, and one nobody serves
    for (const QString& display : displays) {
        QProcess studio;
        studio.setProcessEnvironment(studioEnvironment(display, home.path()));
        studio.start(QStringLiteral(LUMAQUILL_EXECUTABLE), {});
        ASSERT_TRUE(studio.waitForFinished(20000));
        EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(studio.exitCode(), 1);
        EXPECT_EQ(studio.readAllStandardError().toStdString(), kNoDisplay) << display.toStdString();
        EXPECT_TRUE(studio.readAllStandardOutput().isEmpty());
    }
}

TEST(StudioWindowProcess, OpensTheStudioOnAnXServer) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        GTEST_SKIP() << "needs xdotool and ffmpeg";
    }
    XvfbServer server;
    if (server.display().isEmpty()) GTEST_SKIP() << "no Xvfb";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment env = studioEnvironment(server.display(), home.path());

    QProcess studio;
    // Ends the studio however the test ends.
    const std::unique_ptr<QProcess, void (*)(QProcess*)> stopper(&studio, [](QProcess* process) {
        process->terminate();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished();
        }
    });
    studio.setProcessEnvironment(env);
    studio.start(QStringLiteral(LUMAQUILL_EXECUTABLE), {});
    ASSERT_TRUE(studio.waitForStarted());
    const auto findWindow = [&](const QString& title) {
        QElapsedTimer timer;
        timer.start();
        // Generous: on a loaded machine the first start (demo project, GPU set-up) can be slow.
        while (timer.elapsed() < 60000 && studio.state() == QProcess::Running) {
            const QString ids =
                capture("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}, env);
            if (!ids.trimmed().isEmpty()) return ids.trimmed().split('\n').first();
            QThread::msleep(100);
        }
        return QString();
    };

    const QString window = findWindow(QStringLiteral("Launch.pelliwick — Lumaquill"));
    ASSERT_FALSE(window.isEmpty()) << studio.readAllStandardError().toStdString();
    const QString geometry = capture("xdotool", {"getwindowgeometry", "--shell", window}, env);
    EXPECT_TRUE(geometry.contains("WIDTH=1440\n")) << geometry.toStdString();
    EXPECT_TRUE(geometry.contains("HEIGHT=900\n")) << geometry.toStdString();

    // A screenshot once the preview has its first frame: the canvas, the toolbar's indigo export
    // button and the demo's composited frame on its backdrop.
    const QString shotPath = home.filePath("shot.png");
    QImage shot;
    const auto previewShown = [&] {
        QFile::remove(shotPath);
        capture("ffmpeg",
                {"-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "1440x900",
                 "-i", server.display(), "-frames:v", "1", shotPath},
                env);
        shot = QImage(shotPath);
        // The middle of the stage shows the demo's bright window once a frame is there.
        return !shot.isNull() && qGray(shot.pixel(577, 480)) > 200;
    };
    QElapsedTimer timer;
    timer.start();
    while (!previewShown() && timer.elapsed() < 60000) QThread::msleep(200);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(qGray(shot.pixel(577, 480)), 200);

    const QColor canvas = QColor::fromRgbF(0.039, 0.039, 0.055);
    EXPECT_TRUE(near(shot.pixelColor(6, 880), canvas, 2)) << shot.pixelColor(6, 880).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(1434, 600), canvas, 2));
    int exportPixels = 0;
    for (int y = 0; y < 120; ++y) {
        const QColor c = shot.pixelColor(1400, y);
        exportPixels += c.blue() > 230 && c.red() > 80 && c.red() < 135 && c.green() > 60 && c.green() < 120;
    }
    EXPECT_GT(exportPixels, 15) << "no indigo export button at the toolbar's right end";
    // The default backdrop (indigo silk) around the framed demo window: blue above red above green.
    const QColor backdrop = shot.pixelColor(60, 140);
    EXPECT_GT(backdrop.blue(), backdrop.red());
    EXPECT_GT(backdrop.red(), backdrop.green());
    EXPECT_FALSE(near(backdrop, canvas, 6));

    // Ctrl+O opens the import panel.
    capture("xdotool", {"windowfocus", "--sync", window}, env);
    capture("xdotool", {"key", "ctrl+o"}, env);
    EXPECT_FALSE(findWindow(QStringLiteral("Import Video")).isEmpty());
}

}  // namespace
