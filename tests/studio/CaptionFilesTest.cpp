/*
 * Writes SRT and WebVTT captions through writeCaptionFiles, with every time passed through a
 * StudioTimeline's exportTimeAt. It then checks the exact file text and the cue times that ffprobe
 * reads back from the files. The second test drives exportTimeAt on its own over overlapping,
 * switched-off and out-of-range cuts and times.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/bridge/ChildProcess.h"
#include "engine/bridge/FakeEngine.h"
#include "engine/model/Uuid.h"
#include "studio/CaptionFiles.h"
#include "studio/StudioTimeline.h"

namespace lumaquill {
namespace {

using testing::TemporaryDirectory;
namespace fs = std::filesystem;

struct Cue {
    double start;
    double end;
};

// The cues FFmpeg's subtitle demuxer reads from the file, and the format it recognised.
std::pair<std::string, std::vector<Cue>> probeCues(const fs::path& file) {
    // Asks ffprobe for JSON with the format and every packet; each subtitle packet is one cue.
    const ChildProcessResult run =
        runChildProcess(LUMAQUILL_FFPROBE_PROGRAM,
                        {"-v", "error", "-of", "json", "-show_format", "-show_packets", file.string()});
    // This is EXPECT rather than ASSERT, since ASSERT macros only compile in functions returning
    // void; a failed run still reaches the parse below.
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    // Parsing without exceptions gives a discarded value on bad output. The check below then
    // returns an empty format and no cues, so the caller's size assertion fails instead of the
    // test throwing.
    const nlohmann::json probed = nlohmann::json::parse(run.standardOutput, nullptr, false);
    if (!probed.is_object()) return {};
    std::vector<Cue> cues;
    for (const nlohmann::json& packet : probed.value("packets", nlohmann::json::array())) {
        // ffprobe writes times as strings; a missing member reads as 0, and a cue's end is its
        // start plus its duration.
        const double start = std::stod(packet.value("pts_time", "0"));
        cues.push_back({start, start + std::stod(packet.value("duration_time", "0"))});
    }
    return {probed["format"].value("format_name", ""), cues};
}

TEST(CaptionFiles, ExportedTimesSkipTheCutsAndFFmpegReadsBothFormats) {
    StudioTimeline timeline;
    StudioTimeline::Inputs inputs;
    inputs.duration = 6.0;
    inputs.autoCutFillers = true;
    // Only the silence region counts: cutting 2.4 to 3.4 moves every later time back by 1.0.
    inputs.fillerCuts = {
        FillerCutRegion{Uuid::random(), 2.4, 3.4, "[silence 1.00s]", CutReason::silence, true},
        FillerCutRegion{Uuid::random(), 0.1, 0.3, "\"Um,\"", CutReason::filler, false},  // off: kept
    };
    timeline.update(inputs);
    const ExportTimeMap toExport = [&](double t) { return timeline.exportTimeAt(t); };

    // Traced through the cut: 2.0-3.0 ends inside it, so its end maps to 2.4. 2.6-3.2 maps to
    // 2.4-2.4 and is dropped. 4.0-5.0 becomes 3.0-4.0.
    const std::vector<CaptionSegment> english = {
        {0.5, 1.5, "Open the panel"},
        {2.0, 3.0, "Then save & <close>\n\nit"},  // runs into the cut: ends where the cut begins
        {2.6, 3.2, "all inside the cut"},         // gone
        {3.2, 3.6, ""},                           // no text: left out
        {4.0, 5.0, "Done"},
    };
    // Japanese has no segments and gets no file; German's 4.0-5.5 becomes 3.0-4.5.
    const std::map<std::string, std::vector<CaptionSegment>> byLanguage = {
        {"en", english}, {"de", {{4.0, 5.5, "Fertig"}}}, {"ja", {}}};
    TemporaryDirectory dir;
    const std::vector<fs::path> written = writeCaptionFiles(dir.path(), "tour", byLanguage, toExport);
    EXPECT_EQ(written, (std::vector<fs::path>{dir / "tour.de.srt", dir / "tour.de.vtt", dir / "tour.en.srt",
                                              dir / "tour.en.vtt"}));

    // Cues are numbered 1 to 3 after the drops and use a comma before the milliseconds. The blank
    // line inside the text is closed up, since a blank line ends an SRT cue.
    EXPECT_EQ(testing::readText(dir / "tour.en.srt"),
              "1\n00:00:00,500 --> 00:00:01,500\nOpen the panel\n\n"
              "2\n00:00:02,000 --> 00:00:02,400\nThen save & <close>\nit\n\n"
              "3\n00:00:03,000 --> 00:00:04,000\nDone\n");
    // WebVTT gets a header line, a period before the milliseconds, no cue numbers, and &, < and >
    // escaped.
    EXPECT_EQ(testing::readText(dir / "tour.en.vtt"),
              "WEBVTT\n\n00:00:00.500 --> 00:00:01.500\nOpen the panel\n\n"
              "00:00:02.000 --> 00:00:02.400\nThen save &amp; &lt;close&gt;\nit\n\n"
              "00:00:03.000 --> 00:00:04.000\nDone\n");

    const std::vector<std::pair<double, double>> expected = {{0.5, 1.5}, {2.0, 2.4}, {3.0, 4.0}};
    for (const char* name : {"tour.en.srt", "tour.en.vtt"}) {
        SCOPED_TRACE(name);
        const auto [format, cues] = probeCues(dir / name);
        EXPECT_EQ(format, fs::path(name).extension() == ".srt" ? "srt" : "webvtt");
        ASSERT_EQ(cues.size(), expected.size());
        for (std::size_t i = 0; i < cues.size(); ++i) {
            EXPECT_NEAR(cues[i].start, expected[i].first, 0.001) << i;
            EXPECT_NEAR(cues[i].end, expected[i].second, 0.001) << i;
        }
    }
    const auto [format, cues] = probeCues(dir / "tour.de.vtt");
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_NEAR(cues[0].start, 3.0, 0.001);
    EXPECT_NEAR(cues[0].end, 4.5, 0.001);
}

TEST(CaptionFiles, ExportTimeFollowsTheEnabledCuts) {
    StudioTimeline timeline;
    StudioTimeline::Inputs inputs;
    inputs.duration = 10.0;
    // The enabled cuts 1-2 and 1.5-3 merge to 1-3, removing 2 s, while 5-6 is off. So 4.0 maps to
    // 2.0, 5.5 to 3.5, and times inside the merged cut to 1.0. 20 clamps to 10 - 2 = 8 and -1 to
    // 0; with cuts off, only the clamp to 0-10 is left.
    inputs.fillerCuts = {
        FillerCutRegion{Uuid::random(), 1.0, 2.0, "", CutReason::silence, true},
        FillerCutRegion{Uuid::random(), 1.5, 3.0, "", CutReason::filler, true},  // overlaps: counted once
        FillerCutRegion{Uuid::random(), 5.0, 6.0, "", CutReason::silence, false},
    };
    const struct {
        bool autoCut;
        double at;
        double expected;
    } cases[] = {
        {true, 0.5, 0.5}, {true, 1.5, 1.0}, {true, 2.5, 1.0},  {true, 4.0, 2.0},  {true, 5.5, 3.5},
        {true, 20, 8.0},  {true, -1, 0.0},  {false, 2.5, 2.5}, {false, 20, 10.0},
    };
    for (const auto& c : cases) {
        // The timeline is updated on each case, since the auto-cut flag changes from case to case.
        inputs.autoCutFillers = c.autoCut;
        timeline.update(inputs);
        EXPECT_DOUBLE_EQ(timeline.exportTimeAt(c.at), c.expected) << c.at << (c.autoCut ? " with cuts" : "");
    }
}

}  // namespace
}  // namespace lumaquill
