/*
 * Tests how dub lines are timed and sped up. placeDubLines is checked on a table of caption
 * starts, natural speech lengths and track ends. changeTempo is checked on a pure tone for length
 * and pitch. The dub program is run with timed scripts through dubTimed, and its output is
 * measured with the local helpers crossingsPerSecond, soundOnsets and soundEnd rather than taken
 * from the JSON alone. Each program run passes --duration, so tracks must come out exactly that
 * long.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "AudioFileReader.h"
#include "DubTimeline.h"
#include "EngineTestSupport.h"
#include "TempoChanger.h"
#include "engine/bridge/FakeEngine.h"

namespace lumaquill {
namespace {

using namespace lumaquill::testing;
using namespace lumaquill::engine;
namespace fs = std::filesystem;

// Used as a track end that never arrives, so the last line's slot never runs out.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(DubTimeline, LinesStartOnTimeAndAreSpedUpOnlyAsFarAsAllowed) {
    struct Case {
        const char* name;
        std::vector<double> starts;
        std::vector<double> speech;
        double trackEnd;
        std::vector<DubPlacement> expected;
    };
    // Each placement is {start, tempo, seconds}. A line's slot runs from its start to the next
    // line's start, or to the track end for the last line. A line longer than its slot is sped up
    // to fill it, capped at 1.5 in these cases. Example: 2.5 s of speech in the 1.0 to 3.0 slot
    // plays at 2.5 / 2.0 = 1.25 for 2.0 s. Speech of 3.0 s in a 1.0 s slot is capped at 1.5, lasts
    // 2.0 s, and pushes the next line from 2.0 to 3.0.
    const Case cases[] = {
        {"lines that fit play at their pace",
         {0.5, 3.0},
         {1.0, 2.0},
         10.0,
         {{0.5, 1.0, 1.0}, {3.0, 1.0, 2.0}}},
        {"a line a little long is sped up to end at the next start",
         {1.0, 3.0},
         {2.5, 1.0},
         10.0,
         {{1.0, 1.25, 2.0}, {3.0, 1.0, 1.0}}},
        {"a line far too long runs on at 1.5 and the next one waits",
         {1.0, 2.0, 6.0},
         {3.0, 1.0, 1.0},
         10.0,
         {{1.0, 1.5, 2.0}, {3.0, 1.0, 1.0}, {6.0, 1.0, 1.0}}},
        {"a line that starts late has less room",
         {0.0, 1.0, 3.0},
         {1.8, 2.16, 0.5},
         10.0,
         {{0.0, 1.5, 1.2}, {1.2, 1.2, 1.8}, {3.0, 1.0, 0.5}}},
        {"a line pushed past its slot plays at 1.5",
         {0.0, 1.0, 1.5},
         {3.0, 0.3, 0.6},
         kInfinity,
         {{0.0, 1.5, 2.0}, {2.0, 1.5, 0.2}, {2.2, 1.0, 0.6}}},
        {"the last slot ends at the track's end", {8.0}, {3.0}, 10.0, {{8.0, 1.5, 2.0}}},
        {"without a track end the last line plays at its pace", {8.0}, {3.0}, kInfinity, {{8.0, 1.0, 3.0}}},
    };
    // In the late-start case the second line begins at 1.2 instead of 1.0, leaving 1.2 to 3.0, so
    // its 2.16 s plays at 2.16 / 1.8 = 1.2. When a pushed start already lies past the slot's end,
    // as 2.0 against 1.5, the line plays at the cap, so 0.3 s becomes 0.2 s.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DubPlacement> placed = placeDubLines(c.starts, c.speech, c.trackEnd);
        ASSERT_EQ(placed.size(), c.expected.size());
        double previousEnd = 0;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_NEAR(placed[i].startTime, c.expected[i].startTime, 1e-9) << i;
            EXPECT_NEAR(placed[i].tempo, c.expected[i].tempo, 1e-9) << i;
            EXPECT_NEAR(placed[i].seconds, c.expected[i].seconds, 1e-9) << i;
            // Each line starts no earlier than the previous one ends, with 1e-9 allowed for
            // rounding.
            EXPECT_GE(placed[i].startTime, previousEnd - 1e-9) << "overlaps line " << i - 1;
            // No tempo may exceed the cap, kFastestDubTempo.
            EXPECT_LE(placed[i].tempo, kFastestDubTempo);
            previousEnd = placed[i].startTime + placed[i].seconds;
        }
    }
}

// Zero crossings per second of a stretch of samples: twice the frequency of a pure tone.
double crossingsPerSecond(const MonoAudio& audio) {
    // A crossing is counted whenever one sample is negative and the next is not, or the reverse;
    // zero counts as non-negative. A 220 Hz tone gives about 440 per second.
    int crossings = 0;
    for (std::size_t i = 1; i < audio.samples.size(); ++i)
        crossings += (audio.samples[i - 1] < 0) != (audio.samples[i] < 0);
    return crossings / audio.durationSeconds();
}

TEST(TempoChanger, FasterSpeechKeepsItsPitch) {
    MonoAudio tone;
    tone.sampleRate = 22050;
    // Two seconds of a 220 Hz sine at half of full scale.
    for (int i = 0; i < 2 * tone.sampleRate; ++i)
        tone.samples.push_back(0.5f * std::sin(2.0 * std::numbers::pi * 220.0 * i / tone.sampleRate));
    for (const double tempo : {1.2, 1.5}) {
        SCOPED_TRACE(tempo);
        const MonoAudio faster = changeTempo(tone, tempo);
        EXPECT_EQ(faster.sampleRate, tone.sampleRate);
        // The length shrinks by the tempo: 2 s at 1.5 becomes about 1.33 s.
        EXPECT_NEAR(faster.durationSeconds(), 2.0 / tempo, 0.03);
        // About 440 crossings per second means the tone is still 220 Hz, so the pitch is kept
        // rather than raised as plain resampling would raise it.
        EXPECT_NEAR(crossingsPerSecond(faster), 440.0, 8.0);
    }
    // A tempo of 3.0 is refused with an EngineError.
    EXPECT_THROW(changeTempo(tone, 3.0), EngineError);
    // Empty audio gives empty audio back rather than an error.
    EXPECT_TRUE(changeTempo(MonoAudio{}, 1.5).samples.empty());
}

// The times at which sound begins after at least `quietSeconds` of quiet, from the RMS of 10 ms
// windows: the start of the first window above -45 dBFS.
std::vector<double> soundOnsets(const MonoAudio& audio, double quietSeconds = 0.15) {
    // One window is a hundredth of a second of samples, 480 at 48 kHz; a trailing partial window
    // is never examined.
    const std::size_t window = static_cast<std::size_t>(audio.sampleRate / 100);
    // -45 dBFS as a linear RMS level, about 0.0056 of full scale.
    const double threshold = std::pow(10.0, -45.0 / 20.0);
    std::vector<double> onsets;
    // Starting the quiet count high lets sound in the very first window count as an onset, since
    // 1000 windows stand for 10 s of quiet.
    std::size_t quietWindows = 1000;
    for (std::size_t start = 0; start + window <= audio.samples.size(); start += window) {
        double sum = 0;
        for (std::size_t i = start; i < start + window; ++i)
            sum += double(audio.samples[i]) * audio.samples[i];
        const bool loud = std::sqrt(sum / window) > threshold;
        // An onset needs quietWindows times 10 ms to reach quietSeconds; with the default 0.15 s
        // that is 15 quiet windows, so short gaps inside a spoken line do not split it.
        if (loud && quietWindows * 0.01 >= quietSeconds) onsets.push_back(double(start) / audio.sampleRate);
        // Any loud window resets the count to zero.
        quietWindows = loud ? 0 : quietWindows + 1;
    }
    return onsets;
}

// The end of the last window with sound.
double soundEnd(const MonoAudio& audio) {
    const std::size_t window = static_cast<std::size_t>(audio.sampleRate / 100);
    const double threshold = std::pow(10.0, -45.0 / 20.0);
    double end = 0;
    for (std::size_t start = 0; start + window <= audio.samples.size(); start += window) {
        double sum = 0;
        for (std::size_t i = start; i < start + window; ++i)
            sum += double(audio.samples[i]) * audio.samples[i];
        // Each loud window overwrites the end, so the last one wins; audio with no loud window
        // gives 0.
        if (std::sqrt(sum / window) > threshold) end = double(start + window) / audio.sampleRate;
    }
    return end;
}

EngineRun dubTimed(const fs::path& dir, const nlohmann::json& lines, double trackSeconds) {
    // Creates the folder first, so subfolders such as alone/ exist when the scripts file is
    // written into them.
    fs::create_directories(dir);
    // The scripts file maps en to an array of timed lines rather than to a single string.
    writeFile(dir / "scripts.json", nlohmann::json{{"en", lines}}.dump());
    return runEngine({"dub", "--langs", "en", "--out-dir", (dir / "dubs").string(), "--json", "--script-json",
                      (dir / "scripts.json").string(), "--duration", std::to_string(trackSeconds)});
}

TEST(DubProgramTiming, EachLineStartsAtItsCaptionAndTheTrackHasTheVideosLength) {
    TemporaryDirectory dir;
    const std::vector<double> starts = {0.40, 1.90, 3.35};
    // Lines are given out of order and one is empty; the program must sort them by start and say
    // nothing for the empty one.
    const nlohmann::json lines = {
        {{"start", starts[0]}, {"end", 1.5}, {"text", "Open the settings."}},
        {{"start", starts[2]}, {"end", 4.5}, {"text", "Click publish."}},  // sorted by the engine
        {{"start", starts[1]}, {"end", 3.0}, {"text", "Choose a workspace."}},
        {{"start", 4.6}, {"end", 4.8}, {"text", ""}},  // nothing to say
    };
    const EngineRun run = dubTimed(dir.path(), lines, 5.0);
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    const nlohmann::json& track = run.answer["tracks"][0];
    // The track text joins the spoken lines in start order with newlines and leaves out the empty
    // line.
    EXPECT_EQ(track["text"], "Open the settings.\nChoose a workspace.\nClick publish.");
    // The track lasts exactly the --duration given, not the length of its speech.
    EXPECT_DOUBLE_EQ(track["duration_s"].get<double>(), 5.0);

    const MonoAudio dub = readAudioFile(track["wav"].get<std::string>(), 48000, 60);
    // 5 s at 48000 samples per second.
    EXPECT_EQ(dub.samples.size(), 5u * 48000u);
    const std::vector<double> onsets = soundOnsets(dub);
    // One onset per spoken line; the empty line adds none.
    ASSERT_EQ(onsets.size(), starts.size()) << ::testing::PrintToString(onsets);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_NEAR(onsets[i], starts[i], 0.05) << "line " << i;
        // Every line fits its slot here, so none of them is sped up.
        EXPECT_EQ(track["lines"][i]["tempo"], 1.0);
    }
}

TEST(DubProgramTiming, ALineTooLongIsSpedUpAtMostHalfAgainAndTheNextWaits) {
    TemporaryDirectory dir;
    const std::string longLine = "Now open the settings panel and choose a workspace for your whole team.";
    // The long line spoken at its own pace, alone.
    const EngineRun alone =
        dubTimed(dir.path() / "alone", {{{"start", 0.0}, {"end", 1.0}, {"text", longLine}}}, 9.0);
    ASSERT_EQ(alone.exitStatus, 0) << alone.standardOutput << alone.standardError;
    // Alone, the line's slot runs to the 9 s track end, so this is its length at its own pace.
    const double ownPace = alone.answer["tracks"][0]["lines"][0]["seconds"].get<double>();
    // Over 3 s, the line would need more than 3 times its pace to fit its 1.0 s slot from 0.5 to
    // 1.5 in the next run, so it must hit the cap.
    ASSERT_GT(ownPace, 3.0);

    const EngineRun run = dubTimed(dir.path() / "timed",
                                   {{{"start", 0.5}, {"end", 1.5}, {"text", longLine}},
                                    {{"start", 1.5}, {"end", 2.5}, {"text", "Publish."}}},
                                   8.0);
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    const nlohmann::json& placed = run.answer["tracks"][0]["lines"];
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_DOUBLE_EQ(placed[0]["tempo"].get<double>(), 1.5);
    // At the cap the line lasts its own length divided by 1.5, so 3.6 s would become 2.4 s.
    EXPECT_NEAR(placed[0]["seconds"].get<double>(), ownPace / 1.5, 0.02);
    // The next line waits for the first to end.
    const double firstEnd = placed[0]["start"].get<double>() + placed[0]["seconds"].get<double>();
    EXPECT_NEAR(placed[0]["start"].get<double>(), 0.5, 0.001);
    // The second line is pushed from its caption start at 1.5 to the first line's end.
    EXPECT_NEAR(placed[1]["start"].get<double>(), firstEnd, 0.001);
    // Publish. is short and its slot runs on to the 8 s track end, so it keeps its pace.
    EXPECT_DOUBLE_EQ(placed[1]["tempo"].get<double>(), 1.0);

    const MonoAudio dub = readAudioFile(run.answer["tracks"][0]["wav"].get<std::string>(), 48000, 60);
    const std::vector<double> onsets = soundOnsets(dub);
    ASSERT_FALSE(onsets.empty());
    EXPECT_NEAR(onsets.front(), 0.5, 0.05);
    // The sped-up speech really is shorter: both lines end where the placements say.
    EXPECT_NEAR(soundEnd(dub), firstEnd + placed[1]["seconds"].get<double>(), 0.05);
    // The track is exactly the 8 s asked for.
    EXPECT_EQ(dub.samples.size(), 8u * 48000u);
}

TEST(DubProgramTiming, MalformedTimedLinesAndDurationsAreRefused) {
    TemporaryDirectory dir;
    struct Case {
        const char* name;
        nlohmann::json lines;
        std::string duration;
        int exitStatus;
    };
    // Problems inside the scripts file end with status 1, while a bad --duration value is a
    // refused command line with status 2.
    const Case cases[] = {
        {"a line without a start", {{{"end", 1.0}, {"text", "Hi."}}}, "5", 1},
        {"a negative start", {{{"start", -1.0}, {"end", 1.0}, {"text", "Hi."}}}, "5", 1},
        {"an end before the start", {{{"start", 2.0}, {"end", 1.0}, {"text", "Hi."}}}, "5", 1},
        {"a number for a script", 5, "5", 1},
        {"a duration of zero", {{{"start", 0.0}, {"end", 1.0}, {"text", "Hi."}}}, "0", 2},
        {"a duration that is no number", {{{"start", 0.0}, {"end", 1.0}, {"text", "Hi."}}}, "long", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "scripts.json", nlohmann::json{{"en", c.lines}}.dump());
        const EngineRun run =
            runEngine({"dub", "--langs", "en", "--out-dir", (dir / "dubs").string(), "--json",
                       "--script-json", (dir / "scripts.json").string(), "--duration", c.duration});
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.standardOutput;
        // No case may leave an English track behind.
        EXPECT_FALSE(fs::exists(dir / "dubs" / "dub-en.wav"));
    }
}

}  // namespace
}  // namespace lumaquill
