/*
 * Tests the caption file reader for SubRip and WebVTT. Tables of valid and hostile texts go
 * through readCaptionText. Valid texts must give the expected segments. Hostile ones must throw a
 * CaptionFileError with the expected kind and exact description. A seeded random damage loop
 * checks that any other text is either refused with that error or read into ordered,
 * non-overlapping segments. A round trip writes segments with captionFileText and reads them back
 * from disk with readCaptionFile.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/bridge/FakeEngine.h"
#include "studio/CaptionFileReader.h"
#include "studio/CaptionFiles.h"

namespace lumaquill {
namespace {

using testing::TemporaryDirectory;
using Case = CaptionFileError::Case;
using Segments = std::vector<CaptionSegment>;

// One accepted input: the raw file bytes, the format it is read as, and the segments it must give.
struct ValidCase {
    const char* name;
    std::string text;
    // The format given to the reader can differ from the content, as with WebVTT text read as
    // SubRip.
    CaptionFormat format;
    Segments expected;
};

TEST(CaptionFileReader, ReadsValidFilesOfBothFormats) {
    // Worked example: 01:02:03,004 gives 3600 + 120 + 3 + 0.004 = 3723.004 seconds. Tags are
    // stripped. Numeric references such as &#233; are decoded, but a named one like &eacute; stays
    // as written.
    const ValidCase cases[] = {
        {"subrip",
         "1\n00:00:00,500 --> 00:00:01,500\nOpen the panel\n\n2\n00:00:02,000 --> 00:00:03,250\n"
         "Then save\nand close\n",
         CaptionFormat::subRip,
         {{0.5, 1.5, "Open the panel"}, {2.0, 3.25, "Then save\nand close"}}},
        {"subrip with BOM, CRLF, no cue numbers, dot for comma, position after the end",
         "\xEF\xBB\xBF"
         "00:00:01.000 --> 00:00:02,000 X1:10 X2:20\r\n<i>Hello</i> <FONT color=\"red\">there</font>\r\n\r\n"
         "\r\n01:02:03,004 --> 01:02:04,000\r\nLate <close>\r\n",
         CaptionFormat::subRip,
         {{1.0, 2.0, "Hello there"}, {3723.004, 3724.0, "Late <close>"}}},
        {"subrip with old Mac line ends and out of order cues",
         "2\r00:00:05,000 --> 00:00:06,000\rSecond\r\r1\r00:00:01,000 --> 00:00:02,000\rFirst\r",
         CaptionFormat::subRip,
         {{1.0, 2.0, "First"}, {5.0, 6.0, "Second"}}},
        {"webvtt with header text, NOTE, STYLE, identifiers, settings, tags and references",
         "WEBVTT - a tour\nKind: captions\n\nNOTE made by hand\n-- not a cue\n\nSTYLE\n::cue { color: red "
         "}\n\n"
         "intro\n00:01.000 --> 00:02.500 align:start line:90%\n<v Ann>Save &amp; <i>close</i></v> &lt;3\n\n"
         "00:00:03.000 --> 00:00:04.000\nCaf&eacute; &#233;t&#xE9; &nbsp;x\n\n00:05.000 --> 00:06.000\n<b> "
         "</b>\n",
         CaptionFormat::webVTT,
         {{1.0, 2.5, "Save & close <3"}, {3.0, 4.0, "Caf&eacute; \xC3\xA9t\xC3\xA9 \xC2\xA0x"}}},
        {"webvtt content in a file named .srt",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nHi\n",
         CaptionFormat::subRip,
         {{1.0, 2.0, "Hi"}}},
        {"a cue that runs into the next ends where the next begins",
         "1\n00:00:01,000 --> 00:00:04,000\nLong\n\n2\n00:00:03,000 --> 00:00:05,000\nNext\n",
         CaptionFormat::subRip,
         {{1.0, 3.0, "Long"}, {3.0, 5.0, "Next"}}},
    };
    // SCOPED_TRACE puts the case name on any failure, so one loop covers all the cases.
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The whole segment vector is compared, which checks order, times and text together.
            EXPECT_EQ(readCaptionText(c.text, c.format), c.expected);
        } catch (const CaptionFileError& error) {
            // A refusal becomes a failure that shows its reason, and the loop goes on to the next
            // case.
            ADD_FAILURE() << error.description();
        }
    }
}

// One refused input, with the error kind and the exact user-facing description it must produce.
struct HostileCase {
    const char* name;
    std::string text;
    CaptionFormat format;
    Case kind;
    std::string description;
};

TEST(CaptionFileReader, RefusesHostileFilesWithAClearReason) {
    // A valid SubRip cue with no WEBVTT line, used to trigger the missing-header case.
    const std::string cue = "1\n00:00:01,000 --> 00:00:02,000\nHi\n\n";
    std::string manyCues;
    for (std::size_t i = 0; i <= kMaxCaptionCues; ++i) manyCues += "00:00:01,000 --> 00:00:02,000\nx\n\n";
    // The NUL case gives its length of 36 (2 + 30 + 4 bytes) so the embedded zero byte is kept.
    // The size cases sit one byte over kMaxCaptionLineBytes and kMaxCaptionFileBytes.
    const HostileCase cases[] = {
        {"empty", "", CaptionFormat::subRip, Case::noCaptions, "the file holds no captions"},
        {"only blank cues", "00:00:01,000 --> 00:00:02,000\n <i></i>\n", CaptionFormat::subRip,
         Case::noCaptions, "the file holds no captions"},
        {"webvtt without its header", cue, CaptionFormat::webVTT, Case::missingHeader,
         "line 1: a WebVTT file begins with \"WEBVTT\""},
        {"minutes past 59", "1\n00:60:01,000 --> 00:61:02,000\nHi\n", CaptionFormat::subRip, Case::badTiming,
         "line 2: \"00:60:01,000\" is not a time such as 00:00:01,000"},
        {"two-digit milliseconds", "1\n00:00:01,00 --> 00:00:02,000\nHi\n", CaptionFormat::subRip,
         Case::badTiming, "line 2: \"00:00:01,00\" is not a time such as 00:00:01,000"},
        {"a huge hour count", "1\n123456789:00:01,000 --> 123456789:00:02,000\nHi\n", CaptionFormat::subRip,
         Case::badTiming, "line 2: \"123456789:00:01,000\" is not a time such as 00:00:01,000"},
        {"signs and letters", "WEBVTT\n\n-0:01.000 --> 00:02.000\nHi\n", CaptionFormat::webVTT,
         Case::badTiming, "line 3: \"-0:01.000\" is not a time such as 00:00:01.000"},
        {"subrip without hours", "1\n00:01,000 --> 00:02,000\nHi\n", CaptionFormat::subRip, Case::badTiming,
         "line 2: \"00:01,000\" is not a time such as 00:00:01,000"},
        {"missing end", "1\n00:00:01,000 -->\nHi\n", CaptionFormat::subRip, Case::badTiming,
         "line 2: \"\" is not a time such as 00:00:01,000"},
        {"end before start", "1\n00:00:02,000 --> 00:00:01,000\nHi\n", CaptionFormat::subRip, Case::badTiming,
         "line 2: the cue ends before it starts"},
        {"no timing after the number", "1\nHello\n", CaptionFormat::subRip, Case::badTiming,
         "line 2: expected a cue timing such as 00:00:01,000 --> 00:00:02,500"},
        {"text where a cue should begin", "Hello there\n", CaptionFormat::subRip, Case::badTiming,
         "line 1: expected a cue number or a cue timing"},
        {"a number and nothing after it", "1\n", CaptionFormat::subRip, Case::badTiming,
         "line 2: a cue without a timing"},
        {"missing blank line between cues",
         "1\n00:00:01,000 --> 00:00:02,000\nHi\n2\n00:00:03,000 --> 00:00:04,000\nThere\n",
         CaptionFormat::subRip, Case::missingBlankLine,
         "line 5: a cue timing inside the block before it (a blank line is missing)"},
        {"webvtt header running into a cue", "WEBVTT\n00:01.000 --> 00:02.000\nHi\n", CaptionFormat::webVTT,
         Case::missingBlankLine, "line 2: a cue timing inside the block before it (a blank line is missing)"},
        {"two cues starting together",
         "00:00:01,000 --> 00:00:02,000\nA\n\n00:00:01,000 --> 00:00:03,000\nB\n", CaptionFormat::subRip,
         Case::sameStart, "line 4: this cue starts at the same time as the cue at line 1"},
        {"a NUL byte", std::string("1\n00:00:01,000 --> 00:00:02,000\nH\0i\n", 36), CaptionFormat::subRip,
         Case::notText, "the file is not UTF-8 text"},
        {"a broken UTF-8 sequence", "1\n00:00:01,000 --> 00:00:02,000\nCaf\xC3\n", CaptionFormat::subRip,
         Case::notText, "the file is not UTF-8 text"},
        {"an overlong UTF-8 sequence", "1\n00:00:01,000 --> 00:00:02,000\n\xC0\xAF\n", CaptionFormat::subRip,
         Case::notText, "the file is not UTF-8 text"},
        {"a line too long", "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(kMaxCaptionLineBytes + 1, 'a'),
         CaptionFormat::subRip, Case::tooLong, "line 3: the line is longer than 4096 bytes"},
        {"too many cues", manyCues, CaptionFormat::subRip, Case::tooLong,
         "line 60001: more than 20000 cues in one file"},
        {"too large", std::string(kMaxCaptionFileBytes + 1, '\n'), CaptionFormat::subRip, Case::tooLarge,
         "the file is larger than 4 MB"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Reaching this line means the reader accepted the text. That counts as a failure,
            // with the segment count as a hint.
            const Segments read = readCaptionText(c.text, c.format);
            ADD_FAILURE() << "accepted, " << read.size() << " segments";
        } catch (const CaptionFileError& error) {
            // Both the kind and the exact wording are checked, since the wording is what the user
            // sees.
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.description(), c.description);
        }
    }
}

// Random damage to a valid file never gets anything but a CaptionFileError out, and whatever is
// accepted is a sorted list of segments with length.
TEST(CaptionFileReader, DamagedFilesAreReadOrRefusedNeverCrash) {
    // This valid WebVTT holds a cue id, settings, a voice tag, an entity, a two-line cue, a NOTE
    // and a numeric reference, so damage lands in every part of the parser.
    const std::string valid =
        "WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000 align:start\n<v A>Hi &amp; bye</v>\n\n"
        "00:03.000 --> 00:04.500\nSecond\nline\n\nNOTE x\n\n00:05.000 --> 00:06.000\n&#x1F600;\n";
    // A fixed seed makes the same 3000 damaged texts each run. The uint32_t arithmetic wraps
    // modulo 2^32.
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // The damage bytes are the ones timings, tags and entities depend on. '\xC3' is a UTF-8 lead
    // byte, and '\xFF' can never occur in UTF-8.
    const char bytes[] = {'\n', '\r', ':', '.', ',', '-', '>', '<', '&', ';', '0', '9', ' ', '\xC3', '\xFF'};
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid;
        // Each round applies 1 to 4 edits.
        const int changes = 1 + static_cast<int>(next() % 4);
        for (int k = 0; k < changes; ++k) {
            // The modulo needs a non-empty text, which the reset below keeps true.
            const std::size_t at = next() % text.size();
            switch (next() % 3) {
                case 0:
                    text[at] = bytes[next() % sizeof bytes];
                    break;
                case 1:
                    // std::string::erase clamps the count at the end of the string, so erasing
                    // near the end is fine.
                    text.erase(at, 1 + next() % 8);
                    break;
                default:
                    text.insert(at, 1, bytes[next() % sizeof bytes]);
                    break;
            }
            // Erasing can empty the text, and the next modulo by its zero size would be undefined.
            if (text.empty()) text = "x";
        }
        // Each damaged text is tried as both formats, because the format changes which paths parse
        // it.
        for (CaptionFormat format : {CaptionFormat::subRip, CaptionFormat::webVTT}) {
            try {
                const Segments read = readCaptionText(text, format);
                // An accepted result is never empty, since a text with no captions is refused as
                // noCaptions.
                ASSERT_FALSE(read.empty());
                for (std::size_t i = 0; i < read.size(); ++i) {
                    // Every accepted segment has positive length.
                    ASSERT_LT(read[i].startTime, read[i].endTime) << text;
                    if (i > 0) {
                        // Accepted segments are sorted and don't overlap, matching the valid case
                        // where an overlapping cue is cut at the next start.
                        ASSERT_LE(read[i - 1].endTime, read[i].startTime) << text;
                    }
                }
            } catch (const CaptionFileError&) {
            }
        }
    }
}

// What the studio writes, it reads back: times to the millisecond, several lines, the characters
// WebVTT escapes.
TEST(CaptionFileReader, ReadsBackWhatTheStudioWrites) {
    // These segments cover millisecond times, a minute past 60 seconds, a line break, and the &
    // and < that WebVTT escapes.
    const Segments written = {
        {0.5, 1.25, "Open the panel"}, {2.0, 3.0, "Save & <close>\nit"}, {61.5, 62.0, "Done"}};
    TemporaryDirectory dir;
    // The identity mapping makes the written times equal the segments' own, so the read-back can
    // be compared exactly.
    const auto same = [](double t) { return t; };
    for (CaptionFormat format : {CaptionFormat::subRip, CaptionFormat::webVTT}) {
        // Each format is written under its own extension, one in lower case and one in upper case,
        // and both must read back the same.
        const auto file = dir / (format == CaptionFormat::subRip ? "t.srt" : "T.VTT");
        // Binary mode keeps the written line ends byte for byte.
        std::ofstream(file, std::ios::binary) << captionFileText(written, format, same);
        EXPECT_EQ(readCaptionFile(file), written) << file;
    }
    try {
        // Reading a file that doesn't exist must throw rather than return segments.
        readCaptionFile(dir / "missing.srt");
        ADD_FAILURE() << "a missing file was read";
    } catch (const CaptionFileError& error) {
        EXPECT_EQ(error.kind(), Case::unreadable);
        // The description is the operating system's message for a missing file.
        EXPECT_EQ(error.description(), "No such file or directory");
    }
}

}  // namespace
}  // namespace lumaquill
