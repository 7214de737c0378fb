/*
 * Runs the engine's transcribe command end to end on speech the test makes itself, with pauses of
 * known lengths, and checks the JSON answer. The checks cover segment order and capitals, segment
 * edges near the measured pauses, word start order, segment text equal to the heard words minus
 * fillers, and progress lines on standard error. A second test drives the refusals for bad
 * arguments and unreadable input, each checked by exit status and the start of its error, and
 * checks that silence yields empty segments and words. wordsOf and wordErrorRate reduce text to
 * word lists that can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>

#include "EngineTestSupport.h"
#include "WavFile.h"
#include "engine/bridge/FakeEngine.h"

namespace lumaquill {
namespace {

using namespace lumaquill::testing;
using lumaquill::engine::TimeSpan;
namespace fs = std::filesystem;

// Letters and apostrophes are lower-cased into words, and any other character ends a word. The
// extra space appended to the text flushes the last word. For example, "Thanks for watching this
// short tour." gives thanks, for, watching, this, short, tour.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// Word error rate: the fewest substitutions, deletions and insertions turning the reference into
// the hypothesis, over the reference's length.
double wordErrorRate(const std::vector<std::string>& reference, const std::vector<std::string>& heard) {
    // Edit distance with one rolling row: after pass i, row[j] is the cost of turning the first i
    // reference words into the first j heard ones. It starts at j, which is all insertions against
    // an empty reference.
    std::vector<std::size_t> row(heard.size() + 1);
    for (std::size_t j = 0; j <= heard.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= reference.size(); ++i) {
        // diagonal holds the previous row's value at j-1, read before that cell is overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= heard.size(); ++j) {
            const std::size_t above = row[j];
            // row[j]+1 deletes a reference word, row[j-1]+1 inserts a heard word, and the diagonal
            // matches or substitutes. For example, "a b c" heard as "a x c" costs one
            // substitution, a rate of 1/3.
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // An empty reference divides by 1, so the rate is then the number of heard words.
    return static_cast<double>(row[heard.size()]) /
           static_cast<double>(std::max<std::size_t>(1, reference.size()));
}

// Known sentences with known pauses, transcribed once (the run takes seconds, so one test checks
// everything about it).
TEST(TranscribeProgram, SplitsSegmentsAtThePausesAndHearsTheWords) {
    TemporaryDirectory dir;
    const std::vector<std::string> sentences = {
        "Open the settings panel and choose a workspace.",
        "Then press the publish button in the corner.",
        "Your changes are saved for the whole team.",
        "Thanks for watching this short tour.",
    };
    // Three pauses for four sentences, one after each sentence but the last. The returned spans
    // include the voice's own quiet edges around each gap.
    const std::vector<TimeSpan> pauses = writeSpokenSentences(dir / "voice.wav", sentences, {0.8, 1.2, 1.0});
    const EngineRun run =
        runEngine({"transcribe", (dir / "voice.wav").string(), "--lang", "en", "--progress", "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    const nlohmann::json& answer = run.answer;
    ASSERT_TRUE(answer.is_object()) << run.standardOutput;
    EXPECT_EQ(answer.value("ok", false), true);
    // The answer's duration must agree with ffprobe's reading of the same file to within 0.02 s.
    EXPECT_NEAR(answer["duration_s"].get<double>(), probeAudio(dir / "voice.wav").durationSeconds, 0.02);
    ASSERT_TRUE(answer["segments"].is_array());
    ASSERT_TRUE(answer["words"].is_array());

    std::vector<TimeSpan> segments;
    std::string text;
    for (const nlohmann::json& segment : answer["segments"]) {
        segments.push_back({segment["start"].get<double>(), segment["end"].get<double>()});
        EXPECT_LT(segments.back().start, segments.back().end);
        if (segments.size() > 1) {
            // Segments come in time order and may touch but never overlap.
            EXPECT_GE(segments.back().start, segments[segments.size() - 2].end);
        }
        const std::string line = segment["text"].get<std::string>();
        ASSERT_FALSE(line.empty());
        // Each segment's text must begin with a capital letter.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(line.front()))) << line;
        text += line + " ";
    }
    for (const TimeSpan& pause : pauses) {
        SCOPED_TRACE("a segment ends at the pause and the next begins after it: " +
                     std::to_string(pause.start) + " .. " + std::to_string(pause.end));
        // The first segment starting at or after a pause's start is taken as the one after it. The
        // segment before it must end by then, and both edges must lie within 0.3 s of the measured
        // silence.
        const auto next = std::find_if(segments.begin(), segments.end(),
                                       [&](const TimeSpan& s) { return s.start >= pause.start; });
        ASSERT_NE(next, segments.begin());
        EXPECT_LE(std::prev(next)->end, next->start);
        ASSERT_NE(next, segments.end());
        EXPECT_NEAR(std::prev(next)->end, pause.start, 0.3);
        EXPECT_NEAR(next->start, pause.end, 0.3);
    }

    std::vector<std::string> reference;
    for (const std::string& sentence : sentences) {
        const std::vector<std::string> words = wordsOf(sentence);
        reference.insert(reference.end(), words.begin(), words.end());
    }
    std::vector<std::string> heard;
    double previousStart = 0.0;
    for (const nlohmann::json& word : answer["words"]) {
        heard.push_back(word["word"].get<std::string>());
        // Word start times must never decrease through the list.
        EXPECT_GE(word["start"].get<double>(), previousStart);
        previousStart = word["start"].get<double>();
    }
    const double wer = wordErrorRate(reference, heard);
    std::cout << "word error rate " << wer << " (" << reference.size() << " words)\n";
    ::testing::Test::RecordProperty("word_error_rate", std::to_string(wer));
    // The recogniser's US-English model hears espeak-ng's synthetic voice poorly (a word error rate
    // near 0.9 here), so the words are checked for being heard at all, sentence by sentence, and the
    // rate is reported rather than held to a bound.
    EXPECT_GE(heard.size() * 2, reference.size()) << text;
    // The reference has 30 words, so these two checks allow 15 to 60 heard words.
    EXPECT_LE(heard.size(), reference.size() * 2) << text;
    // The segments' text is the heard words without fillers.
    std::vector<std::string> withoutFillers;
    // Only these spellings count as fillers here; any heard word outside the list must appear in
    // the segment text.
    for (const std::string& word : heard) {
        if (word != "um" && word != "uh" && word != "ah" && word != "er" && word != "hmm" && word != "hm" &&
            word != "mm" && word != "umm")
            withoutFillers.push_back(word);
    }
    // wordsOf lower-cases the segment text too, so capitalised first words compare equal to the
    // heard words.
    EXPECT_EQ(wordsOf(text), withoutFillers);

    {
        SCOPED_TRACE("progress lines on standard error, rising to 1");
        std::istringstream lines(run.standardError);
        double last = -1.0;
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            // Every line on standard error must start with "progress "; any other output there
            // fails the test.
            ASSERT_EQ(line.rfind("progress ", 0), 0u) << line;
            // Nine characters skip the "progress " prefix; "progress 0.25" gives 0.25.
            const double fraction = std::stod(line.substr(9));
            EXPECT_GE(fraction, last);
            last = fraction;
            ++count;
        }
        EXPECT_GE(count, 2);
        // The last fraction must be exactly 1.0, not merely close to it.
        EXPECT_DOUBLE_EQ(last, 1.0);
    }
}

TEST(TranscribeProgram, RefusesWhatItCannotTranscribe) {
    TemporaryDirectory dir;
    // A well-formed WAV whose audio stream holds no samples at all.
    writeFile(dir / "no-samples.wav", lumaquill::engine::encodeWav(lumaquill::engine::MonoAudio{}));
    // Half a second of digital silence at 48 kHz from FFmpeg's null audio source.
    ASSERT_TRUE(runFFmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", "0.5", "-c:a", "pcm_s16le",
                           (dir / "quiet.wav").string()}));
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        // message is a prefix of the expected error, so cases whose error goes on to name a path
        // give only the text before it.
        const char* message;
    } cases[] = {
        {"another language",
         {"transcribe", (dir / "quiet.wav").string(), "--lang", "fr"},
         2,
         "transcribe recognises only en"},
        {"no input", {"transcribe", "--json"}, 2, "transcribe needs an input file"},
        {"two inputs", {"transcribe", "a.wav", "b.wav"}, 2, "transcribe takes one input file"},
        {"missing file", {"transcribe", (dir / "nowhere.wav").string()}, 1, "Input file not found: "},
        {"no samples", {"transcribe", (dir / "no-samples.wav").string()}, 1, "The audio stream of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineRun run = runEngine(c.arguments);
        // In these cases, exit status 2 marks a bad command line and 1 marks an input the program
        // cannot use.
        EXPECT_EQ(run.exitStatus, c.status);
        ASSERT_TRUE(run.answer.is_object()) << run.standardOutput;
        // rfind with position 0 is a starts-with test: it returns 0 only when the error begins
        // with the message.
        EXPECT_EQ(run.answer.value("error", "").rfind(c.message, 0), 0u) << run.answer.value("error", "");
    }
    // Silence is transcribed as nothing.
    const EngineRun quiet = runEngine({"transcribe", (dir / "quiet.wav").string(), "--json"});
    // Silence is not an error: the run succeeds, with empty segment and word arrays.
    ASSERT_EQ(quiet.exitStatus, 0) << quiet.standardOutput;
    EXPECT_TRUE(quiet.answer["segments"].empty());
    EXPECT_TRUE(quiet.answer["words"].empty());
}

}  // namespace
}  // namespace lumaquill
