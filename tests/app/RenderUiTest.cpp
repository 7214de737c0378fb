// The render-ui job as a script runs it: a child process with no display, its files and its lines.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct JobResult {
    int exitCode = -1;
    QString out;
    QString err;
};

const char* const kScreens[] = {"mac-studio-zoom.png", "mac-studio-split.png", "mac-studio-dubs-sop.png"};

JobResult runRenderUi(const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(LUMAQUILL_EXECUTABLE),
                  QStringList{QStringLiteral("--render-ui")} + arguments);
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the render-ui job did not finish";
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString expectedLines(const QString& directory) {
    QString lines;
    for (const char* name : kScreens) {
        lines += QStringLiteral("Rendered %1/%2 (2880x1800)\n").arg(directory, QString::fromLatin1(name));
    }
    lines += QStringLiteral("Rendered %1/metal-hero-frame.png (2560x1600)\n").arg(directory);
    return lines;
}

// Whether a pixel of a 2880 x 1800 screenshot, given in the window's 1440 x 900 points, is close to
// `color`.
bool near(const QImage& image, QPoint point, const QColor& color, int tolerance) {
    const QColor actual = image.pixelColor(point * 2);
    return std::abs(actual.red() - color.red()) <= tolerance &&
           std::abs(actual.green() - color.green()) <= tolerance &&
           std::abs(actual.blue() - color.blue()) <= tolerance;
}

TEST(RenderUi, WritesThreeScreenshotsAndTheHeroFrameWithoutADisplay) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString directory = temp.filePath(QStringLiteral("shots/nested"));  // created with its parents
    const JobResult result = runRenderUi({directory});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, expectedLines(directory));
    EXPECT_EQ(result.err, QString());

    for (const char* name : kScreens) {
        QImageReader reader(QDir(directory).filePath(QString::fromLatin1(name)));
        EXPECT_EQ(reader.format(), QByteArray("png")) << name;
        EXPECT_EQ(reader.size(), QSize(2880, 1800)) << name;
    }
    QImageReader hero(QDir(directory).filePath(QStringLiteral("metal-hero-frame.png")));
    EXPECT_EQ(hero.size(), QSize(2560, 1600));

    const QImage zoom(QDir(directory).filePath(QString::fromLatin1(kScreens[0])));
    const QImage split(QDir(directory).filePath(QString::fromLatin1(kScreens[1])));
    const QImage dubs(QDir(directory).filePath(QString::fromLatin1(kScreens[2])));
    ASSERT_FALSE(zoom.isNull() || split.isNull() || dubs.isNull());

    // The "Studio" chip (indigo at 0.92) at the preview's bottom right, only in the split screen.
    const QColor chip = QColor::fromRgbF(0.357f, 0.294f, 1.0f);
    const QPoint chipPoint(1118, 730);
    EXPECT_TRUE(near(split, chipPoint, chip, 24));
    EXPECT_FALSE(near(zoom, chipPoint, chip, 24));
    EXPECT_FALSE(near(dubs, chipPoint, chip, 24));

    // The dubs screen's language grid: the 日本語 tile (second column) is the indigo one.
    const QColor indigo = QColor::fromRgbF(0.357f, 0.294f, 1.0f);
    const QPoint jaTile(1255, 163), enTile(1173, 163);
    EXPECT_TRUE(near(dubs, jaTile, indigo, 3));
    EXPECT_FALSE(near(dubs, enTile, indigo, 40));
    EXPECT_FALSE(near(zoom, jaTile, indigo, 40));
    EXPECT_FALSE(near(split, jaTile, indigo, 40));

    // Every screen is the dark studio: the canvas colour at the window's bottom-left corner.
    const QColor canvas = QColor::fromRgbF(0.039f, 0.039f, 0.055f);
    for (const QImage* image : {&zoom, &split, &dubs}) EXPECT_TRUE(near(*image, QPoint(4, 896), canvas, 2));
}

}  // namespace
