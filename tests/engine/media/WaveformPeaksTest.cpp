/*
 * Tests the waveform peak code at three levels, using files made in a ScratchFolder, either
 * written directly or produced by running ffmpeg. appendRawPeaks turns a buffer of 16-bit samples
 * into one peak per chunk of samples. bucketWaveformPeaks folds raw peaks into a requested number
 * of normalised buckets. extractWaveformPeaks goes from a file path to that bucketed list. The
 * cases cover chunk counts, normalisation and the floor value, silence, one click, compressed and
 * damaged audio, inputs that yield an empty list, and peak memory measured in a forked child.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/media/MediaTestSupport.h"
#include "engine/media/WaveformPeaks.h"

namespace lumaquill {
namespace {

using test::ScratchFolder;

// The expected counts fit a chunk of samples/16 samples, at least one, with a short last chunk
// counted. For example, 4096 bytes are 2048 samples in chunks of 128, giving 16 peaks; 20 bytes
// are 10 samples in chunks of 1, giving 10 peaks.
TEST(WaveformPeaks, ChunkRuleGivesAboutSixteenPeaksPerBuffer) {
    struct Case {
        std::size_t bytes;
        std::size_t peaks;
    };
    // A single byte is not a whole sample, so it yields no peak.
    for (const Case c : {Case{4096, 16}, Case{100, 17}, Case{20, 10}, Case{32, 16}, Case{2, 1}, Case{1, 0}}) {
        SCOPED_TRACE(c.bytes);
        // One spare sample means even the 1-byte case points at a whole allocated sample; only
        // c.bytes are handed over.
        std::vector<std::int16_t> samples(c.bytes / 2 + 1, 0);
        std::vector<float> peaks;
        appendRawPeaks(samples.data(), c.bytes, peaks);
        EXPECT_EQ(peaks.size(), c.peaks);
    }
}

TEST(WaveformPeaks, ChunkPeaksAreLargestMagnitudeOverFullScale) {
    // 100 bytes = 50 samples, chunks of 3: the last chunk holds samples 48 and 49.
    std::vector<std::int16_t> samples(50, 0);
    // Each peak is the largest magnitude divided by 32768: -32768 gives 1.0, 16384 gives 0.5 and
    // -8192 gives 0.25. Chunk 0 (samples 0 to 2) holds sample 1, chunk 1 (samples 3 to 5) holds
    // sample 4, and chunk 2 holds only zeros.
    samples[1] = -32768;
    samples[4] = 16384;
    samples[49] = -8192;
    std::vector<float> peaks;
    appendRawPeaks(samples.data(), 100, peaks);
    ASSERT_EQ(peaks.size(), 17u);
    EXPECT_FLOAT_EQ(peaks[0], 1.0f);
    EXPECT_FLOAT_EQ(peaks[1], 0.5f);
    EXPECT_FLOAT_EQ(peaks[2], 0.0f);
    EXPECT_FLOAT_EQ(peaks[16], 0.25f);
}

TEST(WaveformPeaks, BucketingNormalisesAndClamps) {
    EXPECT_TRUE(bucketWaveformPeaks({}, 10).empty());
    // Zero buckets yields 8. All-zero input gives the 0.1 floor in every bucket.
    EXPECT_EQ(bucketWaveformPeaks(std::vector<float>(100, 0.0f), 0), std::vector<float>(8, 0.1f));
    // Asking for 5 still gives 8, so 8 is a minimum as well as the value used for 0.
    EXPECT_EQ(bucketWaveformPeaks(std::vector<float>(100, 0.0f), 5).size(), 8u);
    // Every raw peak is divided by the largest one, so a constant 0.3 becomes 1.0 everywhere.
    EXPECT_EQ(bucketWaveformPeaks(std::vector<float>(1000, 0.3f), 200), std::vector<float>(200, 1.0f));

    // Fewer raw peaks than buckets: neighbours repeat the same raw peak.
    EXPECT_EQ(bucketWaveformPeaks({0.5f, 0.25f, 0.01f}, 8),
              (std::vector<float>{1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.1f, 0.1f}));
    // Each bucket takes the largest raw peak of its range.
    EXPECT_EQ(bucketWaveformPeaks({0.1f, 0.8f, 0.2f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f,
                                   0.0f, 0.0f, 0.0f, 0.0f},
                                  8),
              (std::vector<float>{1.0f, 0.5f, 0.1f, 0.1f, 0.25f, 0.1f, 0.1f, 0.1f}));
}

// One second of stereo silence at 48 kHz. The file path gives the same 8 floor values as bucketing
// all-zero peaks.
TEST(WaveformPeaks, SilenceGivesTheFloorEverywhere) {
    ScratchFolder folder;
    test::writeWav(folder / "silence.wav", 48000, 2, std::vector<std::int16_t>(48000 * 2, 0));
    EXPECT_EQ(extractWaveformPeaks(folder / "silence.wav", 0), std::vector<float>(8, 0.1f));
}

TEST(WaveformPeaks, OneFullScaleSampleStandsOut) {
    ScratchFolder folder;
    std::vector<std::int16_t> samples(44100, 0);
    samples[30000] = -32768;
    test::writeWav(folder / "click.wav", 44100, 1, samples);
    for (int buckets : {0, 5, 200}) {
        SCOPED_TRACE(buckets);
        const auto peaks = extractWaveformPeaks(folder / "click.wav", buckets);
        // The list has max(buckets, 8) entries, so 0 and 5 both give 8.
        ASSERT_EQ(peaks.size(), static_cast<std::size_t>(std::max(buckets, 8)));
        EXPECT_EQ(std::count(peaks.begin(), peaks.end(), 1.0f), 1);
        EXPECT_EQ(std::count(peaks.begin(), peaks.end(), 0.1f), static_cast<long>(peaks.size()) - 1);
        // The click is at 30000/44100 of the file.
        const auto at = std::find(peaks.begin(), peaks.end(), 1.0f) - peaks.begin();
        // With 8 buckets the click falls in bucket 5, since 30000/44100 × 8 ≈ 5.44. That gives 5/8
        // = 0.625, which is within 1.5/8 + 0.02 of 0.68.
        EXPECT_NEAR(static_cast<double>(at) / static_cast<double>(peaks.size()), 30000.0 / 44100.0,
                    1.5 / static_cast<double>(peaks.size()) + 0.02);
    }
}

// 40 buckets over 4 s are 0.1 s each. Buckets 2 to 17 (0.2 to 1.8 s) must stay under 0.2 at volume
// 0.05, and buckets 22 to 37 must exceed 0.8. The start, the volume step at bucket 20 and the end
// are left unchecked.
TEST(WaveformPeaks, CompressedAudioFollowsTheLoudness) {
    ScratchFolder folder;
    // Quiet first half, loud second half.
    test::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-af",
                     "volume='if(lt(t,2),0.05,1)':eval=frame", "-c:a", "aac",
                     (folder / "tone.m4a").string()});
    const auto peaks = extractWaveformPeaks(folder / "tone.m4a", 40);
    ASSERT_EQ(peaks.size(), 40u);
    for (int i = 2; i < 18; ++i) EXPECT_LT(peaks[static_cast<std::size_t>(i)], 0.2f) << i;
    for (int i = 22; i < 38; ++i) EXPECT_GT(peaks[static_cast<std::size_t>(i)], 0.8f) << i;
}

// A video with no audio stream, 5000 bytes of 'x' named .wav, and a path that does not exist each
// return an empty list; a thrown exception would fail the test.
TEST(WaveformPeaks, AnyProblemGivesAnEmptyList) {
    ScratchFolder folder;
    test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x64:rate=10:duration=1", "-c:v", "libx264",
                     (folder / "silent-video.mp4").string()});
    test::writeBytes(folder / "junk.wav", std::string(5000, 'x'));
    EXPECT_TRUE(extractWaveformPeaks(folder / "silent-video.mp4", 96).empty());
    EXPECT_TRUE(extractWaveformPeaks(folder / "junk.wav", 96).empty());
    EXPECT_TRUE(extractWaveformPeaks(folder / "missing.wav", 96).empty());
}

// The ADTS AAC file is cut to half its length, and every 701st byte from offset 500 has its bits
// flipped. Extraction must still fill all 16 buckets.
TEST(WaveformPeaks, TruncatedCompressedAudioStillGivesPeaks) {
    ScratchFolder folder;
    test::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=300:duration=3", "-c:a", "aac", "-f", "adts",
                     (folder / "tone.aac").string()});
    const std::string bytes = test::readBytes(folder / "tone.aac");
    std::string damaged = bytes.substr(0, bytes.size() / 2);
    for (std::size_t i = 500; i < damaged.size(); i += 701) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    test::writeBytes(folder / "damaged.aac", damaged);
    EXPECT_EQ(extractWaveformPeaks(folder / "damaged.aac", 16).size(), 16u);
}

// A WAV of 128 bytes whose LIST/INFO block declares a chunk of 1.75 GB: FFmpeg's reader allocates
// and clears what a chunk declares, so without the allocation limit reading it made the process
// 2 GB larger. Read in a child process, whose peak memory the parent sees.
TEST(WaveformPeaks, AChunkDeclaredHugeIsNotAllocated) {
    ScratchFolder folder;
    const std::string bytes(
        "\x52\x49\x46\x46\x82\x11\x00\x00\x57\x41\x56\x45\x66\x6d\x74\x20"
        "\x10\x00\x00\x00\x01\x00\x02\x00\x1f\x3f\x00\x00\x88\x58\x01\x00"
        "\x04\x00\x10\x00\x4c\x49\x53\x54\xef\xff\xff\xff\x49\x4e\x46\x4f"
        "\x49\x53\x46\x54\x0e\x00\x00\x00\x4c\x61\x76\x66\x32\x39\x2e\x32"
        "\x37\x2e\x31\x30\x30\x00\x64\x61\x74\x61\x61\x76\x69\x68\x00\x00"
        "\x00\x00\x49\x3d\x49\x2a\x00\x1d\x02\x1d\x02\x01\x87\x08\x1c\x08"
        "\x55\x07\x55\x07\x7e\x06\x7e\x06\x98\x05\x98\x05\x52\x04\xa5\x04"
        "\xa8\x03\xa8\x03\xa3\x02\xa3\x02\x97\x01\x97\x01\x88\x00\x88\x00",
        128);
    test::writeBytes(folder / "huge-info.wav", bytes);
    // The read happens in a child so that wait4 can report that child's own peak resident size.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only memory use and a normal exit are checked, so any exception from the read is
        // swallowed.
        try {
            extractWaveformPeaks(folder / "huge-info.wav", 16);
        } catch (...) {
        }
        // _exit leaves the child without running gtest's or the process's exit-time code, which
        // the child holds as a copy of the parent.
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(usage.ru_maxrss, 1024L * 1024);  // kilobytes: below 1 GB
}

}  // namespace
}  // namespace lumaquill
