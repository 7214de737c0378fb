#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "LoudnessNormalizer.h"
#include "PeakLimiter.h"
#include "SpeechActivity.h"
#include "SpeechDenoiser.h"

namespace lumaquill::engine {
namespace {

// A voice-like test signal: bursts of a 220 Hz tone with harmonics, with gaps, over white noise.
MonoAudio bursts(double level, double noiseLevel, double seconds, std::uint32_t seed = 1) {
    MonoAudio audio;
    audio.samples.resize(static_cast<std::size_t>(seconds * audio.sampleRate));
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, static_cast<float>(noiseLevel));
    for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        const double t = static_cast<double>(i) / audio.sampleRate;
        const bool on = std::fmod(t, 1.0) >= 0.2 && std::fmod(t, 1.0) < 0.8;
        double voice = 0.0;
        if (on) {
            for (int h = 1; h <= 4; ++h) voice += std::sin(2.0 * M_PI * 220.0 * h * t) / h;
        }
        audio.samples[i] = static_cast<float>(level * voice / 2.1) + noise(random);
    }
    return audio;
}

float peak(const MonoAudio& audio) {
    float most = 0.0f;
    for (float s : audio.samples) most = std::max(most, std::fabs(s));
    return most;
}

TEST(LoudnessNormalizer, ReachesTheTargetAndKeepsPeaksUnderTheCeiling) {
    const struct {
        const char* name;
        double level;
    } cases[] = {{"quiet", 0.01}, {"hot, needs limiting after the gain", 0.9}, {"ordinary", 0.2}};
    const float ceiling = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MonoAudio input = bursts(c.level, c.level * 0.01, 6.0);
        // A few isolated spikes that a plain gain would push far over full scale.
        for (std::size_t i = 48000; i < input.samples.size(); i += 96000) input.samples[i] = c.level * 3.0f;
        const MonoAudio out = LoudnessNormalizer(-16.0).normalize(input);
        ASSERT_EQ(out.samples.size(), input.samples.size());
        EXPECT_NEAR(*integratedLoudness(out), -16.0, 0.15);
        EXPECT_LE(peak(out), ceiling + 1e-6f);
    }
    // Digital silence has no loudness and is left alone.
    MonoAudio silence;
    silence.samples.assign(48000, 0.0f);
    EXPECT_FALSE(integratedLoudness(silence).has_value());
    EXPECT_EQ(LoudnessNormalizer().normalize(silence).samples, silence.samples);
}

TEST(SpeechDenoiser, LowersTheNoiseFloorAndStaysAlignedWithTheInput) {
    const MonoAudio input = bursts(0.3, 0.02, 5.0);
    const MonoAudio out = SpeechDenoiser().denoise(input);
    ASSERT_EQ(out.samples.size(), input.samples.size());

    const SpeechActivity activity(out);
    EXPECT_GT(activity.speechToNoiseDB(out) - activity.speechToNoiseDB(input), 6.0);

    // Each burst starts at .2 s in the cleaned audio too: no frame of delay.
    const std::vector<TimeSpan> spans = activity.speechSpans();
    ASSERT_EQ(spans.size(), 5u);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_NEAR(spans[i].start, i + 0.2, 0.02);
        EXPECT_NEAR(spans[i].end, i + 0.8, 0.04);
    }
}

TEST(SpeechActivity, ShortDipsInsideSpeechAndShortClicksInPausesDoNotSplitOrStartSpeech) {
    MonoAudio audio = bursts(0.3, 0.001, 3.0);
    // A 20 ms click in the middle of the first pause, and a 40 ms dip of 30 dB inside a burst.
    for (std::size_t i = 48000 * 9 / 10; i < 48000 * 9 / 10 + 960; ++i)
        audio.samples[i] = 0.5f * ((i / 24) % 2 ? 1 : -1);
    for (std::size_t i = 48000 + 24000; i < 48000 + 24000 + 1920; ++i)
        audio.samples[i] *= 0.03f;  // under the upper threshold, over the lower
    const std::vector<TimeSpan> spans = SpeechActivity(audio).speechSpans();
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_NEAR(spans[0].start, 0.2, 0.02);
    EXPECT_NEAR(spans[1].start, 1.2, 0.02);
    EXPECT_NEAR(spans[1].end, 1.8, 0.03);
}

}  // namespace
}  // namespace lumaquill::engine

namespace lumaquill::engine {
namespace {

// Feeds `input` to a streaming stage in pieces of awkward sizes.
template <class Push, class Finish>
std::vector<float> inPieces(const std::vector<float>& input, Push push, Finish finish) {
    const std::size_t sizes[] = {1, 479, 4801, 65537, 3};
    std::vector<float> out;
    std::size_t at = 0;
    for (std::size_t k = 0; at < input.size(); ++k) {
        const std::size_t count = std::min(sizes[k % 5], input.size() - at);
        push(input.data() + at, count, out);
        at += count;
    }
    finish(out);
    return out;
}

// The stages clean-audio runs a piece at a time give the samples the whole-audio forms give.
TEST(StreamingStages, PiecesGiveTheSameSamplesAsTheWholeAudio) {
    const float ceiling = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
    for (const double seconds : {0.37, 3.3}) {
        SCOPED_TRACE(seconds);
        MonoAudio input = bursts(0.3, 0.01, seconds);
        for (std::size_t i = 1000; i < input.samples.size(); i += 20011) input.samples[i] = 0.99f;

        const MonoAudio whole = SpeechDenoiser().denoise(input);
        SpeechDenoiser::Stream denoiser(input.sampleRate, -25);
        const std::vector<float> denoised = inPieces(
            input.samples,
            [&](const float* s, std::size_t n, std::vector<float>& out) { denoiser.push(s, n, out); },
            [&](std::vector<float>& out) { denoiser.finish(out); });
        EXPECT_EQ(denoised, whole.samples);

        // Loud enough for the limiter to act.
        std::vector<float> louder = input.samples;
        for (float& s : louder) s *= 4.0f;
        std::vector<float> limited = louder;
        ASSERT_TRUE(limitPeaks(limited, input.sampleRate, ceiling));
        PeakLimiter limiter(input.sampleRate, ceiling);
        const std::vector<float> streamed = inPieces(
            louder, [&](const float* s, std::size_t n, std::vector<float>& out) { limiter.push(s, n, out); },
            [&](std::vector<float>& out) { limiter.finish(out); });
        EXPECT_EQ(streamed, limited);
    }
}

}  // namespace
}  // namespace lumaquill::engine
