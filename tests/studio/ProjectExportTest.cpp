// The headless export of a saved project (--export-video OUT --project DIR) equals the studio's
// own export of that project, frame for frame.

#include <QProcess>
#include <fstream>
#include <limits>

#include "studio/ProjectTestSupport.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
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
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(LUMAQUILL_EXECUTABLE),
                  {"--export-video", QString::fromStdString(headless.string()), "--project",
                   QString::fromStdString(folder.string())});
    ASSERT_TRUE(program.waitForFinished(300000));
    const std::string out = program.readAllStandardOutput().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const std::string expectedStart = "{\"ok\":true,\"output\":\"" + headless.string() + "\",\"frames\":72,";
    EXPECT_EQ(out.rfind(expectedStart, 0), 0u) << out;  // 1.5 s less the 0.3 s cut, at 60 fps

    // The same pictures: two encodes of one project differ from run to run only in the last bit
    // of a few pixels (about 69 dB), a wrong cut, camera or look by far more.
    EXPECT_EQ(probeFile(headless).first(AVMEDIA_TYPE_VIDEO)->packetTimes.size(), 72u);
    const std::vector<double> psnr = framePsnr(fromStudio, headless, dir.path());
    ASSERT_EQ(psnr.size(), 72u);
    for (std::size_t i = 0; i < psnr.size(); ++i) EXPECT_GT(psnr[i], 55.0) << "frame " << i;

    // A project that cannot be opened fails with the reason, and writes nothing.
    fs::remove(folder / "media" / "indexed.mp4");
    program.start(QStringLiteral(LUMAQUILL_EXECUTABLE),
                  {"--export-video", QString::fromStdString((dir / "x.mp4").string()), "--project",
                   QString::fromStdString(folder.string())});
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardError().toStdString(),
              "ERROR: Failed to open --project at " + folder.string() + ": missing media/indexed.mp4\n");
    EXPECT_FALSE(fs::exists(dir / "x.mp4"));
}

}  // namespace
}  // namespace lumaquill
