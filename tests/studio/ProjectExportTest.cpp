// The headless export of a saved project (--export-video OUT --project DIR) equals the studio's
// own export of that project, frame for frame.

#include <QProcess>
#include <fstream>
#include <limits>

#include "engine/media/VideoFrameGenerator.h"
#include "studio/ProjectTestSupport.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
using test::zoomBlock;
namespace fs = std::filesystem;

// The PSNR of each frame of `b` against the same frame of `a` (ffmpeg's psnr filter; inf for equal
// frames).
std::vector<double> framePsnr(const fs::path& a, const fs::path& b, const fs::path& scratch) {
    const fs::path stats = scratch / "psnr.txt";
    runFfmpeg({"-i", a.string(), "-i", b.string(), "-lavfi", "[0:v][1:v]psnr=stats_file=" + stats.string(),
               "-f", "null", "-"});
    std::ifstream in(stats);
    std::vector<double> values;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("psnr_avg:");
        if (at == std::string::npos) continue;
        const std::string value = line.substr(at + 9, line.find(' ', at) - at - 9);
        values.push_back(value == "inf" ? std::numeric_limits<double>::infinity() : std::stod(value));
    }
    return values;
}

struct HeadlessRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `lumaquill --export-video <video> --project <folder>` without a display, the data folder
// the test's own.
HeadlessRun exportProjectHeadless(const fs::path& folder, const fs::path& video, const fs::path& data) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(LUMAQUILL_EXECUTABLE),
                  {"--export-video", QString::fromStdString(video.string()), "--project",
                   QString::fromStdString(folder.string())});
    HeadlessRun run;
    if (!program.waitForFinished(300000)) return run;
    run.exitCode = program.exitCode();
    run.out = program.readAllStandardOutput().toStdString();
    run.err = program.readAllStandardError().toStdString();
    return run;
}

TEST_F(StudioProjectTest, HeadlessProjectExportEqualsTheStudiosExport) {
    ASSERT_TRUE(importMovie(*studio, StudioMedia::shared().indexed()));
    std::vector<InteractionEvent> clicks(2);
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        clicks[i].id = Uuid::random();
        clicks[i].kind = InteractionKind::click;
        clicks[i].t = 0.3 + 0.7 * i;
        clicks[i].x = 0.3 + 0.4 * i;
        clicks[i].y = 0.4;
    }
    studio->setEvents(clicks);
    studio->setFillerCuts({{Uuid::random(), 0.6, 0.9, "um", CutReason::filler, true}});
    studio->setAspectPreset(AspectPreset::wide16x9);
    studio->setDuration(1.5);
    studio->rebuildTimeline();
    const fs::path folder = dir / "Indexed.pelliwick";
    ASSERT_TRUE(save(*studio, folder));

    const fs::path fromStudio = dir / "studio.mp4";
    panels->answers.push_back(fromStudio);
    studio->exportCurrentMP4(false);
    ASSERT_TRUE(waitUntil([&] { return !studio->isExporting(); }, 300000));
    ASSERT_TRUE(studio->statusLabel().startsWith("Exported 1920×1080"))
        << studio->statusLabel().toStdString();

    const fs::path headless = dir / "headless.mp4";
    const HeadlessRun run = exportProjectHeadless(folder, headless, data);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string expectedStart = "{\"ok\":true,\"output\":\"" + headless.string() + "\",\"frames\":72,";
    EXPECT_EQ(run.out.rfind(expectedStart, 0), 0u) << run.out;  // 1.5 s less the 0.3 s cut, at 60 fps

    // The same pictures: two encodes of one project differ from run to run only in the last bit
    // of a few pixels (about 69 dB), a wrong cut, camera or look by far more.
    EXPECT_EQ(probeFile(headless).first(AVMEDIA_TYPE_VIDEO)->packetTimes.size(), 72u);
    const std::vector<double> psnr = framePsnr(fromStudio, headless, dir.path());
    ASSERT_EQ(psnr.size(), 72u);
    for (std::size_t i = 0; i < psnr.size(); ++i) EXPECT_GT(psnr[i], 55.0) << "frame " << i;

    // A project that cannot be opened fails with the reason, and writes nothing.
    fs::remove(folder / "media" / "indexed.mp4");
    const HeadlessRun refused = exportProjectHeadless(folder, dir / "x.mp4", data);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "ERROR: Failed to open --project at " + folder.string() + ": missing media/indexed.mp4\n");
    EXPECT_FALSE(fs::exists(dir / "x.mp4"));
}

// A trimmed project with a cut made by hand exports, headless, only the frames the studio keeps:
// the frame count, the length, and the movie frame shown at chosen times of the video say so.
TEST_F(StudioProjectTest, HeadlessExportKeepsOnlyTheTrimmedUncutPart) {
    ASSERT_TRUE(importMovie(*studio, StudioMedia::shared().indexed()));  // frame N shown from N / 10 s
    studio->setEvents({});
    studio->setFillerCuts({});
    SpringZoomSettings look = studio->zoomSettings();
    look.showCursorReticle = false;
    studio->setZoomSettings(look);
    studio->setDuration(3.0);
    ASSERT_TRUE(studio->edit(edits::TrimStartTo{0.5}));
    ASSERT_TRUE(studio->edit(edits::TrimEndTo{2.5}));
    ASSERT_TRUE(studio->edit(edits::AddManualCut{ManualCut{Uuid::random(), 1.0, 1.5, true}}));
    EXPECT_DOUBLE_EQ(studio->effectiveDuration(), 1.5);
    const fs::path folder = dir / "Trimmed.pelliwick";
    ASSERT_TRUE(save(*studio, folder));

    const fs::path headless = dir / "trimmed.mp4";
    const HeadlessRun run = exportProjectHeadless(folder, headless, data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string& out = run.out;
    // 0.5 ... 1.0 and 1.5 ... 2.5 s of the take, at 60 fps.
    EXPECT_EQ(out.rfind("{\"ok\":true,\"output\":\"" + headless.string() + "\",\"frames\":90,", 0), 0u)
        << out;
    EXPECT_EQ(probeFile(headless).first(AVMEDIA_TYPE_VIDEO)->packetTimes.size(), 90u);

    // The movie's frame inside the window (away from the middle, where a cursor could be drawn).
    VideoFrameGenerator exported(headless, 0.001);
    const auto shownAt = [&](int outputFrame) {
        const QImage picture = exported.copyImage((outputFrame + 0.25) / 60.0);
        return frameIndex(picture.copy(picture.width() * 2 / 5, picture.height() * 2 / 5, 4, 4));
    };
    const struct {
        int outputFrame;
        int movieFrame;
    } shown[] = {{0, 5}, {29, 9}, {30, 15}, {60, 20}, {89, 24}};
    for (const auto& c : shown) EXPECT_EQ(shownAt(c.outputFrame), c.movieFrame) << "frame " << c.outputFrame;
}

// A project with a 2x range exports, headless, one frame in two of that range: the video is
// shorter by half the range, the movie frames shown skip accordingly, and the sound lasts as long as
// the video with its tone at the same pitch in the sped-up part.
TEST_F(StudioProjectTest, HeadlessExportPlaysASpedUpRangeFasterWithItsPitchKept) {
    ASSERT_TRUE(importMovie(*studio, StudioMedia::shared().indexed()));  // frame N shown from N / 10 s
    studio->setEvents({});
    studio->setFillerCuts({});
    SpringZoomSettings look = studio->zoomSettings();
    look.showCursorReticle = false;
    studio->setZoomSettings(look);
    studio->setDuration(3.0);
    fs::create_directories(workingFolder());
    const fs::path voice = workingFolder() / "cleaned-speed.wav";
    writeTone(voice, 440, 3.0);
    studio->setCleanedAudioURL(voice);
    ASSERT_TRUE(studio->edit(edits::SetSpeed{1.0, 2.0, 2}));
    EXPECT_DOUBLE_EQ(studio->effectiveDuration(), 2.5);
    const fs::path folder = dir / "Speed.pelliwick";
    ASSERT_TRUE(save(*studio, folder));

    const fs::path headless = dir / "speed.mp4";
    const HeadlessRun run = exportProjectHeadless(folder, headless, data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string& out = run.out;
    // 0 ... 1 s, 1 ... 2 s at one frame in two, 2 ... 3 s: 60 + 30 + 60 frames.
    EXPECT_EQ(out.rfind("{\"ok\":true,\"output\":\"" + headless.string() + "\",\"frames\":150,", 0), 0u)
        << out;
    const FileProbe probe = probeFile(headless);
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_VIDEO)->packetTimes.size(), 150u);
    const auto sound = probe.first(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(sound);
    const double soundEnd = *std::max_element(sound->packetEnds.begin(), sound->packetEnds.end());
    EXPECT_NEAR(soundEnd, 2.5, 1024.0 / 48000 + 1e-6);
    EXPECT_NEAR(toneFrequency(headless, 1.1, 1.4), 440, 440 * 0.03);  // inside the sped-up part

    VideoFrameGenerator exported(headless, 0.001);
    const auto shownAt = [&](int outputFrame) {
        const QImage picture = exported.copyImage((outputFrame + 0.25) / 60.0);
        return frameIndex(picture.copy(picture.width() * 2 / 5, picture.height() * 2 / 5, 4, 4));
    };
    const struct {
        int outputFrame;
        int movieFrame;
    } shown[] = {{59, 9}, {60, 10}, {75, 15}, {89, 19}, {90, 20}, {149, 29}};
    for (const auto& c : shown) EXPECT_EQ(shownAt(c.outputFrame), c.movieFrame) << "frame " << c.outputFrame;
}

// A zoom block made by hand is in the headless export: inside it the picture is zoomed by the
// block's depth onto its focus point, before it the whole window shows. Measured on a movie with a
// white stripe at 0.45 ... 0.55 of its width, along a row of the exported frame.
TEST_F(StudioProjectTest, HeadlessExportZoomsIntoTheUsersBlock) {
    ASSERT_TRUE(importMovie(*studio, StudioMedia::shared().stripe()));
    studio->setEvents({});
    studio->setFillerCuts({});
    SpringZoomSettings look = studio->zoomSettings();
    look.showCursorReticle = false;
    look.backdrop = BackdropStyle::obsidianMatte;  // dark: only the stripe is bright
    studio->setZoomSettings(look);
    studio->setDuration(3.0);
    ASSERT_TRUE(studio->edit(edits::AddZoomBlock{zoomBlock(Uuid::random(), 1.0, 2.8, 2.0, 0.4, 0.5)}));
    const fs::path folder = dir / "Zoomed.pelliwick";
    ASSERT_TRUE(save(*studio, folder));

    const fs::path headless = dir / "zoomed.mp4";
    const HeadlessRun run = exportProjectHeadless(folder, headless, data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("{\"ok\":true,\"output\":\"" + headless.string() + "\",\"frames\":180,", 0), 0u)
        << run.out;

    // The first and last bright column along the row at 30 % of the frame's height.
    VideoFrameGenerator exported(headless, 0.001);
    const auto stripeAt = [&](double t) {
        const QImage picture = exported.copyImage(t);
        const int y = picture.height() * 3 / 10;
        int first = -1, last = -1;
        for (int x = 0; x < picture.width(); ++x) {
            if (qGray(picture.pixel(x, y)) < 128) continue;
            if (first < 0) first = x;
            last = x + 1;
        }
        return std::pair{first, last};
    };
    const auto [restLeft, restRight] = stripeAt(0.5);
    ASSERT_GT(restRight - restLeft, 20);
    // The window's place on the frame, from the stripe at rest.
    const double windowWidth = (restRight - restLeft) / 0.1;
    const double windowLeft = restLeft - 0.45 * windowWidth;
    const auto [left, right] = stripeAt(2.5);
    EXPECT_NEAR(double(right - left) / (restRight - restLeft), 2.0, 0.08);
    // Zoom 2 onto x = 0.4 shows 0.15 ... 0.65 of the movie: the stripe at 0.6 ... 0.8 of the window.
    EXPECT_NEAR((left - windowLeft) / windowWidth, 0.6, 0.015);
    EXPECT_NEAR((right - windowLeft) / windowWidth, 0.8, 0.015);
}

}  // namespace
}  // namespace lumaquill
