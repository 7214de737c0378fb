#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "MediaTestSupport.h"
#include "engine/media/AudioReader.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;

// A source at one sample a second read at 48 kHz: each source sample becomes 48000. Its decoded
// frame comes out a slice at a time in buffers of bounded size, with every sample in its place.
TEST(AudioReader, AVeryLowSourceRateComesOutInBoundedBuffers) {
    ScratchFolder scratch;
    const auto file = scratch / "one-hertz.wav";
    constexpr int kSeconds = 60;
    std::vector<std::int16_t> samples;
    for (int i = 0; i < kSeconds; ++i) samples.insert(samples.end(), {8000, -8000});  // left, right
    writeWav(file, 1, 2, samples);

    AudioReader reader(file, AudioOutputFormat{AV_SAMPLE_FMT_S16, 48000, 2});
    std::int64_t total = 0;
    int buffers = 0;
    int misplaced = 0;
    while (const AVFrame* buffer = reader.next()) {
        ++buffers;
        ASSERT_EQ(buffer->ch_layout.nb_channels, 2);
        EXPECT_LE(std::int64_t{buffer->nb_samples} * 2, AudioReader::kBufferValues);
        const auto* pcm = reinterpret_cast<const std::int16_t*>(buffer->data[0]);
        for (int i = 0; i < buffer->nb_samples; ++i, ++total) {
            // Away from the ends, where the resampler's filter rises and falls, the channels hold
            // their levels.
            if (total < 20 * 48000 || total >= 40 * 48000) continue;
            if (std::abs(pcm[2 * i] - 8000) > 400 || std::abs(pcm[2 * i + 1] + 8000) > 400) ++misplaced;
        }
    }
    EXPECT_GT(buffers, 2);
    EXPECT_NEAR(static_cast<double>(total), kSeconds * 48000.0, 48000.0);
    EXPECT_EQ(misplaced, 0);
}

}  // namespace
}  // namespace lumaquill
