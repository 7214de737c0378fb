// The headless export against hostile input: each failure prints its one line, exits 1 and leaves
// the folder as it was (an earlier export at the output path included); signals leave no
// temporary file; source frames are shown upright and never before their time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include "app/HeadlessExport.h"
#include "app/LumaquillProcess.h"
#include "common/SmallDisk.h"

namespace {

using lumaquill::test::ProcessRun;
using lumaquill::test::runLumaquillProcess;

// Written to out.mp4 before each fixture test. Every refused or interrupted run must leave exactly
// these bytes in place.
const QByteArray kEarlierExport = "an earlier export the user keeps";

// Runs ffmpeg quietly and overwriting (-y). It fails on a two-minute timeout or a non-zero status
// and prints ffmpeg's error output.
void runFfmpeg(const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-y"} + arguments);
    ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

// Every frame of a video scaled down to 16 x 9 RGB pixels (flat areas keep their colour).
constexpr int kGridWidth = 16, kGridHeight = 9;
// Decodes every frame, scales it to 16 × 9 and reads it as raw RGB24, so each frame is 16 × 9 × 3
// = 432 bytes. The loop condition drops any incomplete bytes left at the end.
std::vector<QByteArray> gridFrames(const QString& file) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", file, "-vf", "scale=16:9", "-f", "rawvideo", "-pix_fmt",
                            "rgb24", "-"});
    EXPECT_TRUE(ffmpeg.waitForFinished(120000));
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    const int frameBytes = kGridWidth * kGridHeight * 3;
    std::vector<QByteArray> frames;
    for (int at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
        frames.push_back(bytes.mid(at, frameBytes));
    return frames;
}

// 'r', 'b' or '?' for the grid pixel (x, y).
char colourAt(const QByteArray& frame, int x, int y) {
    // The offset is (y × 16 + x) × 3; for example, the centre (8, 4) starts at byte (4 × 16 + 8) ×
    // 3 = 216.
    const auto* p = reinterpret_cast<const unsigned char*>(frame.constData()) + (y * kGridWidth + x) * 3;
    // The wide thresholds allow for compression: strong red with weak blue counts as 'r', and the
    // reverse counts as 'b'. Green is not checked.
    if (p[0] > 180 && p[2] < 70) return 'r';
    if (p[2] > 180 && p[0] < 70) return 'b';
    return '?';
}

// Streams are keyed by codec_type, so a later stream of the same type replaces an earlier one.
// ffprobe gives each duration as a string.
QJsonObject probeStreams(const QString& file) {
    QProcess ffprobe;
    ffprobe.start("ffprobe",
                  {"-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "json", file});
    EXPECT_TRUE(ffprobe.waitForFinished(60000));
    QJsonObject byType;
    for (const auto& stream : QJsonDocument::fromJson(ffprobe.readAllStandardOutput())["streams"].toArray()) {
        byType[stream.toObject()["codec_type"].toString()] = stream.toObject();
    }
    return byType;
}

// Every test starts with a fresh temporary folder in which out.mp4 holds kEarlierExport, so each
// failure can be checked against the untouched earlier file.
class HeadlessExportFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        output = path("out.mp4");
        write("out.mp4", kEarlierExport);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Returns the full path so the caller can use it in both arguments and expected messages. A
    // file that fails to open is recorded as a test failure.
    QString write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        // A file that cannot be opened reads as empty; a missing out.mp4 therefore fails the
        // comparison with kEarlierExport.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // All names in the folder, hidden ones included.
    QStringList entries() const {
        // Hidden names are included so that the dot-prefixed .part temporary files are seen.
        // Sorting by name makes two listings comparable with ==.
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // One failing run: status 1, nothing on standard output, exactly `message` on standard error,
    // and the folder as it was.
    void expectRefused(const QStringList& arguments, const QString& message) {
        const QStringList before = entries();
        // Allows up to five minutes for the run.
        const ProcessRun run = runLumaquillProcess(arguments, 300000);
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_EQ(QString::fromUtf8(run.err), message);
        // Comparing the listing before and after catches both added entries, such as a leftover
        // .part file, and removed ones.
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(read("out.mp4"), kEarlierExport);
    }

    QTemporaryDir dir;
    QString output;
};

QByteArray event(const QByteArray& t, const QByteArray& x, const QByteArray& extra = {}) {
    // The t and x values are spliced in as raw text, so a number beyond a double, such as 1e400,
    // reaches the parser exactly as written. `extra` must begin with a comma.
    return R"({"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","t":)" + t + R"(,"x":)" + x +
           R"(,"y":0.5,"kind":"click","axRole":"AXButton","axTitle":"","appName":"A","windowTitle":"")" +
           extra + "}";
}

TEST_F(HeadlessExportFaults, EventsFilesThatCannotBeReadFailWithMessageC) {
    // Each of these three files has one number beyond a double's range: in t, in x, and in
    // zoomHint, a member the row calls unknown. All three must fail with the parser's overflow
    // message.
    const QString hugeTime = write("time.json", "[" + event("1e400", "0.5") + "]");
    const QString hugeMember = write("member.json", "[" + event("1", "-1e400") + "]");
    const QString hugeUnknown = write("unknown.json", "[" + event("1", "0.5", R"(,"zoomHint":1e999)") + "]");
    const QString tooLarge = path("large.json");
    {
        QFile file(tooLarge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize makes a file one byte over kMaxEventsFileBytes without writing any content; the
        // row name puts that limit at 64 MiB.
        ASSERT_TRUE(file.resize(static_cast<qint64>(lumaquill::kMaxEventsFileBytes) + 1));
    }
    // A folder with a JSON file's name, which must fail with "Is a directory".
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.json"));
    const QString prefix = "ERROR: Failed to decode --events JSON at ";
    const QString overflow =
        ": the file holds a value that cannot be read ([json.exception.out_of_range.406] number "
        "overflow parsing ";

    const struct {
        const char* name;
        QString events;
        QString message;
    } cases[] = {
        {"a time beyond a double", hugeTime, prefix + hugeTime + overflow + "'1e400')\n"},
        {"a member beyond a double", hugeMember, prefix + hugeMember + overflow + "'-1e400')\n"},
        {"an unknown member beyond a double", hugeUnknown, prefix + hugeUnknown + overflow + "'1e999')\n"},
        {"an endless device", "/dev/zero", prefix + "/dev/zero: file too large\n"},
        {"one byte over 64 MiB", tooLarge, prefix + tooLarge + ": file too large\n"},
        {"a folder", path("folder.json"), prefix + path("folder.json") + ": Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A duration of 0.1 s keeps the export short.
        expectRefused({"--export-video", output, "--events", c.events, "--duration", "0.1"}, c.message);
    }
}

TEST_F(HeadlessExportFaults, InputsThatCannotBeExportedAreRefusedBeforeAnythingIsWritten) {
    const QString text = write("notes.txt", "hello, this is not a movie\n");
    // Half a second of sound with no video stream, for the "no video stream" row.
    runFfmpeg({"-f", "lavfi", "-i", "sine=d=0.5", path("sound.wav")});
    runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x96:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
               path("m.mp4")});
    // +faststart moves the MP4 index to the front, so f.mp4 has its index first while m.mp4 has it
    // at the end. Cutting m.mp4 at 20000 bytes therefore loses its index, and cutting f.mp4 at
    // 3000 bytes keeps the index but no frame.
    runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x96:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
               "-movflags", "+faststart", path("f.mp4")});
    // Cut short: the index at the end is missing / the index is there but no frame is.
    const QString truncated = write("truncated.mp4", read("m.mp4").left(20000));
    const QString noFrames = write("no-frames.mp4", read("f.mp4").left(3000));
    // The uncut movies are removed so that only the prepared inputs remain in the folder.
    QFile::remove(path("m.mp4"));
    QFile::remove(path("f.mp4"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("clips"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mp4"));
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(path("whole.png")));
    // The first 600 bytes of a valid PNG: the file starts like a PNG but cannot be fully decoded.
    const QString brokenPng = write("broken.png", read("whole.png").left(600));
    QFile::remove(path("whole.png"));

    const QString video = "ERROR: Failed to open --source-video at ";
    // In the first row, 1e9 s at 60 fps would be 6 × 10¹⁰ frames, far beyond the 20736000-frame
    // limit (96 hours at 60 fps). That limit is the reason for its refusal.
    const struct {
        const char* name;
        QStringList arguments;
        QString message;
    } cases[] = {
        {"a duration the timeline baker refuses",
         {"--export-video", output, "--duration", "1e9"},
         "ERROR: timeline of 1000000000.000000 s at 60 fps exceeds 20736000 frames\n"},
        {"a missing video",
         {"--export-video", output, "--source-video", path("missing.mp4")},
         video + path("missing.mp4") + ": No such file or directory\n"},
        {"a folder as video",
         {"--export-video", output, "--source-video", path("clips")},
         video + path("clips") + ": Is a directory\n"},
        {"a text file as video",
         {"--export-video", output, "--source-video", text},
         video + text + ": Invalid data found when processing input\n"},
        {"a sound file as video",
         {"--export-video", output, "--source-video", path("sound.wav")},
         video + path("sound.wav") + ": no video stream\n"},
        {"a movie without its index",
         {"--export-video", output, "--source-video", truncated},
         video + truncated + ": Invalid data found when processing input\n"},
        {"a movie without frames",
         {"--export-video", output, "--source-video", noFrames},
         video + noFrames + ": no video frame can be decoded\n"},
        {"a folder as output",
         {"--export-video", path("folder.mp4"), "--duration", "0.1"},
         "ERROR: filesystem error: cannot write the output file: Is a directory [" + path("folder.mp4") +
             "]\n"},
        {"a truncated PNG: message A alone",
         {"--export-video", output, "--source-image", brokenPng},
         "ERROR: Failed to decode --source-image at " + brokenPng + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.arguments, c.message);
    }
    // For the folder-as-output row, nothing may be left inside the folder either, since entries()
    // lists only the top level.
    EXPECT_TRUE(QDir(path("folder.mp4")).isEmpty());
}

TEST_F(HeadlessExportFaults, SourceImageLargerThanATextureIsScaledToFit) {
    QImage wide(16400, 48, QImage::Format_RGB32);  // wider than the 16384-pixel texture limit
    wide.fill(QColor(230, 20, 20));
    ASSERT_TRUE(wide.save(path("wide.png")));
    const ProcessRun run = runLumaquillProcess(
        {"--export-video", output, "--source-image", path("wide.png"), "--duration", "0.1", "--raw"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray());
    // 0.1 s at 60 fps is 6 frames.
    EXPECT_TRUE(run.out.contains(",\"frames\":6,")) << run.out.toStdString();
    const auto frames = gridFrames(output);
    ASSERT_EQ(frames.size(), 6u);
    // A red centre shows the over-wide picture was scaled and drawn, not dropped.
    EXPECT_EQ(colourAt(frames[3], 8, 4), 'r');
    // Only the output and the input remain, so no temporary file is left behind.
    EXPECT_EQ(entries(), (QStringList{"out.mp4", "wide.png"}));
}

TEST_F(HeadlessExportFaults, InterruptedExportsLeaveNoTemporaryFile) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        QProcess process;
        lumaquill::test::prepareLumaquill(process);
        process.setArguments({"--export-video", output});  // the demo: long enough to be interrupted
        process.start();
        ASSERT_TRUE(process.waitForStarted());

        // Wait until frames are being written into the hidden temporary file.
        QElapsedTimer waited;
        waited.start();
        bool writing = false;
        // Polls every 50 ms, for up to two minutes, until a non-empty .part file appears, meaning
        // the export has started writing frames. The loop also stops if the process ends first.
        while (!writing && waited.elapsed() < 120000 && process.state() == QProcess::Running) {
            for (const QString& name : entries()) {
                if (name.endsWith(".part") && QFileInfo(path(name)).size() > 0) writing = true;
            }
            QThread::msleep(50);
        }
        ASSERT_TRUE(writing);
        ::kill(static_cast<pid_t>(process.processId()), signalNumber);
        ASSERT_TRUE(process.waitForFinished(60000));
        const ProcessRun run = lumaquill::test::finishedRun(process);
        EXPECT_TRUE(run.signalled);
        // A signalled run is expected to report the signal number as its code, for example 2 for
        // SIGINT and 15 for SIGTERM on Linux.
        EXPECT_EQ(run.exitCode, signalNumber);
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_EQ(run.err, QByteArray());
        // Only out.mp4 remains, still with its old bytes, so the program must remove its temporary
        // file on both SIGINT and SIGTERM.
        EXPECT_EQ(entries(), QStringList{"out.mp4"});
        EXPECT_EQ(read("out.mp4"), kEarlierExport);
    }
}

// Together the rows require that a .part file be removed only if all of these hold: its name is a
// dot, an output name, ten lowercase letters or digits and ".part"; it is two hours old; no
// process holds a lock on it; it is not a link; and, as root, it is not owned by another user.
TEST_F(HeadlessExportFaults, StaleTemporaryFilesOfKilledExportsAreRemoved) {
    const QDateTime twoHoursAgo = QDateTime::currentDateTime().addSecs(-2 * 3600);
    auto age = [&](const QString& name) {
        QFile file(path(name));
        // The file is opened for reading and writing because setFileTime works on an open file; it
        // moves the modification time back two hours.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(twoHoursAgo, QFileDevice::FileModificationTime));
    };
    QTemporaryDir elsewhere;
    // A file outside the folder for the link to point to, so a removal made through the link would
    // be detected.
    const QString target = elsewhere.filePath("target");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone else's file");
    }

    const struct {
        QString name;
        bool old;
        bool removed;
    } cases[] = {
        {".out.mp4.k3j9x0a1zq.part", true, true},    // left by a killed export of this output
        {".other.mp4.0123456789.part", true, true},  // left by a killed export to another name
        {".out.mp4.b7c8d9e0f1.part", false, false},  // an export still writing (it holds the lock)
        {".out.mp4.c4d5e6f7a8.part", true, false},   // an export still writing for hours
        {".out.mp4.K3J9X0A1ZQ.part", true, false},   // not a name this program makes
        {".out.mp4.k3j9x.part", true, false},
        {"out.mp4.k3j9x0a1zq.part", true, false},
        {"download.part", true, false},
    };
    for (const auto& c : cases) {
        write(c.name, "partial");
        if (c.old) age(c.name);
    }
    // A running export holds a lock on its temporary file for as long as it writes.
    std::vector<int> held;
    for (const char* name : {".out.mp4.b7c8d9e0f1.part", ".out.mp4.c4d5e6f7a8.part"}) {
        // Both descriptors keep their exclusive locks until the end of the test. The older of the
        // two files must survive because of its lock, even though it is old enough to be removed.
        held.push_back(::open(path(name).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0);
    }
    // A link with a temporary file's name is not a temporary file, whatever it points to.
    ASSERT_TRUE(QFile::link(target, path(".link.mp4.aaaaaaaaaa.part")));
    // Only root can give a file to another user, so without root the foreign-owner case is
    // skipped.
    const bool root = ::geteuid() == 0;
    if (root) {
        write(".foreign.mp4.bbbbbbbbbb.part", "another user's");
        age(".foreign.mp4.bbbbbbbbbb.part");
        ASSERT_EQ(::chown(path(".foreign.mp4.bbbbbbbbbb.part").toLocal8Bit().constData(), 4321, 4321), 0);
    }

    // This short export does the cleaning; it does not need to write to any of the stale names.
    const ProcessRun run = runLumaquillProcess({"--export-video", output, "--duration", "0.1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const auto& c : cases) EXPECT_EQ(QFile::exists(path(c.name)), !c.removed) << c.name.toStdString();
    // The link must still exist as a link, and the file it points to must be untouched.
    EXPECT_TRUE(QFileInfo(path(".link.mp4.aaaaaaaaaa.part")).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
    if (root) EXPECT_TRUE(QFile::exists(path(".foreign.mp4.bbbbbbbbbb.part")));
    for (const int fd : held) ::close(fd);
}

TEST_F(HeadlessExportFaults, AKilledExportLeavesTheEarlierFileAndTheNextExportRemovesItsTemporaryFile) {
    QProcess process;
    lumaquill::test::prepareLumaquill(process);
    process.setArguments({"--export-video", output});  // the demo: long enough to be killed mid-way
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    QString temporary;
    while (temporary.isEmpty() && waited.elapsed() < 120000 && process.state() == QProcess::Running) {
        for (const QString& name : entries()) {
            if (name.endsWith(".part") && QFileInfo(path(name)).size() > 0) temporary = name;
        }
        QThread::msleep(50);
    }
    ASSERT_FALSE(temporary.isEmpty());
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(60000));

    // Nothing could clean up: the temporary file stays, named after the output it was for.
    EXPECT_EQ(entries(), (QStringList{temporary, "out.mp4"}));
    EXPECT_TRUE(temporary.startsWith(".out.mp4.")) << temporary.toStdString();
    EXPECT_EQ(read("out.mp4"), kEarlierExport);

    // The next export into the folder knows it as left behind (no process holds it) and removes it.
    QThread::msleep(2500);
    // The temporary file is only seconds old, unlike the two-hour-old files of the stale-file
    // test, and it must still be removed.
    const ProcessRun run = runLumaquillProcess({"--export-video", output, "--duration", "0.1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(entries(), QStringList{"out.mp4"});
    // The new export has replaced the earlier file.
    EXPECT_NE(read("out.mp4"), kEarlierExport);
}

TEST(HeadlessExportFullDisk, FailsWithTheCauseAndLeavesTheEarlierExport) {
    QTemporaryDir inputs;
    runFfmpeg({"-f", "lavfi", "-i", "sine=d=1", inputs.filePath("voice.wav")});
    const struct {
        const char* name;
        QStringList extra;
    } cases[] = {
        {"a silent export", {}},
        {"an export with sound (the mux)", {"--audio", inputs.filePath("voice.wav")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A disk of 8u << 20 = 8388608 bytes. Without root it cannot be mounted, and the test is
        // skipped.
        lumaquill::test::SmallDisk disk(8u << 20);
        if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
        const QString output = QString::fromStdString((disk / "out.mp4").string());
        {
            QFile file(output);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kEarlierExport);
        }
        disk.fill(2048);
        const ProcessRun run =
            runLumaquillProcess(QStringList{"--export-video", output, "--duration", "0.5"} + c.extra);
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_EQ(QString::fromUtf8(run.err), "ERROR: Video export failed: No space left on device\n");
        const QStringList left =
            QDir(QString::fromStdString(disk.path().string()))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        // Apart from the earlier export, the only entry is the disk's filler, so no .part file may
        // be left after the failure.
        EXPECT_EQ(left, (QStringList{"filler", "out.mp4"}));
        QFile earlier(output);
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), kEarlierExport);
    }
}

TEST_F(HeadlessExportFaults, SourceFramesAreUprightAndNeverShownBeforeTheirTime) {
    // A red frame at 0 s, then blue frames from 0.4 s on: a gap in the timestamps. Frame i of the
    // export (at i / 60 s) may show a frame up to half a frame later, so blue begins at frame 24.
    runFfmpeg({"-f", "lavfi", "-i", "color=red:s=32x32:r=10:d=0.1", "-f", "lavfi", "-i",
               "color=blue:s=32x32:r=10:d=0.5", "-filter_complex",
               "[0][1]concat=n=2:v=1,setpts='if(eq(N,0),0,PTS+0.4/TB)'", "-fps_mode", "passthrough", "-c:v",
               "libx264", "-pix_fmt", "yuv420p", path("gap.mp4")});
    // 60 frames per second, red and blue in turn: a source at the export's own rate.
    runFfmpeg({"-f", "lavfi", "-i",
               "color=black:s=32x32:r=60:d=0.25,format=rgb24,geq=r='if(mod(N,2),0,255)':g=0:"
               "b='if(mod(N,2),255,0)'",
               "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv444p", path("steady.mp4")});
    // Stored as 64 x 32, red left and blue right, with a display matrix of a quarter turn: upright
    // it is blue above red.
    runFfmpeg({"-f", "lavfi", "-i",
               "color=red:s=32x32:r=30:d=0.2[a];color=blue:s=32x32:r=30:d=0.2[b];[a][b]hstack", "-c:v",
               "libx264", "-pix_fmt", "yuv420p", path("plain.mp4")});
    runFfmpeg({"-i", path("plain.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90", path("turned.mp4")});

    // 1 s at 60 fps gives 60 frames. Frame i is at i / 60 s and may show a frame up to 1/120 s
    // later. Frame 23 reaches 23/60 + 1/120 ≈ 0.392 s, before the blue at 0.4 s, so it stays red;
    // frame 24 is at 0.4 s, so it is blue.
    QString gapFrames(24, 'r');
    gapFrames += QString(36, 'b');
    QString steadyFrames;
    // 0.25 s at 60 fps gives 15 frames that alternate r, b, r…, so each output frame must show its
    // own source frame and not its neighbour.
    for (int i = 0; i < 15; ++i) steadyFrames += i % 2 ? 'b' : 'r';
    const struct {
        const char* name;
        QString source;
        QString duration;
        QString centre;       // the colour of each output frame's centre
        QString top, bottom;  // of the first frame, a quarter from the top and from the bottom
    } cases[] = {
        {"a gap in the timestamps", path("gap.mp4"), "1", gapFrames, "r", "r"},
        {"a source at the export's rate", path("steady.mp4"), "0.25", steadyFrames, "r", "r"},
        {"a turned source", path("turned.mp4"), "0.1", "", "b", "r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessRun run = runLumaquillProcess(
            {"--export-video", output, "--source-video", c.source, "--duration", c.duration, "--raw"});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, QByteArray());
        const auto frames = gridFrames(output);
        ASSERT_FALSE(frames.empty());
        // Rows with an empty centre string skip the per-frame check; for the turned source only
        // the first frame is checked.
        if (!c.centre.isEmpty()) {
            QString centre;
            for (const auto& frame : frames) centre += colourAt(frame, 8, 4);
            EXPECT_EQ(centre, c.centre);
        }
        // Grid rows 2 and 6 of 9 lie about a quarter from the top and from the bottom. For the
        // turned source they must be blue and red, which shows the picture was rotated upright.
        EXPECT_EQ(QString(colourAt(frames[0], 8, 2)), c.top);
        EXPECT_EQ(QString(colourAt(frames[0], 8, 6)), c.bottom);
    }
}

TEST_F(HeadlessExportFaults, AudioOptionAddsTheSourcesOrAFilesSound) {
    // talk.mp4 is one second of red with 440 Hz AAC sound, silent.mp4 has no audio stream, and
    // voice.wav lasts 3 s, longer than the 0.5 s export.
    runFfmpeg({"-f", "lavfi", "-i", "color=red:s=64x48:r=30:d=1", "-f", "lavfi", "-i", "sine=f=440:d=1",
               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path("talk.mp4")});
    runFfmpeg({"-f", "lavfi", "-i", "color=blue:s=64x48:r=30:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
               path("silent.mp4")});
    runFfmpeg({"-f", "lavfi", "-i", "sine=f=300:d=3", path("voice.wav")});
    const QString text = write("notes.txt", "not a sound\n");

    // Sound from the source video, and from a file longer than the video (cut to its length).
    const struct {
        const char* name;
        QStringList extra;
    } withSound[] = {
        {"the source's own sound", {"--source-video", path("talk.mp4"), "--audio", "source"}},
        {"a sound file", {"--audio", path("voice.wav")}},
    };
    for (const auto& c : withSound) {
        SCOPED_TRACE(c.name);
        // A successful run replaces out.mp4, so the earlier export is written again before each
        // one.
        write("out.mp4", kEarlierExport);
        const ProcessRun run = runLumaquillProcess(
            QStringList{"--export-video", output, "--duration", "0.5", "--raw"} + c.extra);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, QByteArray());
        // 0.5 s at 60 fps is 30 frames.
        EXPECT_TRUE(run.out.contains(",\"frames\":30,")) << run.out.toStdString();
        const QJsonObject streams = probeStreams(output);
        ASSERT_TRUE(streams.contains("video"));
        ASSERT_TRUE(streams.contains("audio"));
        // The sound must be cut to the export's 0.5 s, within 0.05 s, even though talk.mp4 runs 1
        // s and voice.wav 3 s.
        EXPECT_NEAR(streams["audio"]["duration"].toString().toDouble(), 0.5, 0.05);
        EXPECT_EQ(entries().filter(".part").size(), 0) << entries().join(' ').toStdString();
    }

    // The last successful run replaced out.mp4; writing the earlier export back keeps
    // expectRefused's comparison with kEarlierExport valid.
    write("out.mp4", kEarlierExport);
    const QString audio = "ERROR: Failed to open --audio at ";
    const struct {
        const char* name;
        QStringList extra;
        QString message;
    } refused[] = {
        {"source without a video", {"--audio", "source"}, "ERROR: --audio source needs --source-video\n"},
        {"a video without sound",
         {"--source-video", path("silent.mp4"), "--audio", "source"},
         audio + path("silent.mp4") + ": no audio stream\n"},
        {"a missing file",
         {"--audio", path("missing.wav")},
         audio + path("missing.wav") + ": No such file or directory\n"},
        {"a text file", {"--audio", text}, audio + text + ": Invalid data found when processing input\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        expectRefused(QStringList{"--export-video", output, "--duration", "0.5"} + c.extra, c.message);
    }
}

}  // namespace
