// Every export format through the headless export of a short demo: what ffprobe (or Qt's image
// readers, for the animated images) finds in the file, and the pictures against the MP4's.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "app/LumaquillProcess.h"
#include "engine/demo/GuiApplication.h"

namespace {

using lumaquill::test::ProcessRun;
using lumaquill::test::runLumaquillProcess;

// Added to every export in this file, so each run covers two seconds and frame counts are 2 × fps:
// 120 at 60, 60 at 30 and 48 at 24.
const QStringList kShortDemo{"--duration", "2"};

// Runs ffprobe on the first video stream. -count_frames makes nb_read_frames the number of frames
// actually decoded. The container's duration and format name are then copied into the stream's
// object so each check reads a single object. ffprobe's JSON gives duration and nb_read_frames as
// strings, which is why callers use toString before converting.
QJsonObject probe(const QString& file) {
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                              "stream=codec_name,codec_tag_string,width,height,r_frame_rate,nb_read_frames:"
                              "format=duration,format_name",
                              "-of", "json", file});
    EXPECT_TRUE(ffprobe.waitForFinished(120000));
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    QJsonObject stream = root["streams"].toArray().first().toObject();
    stream["duration"] = root["format"].toObject()["duration"];
    stream["format_name"] = root["format"].toObject()["format_name"];
    return stream;
}

// The first audio stream's codec name as bare text (csv=p=0 drops the section name). For a file
// with no audio stream it is an empty string, which the GIF row expects.
QString audioCodec(const QString& file) {
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name",
                              "-of", "csv=p=0", file});
    EXPECT_TRUE(ffprobe.waitForFinished(60000));
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

// The mean PSNR (all planes, dB) of `file` against `reference`, both taken at `fps` so that frames
// of the same time are paired.
double psnrAgainst(const QString& file, const QString& reference, int fps) {
    QProcess ffmpeg;
    const QString rate = QString::number(fps);
    ffmpeg.start("ffmpeg",
                 {"-hide_banner", "-nostats", "-i", file, "-i", reference, "-lavfi",
                  "[0:v]fps=" + rate + "[a];[1:v]fps=" + rate + "[b];[a][b]psnr", "-f", "null", "-"});
    EXPECT_TRUE(ffmpeg.waitForFinished(300000));
    const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
    const QRegularExpressionMatch match = QRegularExpression("PSNR .* average:([0-9.]+|inf)").match(log);
    EXPECT_TRUE(match.hasMatch()) << log.toStdString();
    // ffmpeg prints "inf" when the frames are identical; it is counted as 99 dB so it passes the
    // 30 dB threshold.
    return match.captured(1) == "inf" ? 99.0 : match.captured(1).toDouble();
}

// The reference MP4 is exported once for the whole suite, into a folder that exists until
// TearDownTestSuite. Each test gets its own `dir` for its outputs.
class ExportFormats : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        reference_ = new QTemporaryDir;
        const ProcessRun run = runLumaquillProcess(
            QStringList{"--export-video", referencePath(), "--width", "640"} + kShortDemo);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete reference_;
        reference_ = nullptr;
    }
    static QString referencePath() { return reference_->filePath("reference.mp4"); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Runs one export with the short demo appended and expects status 0 with nothing on standard
    // error. Standard output is parsed as a single JSON object, from which the tests read "format"
    // and "frames".
    static QJsonObject exportLine(const QStringList& arguments) {
        const ProcessRun run = runLumaquillProcess(arguments + kShortDemo);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        return QJsonDocument::fromJson(run.out).object();
    }

    QTemporaryDir dir;
    static QTemporaryDir* reference_;
};

QTemporaryDir* ExportFormats::reference_ = nullptr;

TEST_F(ExportFormats, VideoFormatsHaveTheirCodecRateAndSizeAndTheMp4sPicture) {
    const struct {
        const char* name;
        QStringList options;
        const char* codec;
        const char* tag;
        const char* container;  // ffprobe's name for it
        int fps;
        int frames;
    } cases[] = {
        {"out.mp4", {"--width", "640"}, "h264", "avc1", "mov,mp4", 60, 120},
        {"out-hevc.mp4", {"--format", "hevc", "--width", "640"}, "hevc", "hvc1", "mov,mp4", 60, 120},
        {"out.webm",
         {"--format", "webm", "--width", "640", "--fps", "30", "--quality", "medium"},
         "vp9",
         "",
         "matroska,webm",
         30,
         60},
        {"out-av1.mp4",
         {"--format", "av1", "--width", "640", "--fps", "24", "--quality", "small"},
         "av1",
         "av01",
         "mov,mp4",
         24,
         48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = path(c.name);
        const QJsonObject line = exportLine(QStringList{"--export-video", output} + c.options);
        // The expected "format" field is the value that follows --format, or "mp4" when the row
        // gives none, as in the first row.
        const QString format =
            c.options.contains("--format") ? c.options[c.options.indexOf("--format") + 1] : "mp4";
        EXPECT_EQ(line["format"].toString(), format);
        EXPECT_EQ(line["frames"].toInt(), c.frames);

        const QJsonObject stream = probe(output);
        EXPECT_EQ(stream["codec_name"].toString(), c.codec);
        // The WebM row has an empty tag, so this check is skipped for it.
        if (*c.tag) EXPECT_EQ(stream["codec_tag_string"].toString(), c.tag);
        // startsWith is used because ffprobe names a family of demuxers, for example
        // "mov,mp4,m4a,3gp,3g2,mj2" for an MP4.
        EXPECT_TRUE(stream["format_name"].toString().startsWith(c.container))
            << stream["format_name"].toString().toStdString();
        EXPECT_EQ(stream["width"].toInt(), 640);
        // Every row asks for 640 pixels wide and expects 360 high, a 16:9 picture.
        EXPECT_EQ(stream["height"].toInt(), 360);
        EXPECT_EQ(stream["r_frame_rate"].toString(), QString::number(c.fps) + "/1");
        EXPECT_EQ(stream["nb_read_frames"].toString().toInt(), c.frames);
        EXPECT_NEAR(stream["duration"].toString().toDouble(), 2.0, 0.05);
        // Each format, sampled at its own rate, must be within 30 dB PSNR of the 60 fps H.264
        // reference. This shows that a lower rate or quality keeps the same picture.
        EXPECT_GE(psnrAgainst(output, referencePath(), c.fps), 30.0);
    }
}

TEST_F(ExportFormats, SoundIsAacInMp4AndOpusInWebmAndLeftOutOfImages) {
    const QString sound = path("tone.wav");
    QProcess ffmpeg;
    // Makes a three-second 440 Hz tone with ffmpeg's lavfi sine source, to be passed as --audio.
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", sound});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    const struct {
        const char* name;
        const char* format;
        const char* audio;  // empty: no sound stream
    } cases[] = {{"a.mp4", "hevc", "aac"}, {"a.webm", "webm", "opus"}, {"a.gif", "gif", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = path(c.name);
        exportLine({"--export-video", output, "--format", c.format, "--width", "320", "--audio", sound});
        // For the GIF row the expected codec is empty, so the export must contain no audio stream.
        EXPECT_EQ(audioCodec(output), c.audio);
    }
}

// All frames of an animated image, as Qt reads them, and the reader's format.
struct AnimatedImage {
    QByteArray format;
    QList<QImage> frames;
};

AnimatedImage readAnimation(const QString& file) {
    lumaquill::test::ensureGuiApplication();
    QImageReader reader(file);
    AnimatedImage image{reader.format(), {}};
    // Reads frames until read() returns a null image, which is how QImageReader signals both the
    // end of an animation and a read failure. A file that does not decode therefore yields no
    // frames and fails the count check.
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) image.frames.append(frame);
    return image;
}

int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    // Converting to RGB32 makes alpha opaque, so two pixels differing only in transparency count
    // as one colour. The count shows whether a GIF frame fits a 256-entry palette.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) colours.insert(line[x]);
    }
    return colours.size();
}

// With no size or rate given, the first GIF must be 960 × 540 at 15 fps, which is 2 s × 15 = 30
// frames. The 60 fps GIF is capped at 50, giving 2 s × 50 = 100 frames.
TEST_F(ExportFormats, AnimatedImagesDefaultToFifteenFramesASecondAtNineHundredSixtyPixels) {
    const struct {
        const char* name;
        QStringList options;
        QByteArray format;
        int width, height, frames;
    } cases[] = {
        {"out.gif", {"--format", "gif"}, "gif", 960, 540, 30},
        // A GIF counts time in hundredths of a second: 60 fps becomes its highest rate, 50.
        {"fast.gif",
         {"--format", "gif", "--width", "320", "--fps", "60", "--quality", "small"},
         "gif",
         320,
         180,
         100},
        {"out.webp", {"--format", "webp", "--width", "320", "--fps", "24"}, "webp", 320, 180, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = path(c.name);
        const QJsonObject line = exportLine(QStringList{"--export-video", output} + c.options);
        EXPECT_EQ(line["frames"].toInt(), c.frames);
        const AnimatedImage image = readAnimation(output);
        EXPECT_EQ(image.format, c.format);
        ASSERT_EQ(image.frames.size(), c.frames);
        EXPECT_EQ(image.frames.first().size(), QSize(c.width, c.height));
        if (c.format == "gif") {
            for (const QImage& frame : image.frames) ASSERT_LE(distinctColours(frame), 256);
        }
    }
    // ffprobe must also read the default GIF as a GIF of about two seconds; the tolerance here is
    // 0.1 s, looser than the 0.05 s used for the videos.
    const QJsonObject gif = probe(path("out.gif"));
    EXPECT_EQ(gif["codec_name"].toString(), "gif");
    EXPECT_NEAR(gif["duration"].toString().toDouble(), 2.0, 0.1);
}

}  // namespace
