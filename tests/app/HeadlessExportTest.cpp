#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "app/HeadlessExport.h"
#include "engine/demo/GuiApplication.h"

namespace {

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program as a user would on a machine without a display.
ProcessResult runLumaquill(const QStringList& arguments, int timeoutMs = 600000) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(LUMAQUILL_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForFinished(timeoutMs));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QJsonObject probe(const QString& file) {
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                              "stream=codec_name,profile,width,height,nb_read_packets:format=duration", "-of",
                              "json", file});
    EXPECT_TRUE(ffprobe.waitForFinished(60000));
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    QJsonObject stream = root["streams"].toArray().first().toObject();
    stream["duration"] = root["format"].toObject()["duration"];
    return stream;
}

QJsonObject resultLine(const ProcessResult& run) {
    EXPECT_TRUE(run.out.endsWith('\n'));
    EXPECT_EQ(run.out.count('\n'), 1) << run.out.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    return document.object();
}

class HeadlessExport : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QTemporaryDir dir;
};

TEST_F(HeadlessExport, DemoExportPrintsOneLineAndWritesThePlayableVideo) {
    const QString output = path("demo.mp4");
    ProcessResult run = runLumaquill({"--export-video", output});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    const QJsonObject line = resultLine(run);
    EXPECT_EQ(line.keys().size(), 7);
    EXPECT_EQ(line["format"].toString(), "mp4");
    EXPECT_EQ(run.out.left(20), QByteArray("{\"ok\":true,\"output\":"));
    EXPECT_EQ(line["output"].toString(), output);
    EXPECT_EQ(line["frames"].toInt(), 1146);
    EXPECT_EQ(line["ax_segments"].toInt(), 4);
    EXPECT_GT(line["elapsed_ms"].toDouble(), 0);
    EXPECT_GT(line["render_fps"].toDouble(), 0);

    const QJsonObject video = probe(output);
    EXPECT_EQ(video["codec_name"].toString(), "h264");
    EXPECT_EQ(video["profile"].toString(), "High");
    EXPECT_EQ(video["width"].toInt(), 1920);
    EXPECT_EQ(video["height"].toInt(), 1080);
    EXPECT_EQ(video["nb_read_packets"].toString().toInt(), 1146);
    EXPECT_NEAR(video["duration"].toString().toDouble(), 19.1, 0.02);
}

TEST_F(HeadlessExport, EventsFilesAndCompareModes) {
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(200, 60, 40));
    const QString image = path("source.png");
    ASSERT_TRUE(picture.save(image));

    const QString lowerCaseEvents = write("events.json", R"([
      {"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","t":0,"x":0.2,"y":0.2,"kind":"move","axRole":"AXPointer",
       "axTitle":"","axBounds":null,"appName":"A","windowTitle":""},
      {"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3302","t":1,"x":0.7,"y":0.6,"kind":"click","axRole":"AXButton",
       "axTitle":"Go","appName":"A","windowTitle":"W"}])");
    const QString emptyEvents = write("empty.json", "[]");

    const struct {
        const char* name;
        QStringList extra;
        int segments;
        int frames;
    } cases[] = {
        {"lower-case ids, integer times, null bounds",
         {"--events", lowerCaseEvents, "--duration", "2"},
         1,
         120},
        {"empty array", {"--events", emptyEvents, "--duration", "0.5"}, 0, 30},
        {"split", {"--source-image", image, "--duration", "0.5", "--split"}, 4, 30},
        {"raw", {"--source-image", image, "--duration", "0.25", "--raw"}, 4, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = path(QString("out-%1.mp4").arg(c.frames));
        ProcessResult run = runLumaquill(QStringList{"--export-video", output} + c.extra);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        const QJsonObject line = resultLine(run);
        EXPECT_EQ(line["ax_segments"].toInt(), c.segments);
        EXPECT_EQ(line["frames"].toInt(), c.frames);
        EXPECT_EQ(probe(output)["nb_read_packets"].toString().toInt(), c.frames);
    }
}

TEST_F(HeadlessExport, FailuresPrintTheirMessageInStepOrder) {
    const QString notAnImage = write("broken.png", "this is not a picture");
    const QString objectEvents = write("object.json", R"({"events":[]})");
    const QString badKind =
        write("kind.json", R"([{"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","t":0,"x":0,"y":0,
        "kind":"Click","axRole":"","axTitle":"","appName":"","windowTitle":""}])");
    QImage picture(64, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QString goodImage = path("good.png");
    ASSERT_TRUE(picture.save(goodImage));
    const QString out = path("never.mp4");

    const struct {
        const char* name;
        QStringList arguments;
        QString message;
    } cases[] = {
        {"bad image (A) is checked before bad events",
         {"--export-video", out, "--source-image", notAnImage, "--events", objectEvents},
         "ERROR: Failed to decode --source-image at " + notAnImage + "\n"},
        {"object instead of array (C), after a good image",
         {"--export-video", out, "--source-image", goodImage, "--events", objectEvents},
         "ERROR: Failed to decode --events JSON at " + objectEvents +
             ": the top level must be a JSON array of events, found an object\n"},
        {"element error names its index (C)",
         {"--export-video", out, "--events", badKind, "--duration", "0.01"},
         "ERROR: Failed to decode --events JSON at " + badKind +
             ": index 0: member \"kind\" has the unknown value \"Click\" (expected one of move, click, "
             "doubleClick, scroll, keystroke)\n"},
        {"missing events file (C)",
         {"--export-video", out, "--events", path("missing.json")},
         "ERROR: Failed to decode --events JSON at " + path("missing.json") +
             ": No such file or directory\n"},
        {"duration at the limit (D)",
         {"--export-video", out, "--duration", "0.05"},
         "ERROR: --duration must be a positive number > 0.05s (got 0.05)\n"},
        {"infinite duration (D)",
         {"--export-video", out, "--duration", "inf"},
         "ERROR: --duration must be a positive number > 0.05s (got inf)\n"},
        {"zero duration (D)",
         {"--export-video", out, "--duration", "0"},
         "ERROR: --duration must be a positive number > 0.05s (got 0.0)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult run = runLumaquill(c.arguments, 120000);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(QString::fromUtf8(run.err), c.message);
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(HeadlessExport, OutputPathWithQuoteAndBackslashStillGivesValidJson) {
    const QString output = path("odd \"name\" \\ here.mp4");
    ProcessResult run = runLumaquill({"--export-video", output, "--duration", "0.1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(resultLine(run)["output"].toString(), output);
    EXPECT_TRUE(QFile::exists(output));
}

TEST(HeadlessResultLine, FormatsNumbersWithOneDecimal) {
    EXPECT_EQ(
        lumaquill::headlessResultLine("/tmp/a.mp4", 600, 2500.04, 3),
        R"({"ok":true,"output":"/tmp/a.mp4","frames":600,"elapsed_ms":2500.0,"render_fps":240.0,"ax_segments":3,"format":"mp4"})");
    // The divisor is floored at a millisecond.
    EXPECT_EQ(
        lumaquill::headlessResultLine("x", 5, 0.0, 0),
        R"({"ok":true,"output":"x","frames":5,"elapsed_ms":0.0,"render_fps":5000.0,"ax_segments":0,"format":"mp4"})");
    EXPECT_EQ(
        lumaquill::headlessResultLine("x.gif", 30, 1000.0, 0, lumaquill::ExportFormat::gif),
        R"({"ok":true,"output":"x.gif","frames":30,"elapsed_ms":1000.0,"render_fps":30.0,"ax_segments":0,"format":"gif"})");
}

}  // namespace

namespace {

TEST(HeadlessSourceImage, CommonRasterFormatsDecode) {
    lumaquill::test::ensureGuiApplication();
    QTemporaryDir dir;
    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(QColor(20, 120, 220));
    for (const char* format : {"png", "jpg", "webp", "bmp", "tiff"}) {
        const QString file = dir.filePath(QString("picture.%1").arg(format));
        ASSERT_TRUE(picture.save(file, format)) << format;
        auto decoded = lumaquill::decodeSourceImage(file.toStdString());
        ASSERT_TRUE(decoded) << format;
        EXPECT_EQ(decoded->size(), QSize(48, 32)) << format;
        const QColor centre = decoded->pixelColor(24, 16);
        EXPECT_NEAR(centre.blue(), 220, 6) << format;
    }

    // An animated GIF gives its first frame (made by the ffmpeg tool: Qt writes no GIF).
    const QString gif = dir.filePath("two-frames.gif");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=40x20:d=0.2:r=10", "-f", "lavfi",
                  "-i", "color=c=blue:s=40x20:d=0.2:r=10", "-filter_complex", "[0][1]concat=n=2:v=1", gif});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    auto first = lumaquill::decodeSourceImage(gif.toStdString());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(40, 20));
    EXPECT_GT(first->pixelColor(20, 10).red(), 200);

    EXPECT_FALSE(lumaquill::decodeSourceImage(dir.filePath("missing.png").toStdString()));
}

}  // namespace
