/*
 * Table-driven tests pass command lines to parseLaunchArguments and check which launch mode comes
 * back and with what values. `parse` puts a program path in front of each argument tail, and
 * `describe` turns the returned variant into a single line of text, so most cases are one string
 * comparison against the expected line. The cases cover relative paths joined to `kCwd`, values
 * that must not start with "--", duplicate and conflicting modes, duration parsing, the export
 * choice flags and the capture modes. The capture modes are checked by variant index instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "app/LaunchArguments.h"

namespace lumaquill {
namespace {

// Relative paths are joined to this directory without being normalised: "shots" becomes
// "/home/ada/work/shots" and "../up/demo.mp4" becomes "/home/ada/work/../up/demo.mp4". Absolute
// paths such as "/tmp/shots" are kept as they are.
const std::filesystem::path kCwd = "/home/ada/work";
constexpr double inf = std::numeric_limits<double>::infinity();

// Arguments after the program path.
LaunchMode parse(std::vector<std::string> tail) {
    // The parser treats element 0 as the program path and never reads it as a flag, so every tail
    // needs something in front of it.
    tail.insert(tail.begin(), "/usr/bin/lumaquill");
    return parseLaunchArguments(tail, kCwd);
}

// Writes the mode word followed by its fields in a fixed order. Any variant alternative not listed
// here produces an empty string, which is why record and list-targets are tested by index further
// down.
std::string describe(const LaunchMode& mode) {
    std::ostringstream out;
    // Generic over the optional field types: an engaged optional streams its value, and an empty
    // one prints "-".
    auto opt = [&out](const char* name, const auto& value) {
        out << " " << name << "=";
        if (value)
            out << *value;
        else
            out << "-";
    };
    if (std::holds_alternative<WindowLaunch>(mode)) out << "window";
    if (std::holds_alternative<HelpLaunch>(mode)) out << "help";
    if (std::holds_alternative<VersionLaunch>(mode)) out << "version";
    if (auto* e = std::get_if<LaunchError>(&mode)) out << "error: " << e->message;
    if (auto* r = std::get_if<RenderUILaunch>(&mode)) {
        out << "render-ui dir=" << r->outputDirectory.string();
        opt("image", r->customImagePath);
    }
    // A std::filesystem::path streams through std::quoted. That is why the expected `video=`
    // appears in quotes while `image=` and `events=` do not.
    if (auto* e = std::get_if<ExportLaunch>(&mode)) {
        out << "export out=" << e->outputURL.string();
        opt("video", e->sourceVideoURL);
        opt("image", e->sourceImagePath);
        opt("events", e->eventsPath);
        opt("duration", e->durationOverride);
        // The compare value is printed as a number. In the cases it is 0 by default, 2 for "--raw"
        // alone, and 1 for "--raw" followed by "--split".
        out << " compare=" << e->splitCompare;
    }
    return out.str();
}

// Every error message ends with "(see --help)". A mode may come after its options ("--source-image
// a.png --render-ui out"). An option that belongs to another mode, or a value that starts with
// "--", is refused with its own message.
TEST(LaunchArguments, ModeAndValues) {
    const struct {
        std::vector<std::string> arguments;
        const char* expected;
    } cases[] = {
        {{}, "window"},
        {{"movie.mov"}, "window"},
        {{"-platform", "offscreen", "movie.mov"}, "window"},  // Qt's own options pass to Qt
        {{"--verbose", "x"}, "error: unknown option --verbose (see --help)"},
        {{"-x"}, "error: unknown option -x (see --help)"},
        // render-ui
        {{"--render-ui", "shots"}, "render-ui dir=/home/ada/work/shots image=-"},
        {{"--render-ui", "/tmp/shots", "--source-image", "a.png"}, "render-ui dir=/tmp/shots image=a.png"},
        {{"--source-image", "a.png", "--render-ui", "out"}, "render-ui dir=/home/ada/work/out image=a.png"},
        {{"--render-ui", "out", "--source-image"}, "error: --source-image needs a value (see --help)"},
        {{"--render-ui", "a", "--render-ui", "b"}, "error: --render-ui is given more than once (see --help)"},
        {{"--render-ui"}, "error: --render-ui needs a value (see --help)"},
        {{"--render-ui", "d", "--events", "e.json"},
         "error: --events is not an option of --render-ui (see --help)"},
        // two modes
        {{"--export-video", "o.mp4", "--render-ui", "dir"},
         "error: --export-video and --render-ui cannot be used together (see --help)"},
        {{"--render-ui", "d", "--list-targets"},
         "error: --render-ui and --list-targets cannot be used together (see --help)"},
        {{"--export-video", "o.mp4", "--version"},
         "error: --export-video and --version cannot be used together (see --help)"},
        // export
        {{"--export-video"}, "error: --export-video needs a value (see --help)"},
        {{"--events", "e.json", "--export-video"}, "error: --export-video needs a value (see --help)"},
        {{"--export-video", "/abs/demo.mp4"},
         "export out=/abs/demo.mp4 video=- image=- events=- duration=- compare=0"},
        {{"--export-video", "../up/demo.mp4"},
         "export out=/home/ada/work/../up/demo.mp4 video=- image=- events=- duration=- compare=0"},
        {{"--duration", "3", "--source-video", "in.mov", "--export-video", "o.mp4", "--source-image", "p.png",
          "--events", "rel/e.json"},
         "export out=/home/ada/work/o.mp4 video=\"/home/ada/work/in.mov\" image=p.png events=rel/e.json "
         "duration=3 "
         "compare=0"},
        {{"--export-video", "o.mp4", "--raw"},
         "export out=/home/ada/work/o.mp4 video=- image=- events=- duration=- compare=2"},
        {{"--raw", "--export-video", "o.mp4", "--split"},
         "export out=/home/ada/work/o.mp4 video=- image=- events=- duration=- compare=1"},
        // a value never starts with "--": that is the next flag
        {{"--export-video", "o.mp4", "--events", "--split", "out.json"},
         "error: --events needs a value (see --help)"},
        {{"--export-video", "--raw"}, "error: --export-video needs a value (see --help)"},
        {{"--export-video", "o.mp4", "--duration", "-2"},
         "export out=/home/ada/work/o.mp4 video=- image=- events=- duration=-2 compare=0"},
        {{"--export-video", "a.mp4", "--events", "1.json", "--export-video", "b.mp4"},
         "error: --export-video is given more than once (see --help)"},
        {{"--export-video", "o.mp4", "--events"}, "error: --events needs a value (see --help)"},
        {{"--export-video", "o.mp4", "--duration", "abc"},
         "error: --duration needs a decimal number of seconds, not \"abc\" (see --help)"},
        {{"--export-video", "o.mp4", "movie.mov"}, "error: unexpected argument movie.mov (see --help)"},
        {{"--split"}, "error: --split is an option of --export-video (see --help)"},
        {{"--duration", "3"},
         "error: --duration is an option of --export-video or --record-video (see --help)"},
        // help anywhere; version alone
        {{"--help"}, "help"},
        {{"-h"}, "help"},
        {{"--version"}, "version"},
        {{"--version", "--help"}, "help"},
        {{"--export-video", "o.mp4", "--help"}, "help"},
        {{"--bogus", "--help"}, "help"},
    };
    for (const auto& c : cases) {
        std::string joined;
        // Joins the tail into one line so that a failing expectation names the exact command line
        // that caused it.
        for (const auto& a : c.arguments) joined += " " + a;
        EXPECT_EQ(describe(parse(c.arguments)), c.expected) << "arguments:" << joined;
    }
}

// Without a program path in front, the first argument is taken as that path. For
// {"--export-video", "o.mp4"}, "o.mp4" is then left as a plain file argument, which gives the
// window mode, just like "movie.mov".
TEST(LaunchArguments, ProgramPathIsNeverAFlag) {
    EXPECT_EQ(describe(parseLaunchArguments({"--export-video", "o.mp4"}, kCwd)), "window");
    EXPECT_EQ(describe(parseLaunchArguments({"--help"}, kCwd)), "window");
    EXPECT_EQ(describe(parseLaunchArguments({"--render-ui"}, kCwd)), "window");
}

// Numbers are decimal, as typed: no hexadecimal, no white space, nothing after the number.
TEST(LaunchArguments, DurationIsADecimalNumber) {
    // An empty `expected` means the parser must refuse the text. Out-of-range values are accepted:
    // "1e999" becomes infinity and "1e-999" becomes 0. Hexadecimal forms, which strtod would take,
    // are refused.
    const struct {
        const char* text;
        std::optional<double> expected;  // none: refused
    } cases[] = {
        {"19.1", 19.1},
        {"0.05", 0.05},
        {"-2.5", -2.5},
        {"+3", 3.0},
        {"1e1", 10.0},
        {"1E-1", 0.1},
        {".5", 0.5},
        {"5.", 5.0},
        {"inf", inf},
        {"-Infinity", -inf},
        {"1e999", inf},
        {"1e-999", 0.0},
        {"0x10", std::nullopt},
        {"0x1p3", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {" 1.5", std::nullopt},
        {"\t1.5", std::nullopt},
        {"1.5 ", std::nullopt},
        {"1,5", std::nullopt},
        {"1.5s", std::nullopt},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"nan(0x1)", std::nullopt},
    };
    for (const auto& c : cases) {
        const LaunchMode mode = parse({"--export-video", "o", "--duration", c.text});
        if (!c.expected) {
            // std::get throws if the mode is not a LaunchError, and gtest reports that as a
            // failure of this case. The message quotes the text exactly as typed, even when it is
            // empty.
            EXPECT_EQ(std::get<LaunchError>(mode).message,
                      std::string("--duration needs a decimal number of seconds, not \"") + c.text +
                          "\" (see --help)");
            continue;
        }
        const auto* launch = std::get_if<ExportLaunch>(&mode);
        ASSERT_NE(launch, nullptr) << c.text;
        EXPECT_EQ(launch->durationOverride, c.expected) << '"' << c.text << '"';
        // The typed text is kept next to the number, so "+3" stays "+3" and ".5" stays ".5" even
        // though the values are 3 and 0.5.
        EXPECT_EQ(launch->durationText, c.text);
    }
    // NaN is checked on its own because NaN never compares equal, so the optional comparison above
    // could not pass.
    for (const char* text : {"nan", "NaN", "-nan"}) {
        const auto mode = parse({"--export-video", "o", "--duration", text});
        const auto& value = std::get<ExportLaunch>(mode).durationOverride;
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
}

// The texts behind --source-video and --audio are kept as typed, for the messages that name them.
TEST(LaunchArguments, SourceVideoTextAndAudioChoice) {
    const struct {
        std::vector<std::string> tail;
        std::optional<std::string> video;
        std::optional<std::string> audio;
    } cases[] = {
        {{"--export-video", "o"}, std::nullopt, std::nullopt},
        {{"--export-video", "o", "--source-video", "clips/a.mov", "--audio", "source"},
         "clips/a.mov",
         "source"},
        {{"--audio", "voice.wav", "--export-video", "o"}, std::nullopt, "voice.wav"},
    };
    for (const auto& c : cases) {
        // The ExportLaunch is copied out of a temporary variant. std::get throws if any of these
        // tails stops producing an export.
        const auto launch = std::get<ExportLaunch>(parse(c.tail));
        EXPECT_EQ(launch.sourceVideoPath, c.video);
        EXPECT_EQ(launch.audio, c.audio);
    }
}

// --project adds a saved project to an export and changes nothing else; alone it is refused.
TEST(LaunchArguments, ProjectFolder) {
    // "--project" comes before "--export-video" to show that the order of the two does not matter.
    const auto launch =
        std::get<ExportLaunch>(parse({"--project", "docs/Tour.pelliwick", "--export-video", "o"}));
    EXPECT_EQ(launch.projectPath, "docs/Tour.pelliwick");
    ASSERT_TRUE(launch.projectURL.has_value());
    EXPECT_TRUE(launch.projectURL->is_absolute());
    EXPECT_EQ(launch.projectURL->filename(), "Tour.pelliwick");
    // Clearing both project fields must leave a value equal to the plain export. This proves the
    // flag sets nothing else. It relies on ExportLaunch having operator==.
    ExportLaunch plain = launch;
    plain.projectURL.reset();
    plain.projectPath.reset();
    EXPECT_EQ(plain, std::get<ExportLaunch>(parse({"--export-video", "o"})));
    EXPECT_TRUE(std::holds_alternative<LaunchError>(parse({"--project", "docs/Tour.pelliwick"})));
}

// The export choices: absent, each valid value, and values that are not offered (exit status 2
// through LaunchError).
TEST(LaunchArguments, ExportChoices) {
    // With no choice flags, all four optional choices stay empty.
    const ExportLaunch plain = std::get<ExportLaunch>(parse({"--export-video", "o"}));
    EXPECT_FALSE(plain.format || plain.fps || plain.quality || plain.width);

    const auto launch = std::get<ExportLaunch>(parse({"--export-video", "o.gif", "--format", "gif", "--fps",
                                                      "24", "--quality", "small", "--width", "640"}));
    EXPECT_EQ(launch.format, ExportFormat::gif);
    EXPECT_EQ(launch.fps, 24);
    EXPECT_EQ(launch.quality, ExportQuality::small);
    EXPECT_EQ(launch.width, 640);

    // exportFormatName must give back exactly the lowercase word that was typed for each accepted
    // format.
    for (const char* format : {"mp4", "hevc", "webm", "av1", "gif", "webp"}) {
        const auto one = std::get<ExportLaunch>(parse({"--export-video", "o", "--format", format}));
        ASSERT_TRUE(one.format.has_value()) << format;
        EXPECT_EQ(exportFormatName(*one.format), format);
    }
    for (int fps : {15, 24, 30, 50, 60})
        EXPECT_EQ(std::get<ExportLaunch>(parse({"--export-video", "o", "--fps", std::to_string(fps)})).fps,
                  fps);

    // Each tail is added after "--export-video o", so only the choice flag is under test. Matching
    // is exact: "MP4" and "30.0" are refused. "1e3" is refused for --width even though 1000 is
    // even and inside 64..7680, which shows the width is read as an integer and not as a
    // floating-point number.
    const struct {
        std::vector<std::string> tail;
        std::string message;
    } refused[] = {
        {{"--format", "avi"}, "--format takes mp4, hevc, webm, av1, gif or webp, not \"avi\" (see --help)"},
        {{"--format", "MP4"}, "--format takes mp4, hevc, webm, av1, gif or webp, not \"MP4\" (see --help)"},
        {{"--fps", "25"}, "--fps takes 15, 24, 30, 50 or 60, not \"25\" (see --help)"},
        {{"--fps", "30.0"}, "--fps takes 15, 24, 30, 50 or 60, not \"30.0\" (see --help)"},
        {{"--quality", "best"}, "--quality takes high, medium or small, not \"best\" (see --help)"},
        {{"--width", "641"},
         "--width takes an even number of pixels from 64 to 7680, not \"641\" (see --help)"},
        {{"--width", "62"},
         "--width takes an even number of pixels from 64 to 7680, not \"62\" (see --help)"},
        {{"--width", "7682"},
         "--width takes an even number of pixels from 64 to 7680, not \"7682\" (see --help)"},
        {{"--width", "-640"},
         "--width takes an even number of pixels from 64 to 7680, not \"-640\" (see --help)"},
        {{"--width", "1e3"},
         "--width takes an even number of pixels from 64 to 7680, not \"1e3\" (see --help)"},
        {{"--format"}, "--format needs a value (see --help)"},
        {{"--format", "gif", "--format", "webp"}, "--format is given more than once (see --help)"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> tail{"--export-video", "o"};
        tail.insert(tail.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(describe(parse(tail)), "error: " + c.message);
    }
    // The choice flags belong to export only, so render-ui refuses them with the "not an option
    // of" message.
    EXPECT_EQ(describe(parse({"--render-ui", "d", "--format", "gif"})),
              "error: --format is not an option of --render-ui (see --help)");
}

}  // namespace
}  // namespace lumaquill

namespace lumaquill {
namespace {

TEST(LaunchArgumentsCapture, RecordAndListTargetsAreModesOfTheirOwn) {
    // Relative output and events paths are joined to the working directory given as the second
    // argument. "win-42" is kept as the raw text.
    const auto record =
        parseLaunchArguments({"/usr/bin/lumaquill", "--record-video", "take.mov", "--duration", "4.5",
                              "--target", "win-42", "--events-out", "ev.json"},
                             "/home/ada/work");
    ASSERT_TRUE(std::holds_alternative<RecordLaunch>(record));
    EXPECT_EQ(std::get<RecordLaunch>(record),
              (RecordLaunch{"/home/ada/work/take.mov", 4.5, "win-42",
                            std::filesystem::path("/home/ada/work/ev.json")}));
    // Without --duration, the record duration stays empty instead of taking a default.
    const auto noDuration =
        parseLaunchArguments({"/usr/bin/lumaquill", "--record-video", "/tmp/a.mov"}, "/w");
    EXPECT_EQ(std::get<RecordLaunch>(noDuration).duration, std::nullopt);

    struct Case {
        std::vector<std::string> tail;
        std::size_t mode;  // index in LaunchMode
    };
    // Each case is matched only by variant index. "--help" wins over "--list-targets" (index 1),
    // and every refusal lands on the same index, 7.
    const Case cases[] = {
        {{"--list-targets"}, 5},
        {{"--record-video"}, 7},                                      // no value: refused
        {{"--record-video", "a.mov", "--list-targets"}, 7},           // two modes: refused
        {{"--export-video", "o.mp4", "--record-video", "a.mov"}, 7},  // two modes: refused
        {{"--record-video", "a.mov", "--duration", "x"}, 7},          // not a number: refused
        {{"--list-targets", "--help"}, 1},
        {{"--help"}, 1},
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"/usr/bin/lumaquill"};
        arguments.insert(arguments.end(), c.tail.begin(), c.tail.end());
        // The failure message only shows the size of the tail, so cases with the same length can
        // only be told apart by their position in the table.
        EXPECT_EQ(parseLaunchArguments(arguments, "/w").index(), c.mode) << c.tail.size();
    }
}

}  // namespace
}  // namespace lumaquill
