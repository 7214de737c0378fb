/*
 * Checks that the preview audio decoder returns a WAV file's samples unchanged from any seek
 * position, converts them to a requested output format, decodes only as far as it is read, and
 * throws MediaError for inputs it cannot play. Two helpers do the comparisons: one builds known
 * 16-bit samples, the other turns the decoder's raw bytes back into samples.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/media/MediaError.h"
#include "studio/PreviewAudioDecoder.h"
#include "studio/StudioMedia.h"

namespace lumaquill {
namespace {

using test::StudioMedia;

// Builds a sawtooth that rises in steps of 7 and wraps within -10000 ... 9999, so each sample
// differs from its neighbour. For example, i = 3 gives 21 - 10000 = -9979, and i = 2858 gives
// 20006 % 20000 - 10000 = -9994.
std::vector<std::int16_t> ramp(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>((i * 7) % 20000 - 10000);
    return samples;
}

// Reinterprets the bytes as native 16-bit samples. The count rounds down, so an odd trailing byte
// is dropped.
std::vector<std::int16_t> asSamples(const QByteArray& bytes) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

TEST(PreviewAudioDecoderTest, HandsOutTheFileSamplesFromAnyPosition) {
    const auto file = StudioMedia::shared().path("ramp.wav");
    const auto samples = ramp(8000);
    test::writeWav(file, 8000, 1, samples);

    PreviewAudioDecoder decoder(file);
    // 8000 mono samples at 8000 Hz last exactly one second, and a full read leaves the position at
    // that end.
    EXPECT_DOUBLE_EQ(decoder.length(), 1.0);
    EXPECT_EQ(decoder.outputFormat().sampleRate(), 8000);
    EXPECT_EQ(decoder.outputFormat().channelCount(), 1);
    EXPECT_EQ(decoder.outputFormat().sampleFormat(), QAudioFormat::Int16);
    EXPECT_EQ(asSamples(decoder.readAll()), samples);
    EXPECT_DOUBLE_EQ(decoder.position(), 1.0);

    for (const double at : {0.5, 0.0, 0.9999}) {
        decoder.seekTo(at);
        // The first sample expected after a seek is the seek time times the rate, rounded. 0.5
        // gives 4000, and 0.9999 gives llround(7999.2) = 7999, which leaves a single sample.
        const auto first = static_cast<std::size_t>(std::llround(at * 8000));
        EXPECT_EQ(asSamples(decoder.readAll()),
                  std::vector<std::int16_t>(samples.begin() + first, samples.end()))
            << at;
    }
}

TEST(PreviewAudioDecoderTest, ConvertsToTheDeviceFormat) {
    const auto file = StudioMedia::shared().path("six.wav");
    std::vector<std::int16_t> samples(48000 * 6, 8000);  // 1 s, six channels
    test::writeWav(file, 48000, 6, samples);

    PreviewAudioDecoder decoder(file);
    EXPECT_EQ(decoder.outputFormat().channelCount(), 2);  // at most two channels by default

    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    decoder.setOutputFormat(format);

    // Reads come in whole sample frames.
    EXPECT_EQ(decoder.read(13).size(), 8);
    const QByteArray rest = decoder.readAll();
    // A stereo float frame is 8 bytes. The +8 counts the one frame already returned by read(13).
    // The 64-frame tolerance allows for the resampler's edges when 48000 Hz becomes 44100 Hz.
    const auto frames = (rest.size() + 8) / 8;
    EXPECT_NEAR(frames, 44100, 64);
    std::vector<float> values(static_cast<std::size_t>(rest.size()) / 4);
    std::memcpy(values.data(), rest.constData(), values.size() * 4);
    // The input holds the constant 8000, and 8000 / 32768 is about 0.244 as a normalised float. So
    // a middle sample above 0.1 and at most 1.0 shows that the conversion scaled the value.
    const float middle = values[values.size() / 2];
    EXPECT_GT(middle, 0.1f);
    EXPECT_LE(middle, 1.0f);

    format.setSampleFormat(QAudioFormat::Unknown);
    EXPECT_THROW(decoder.setOutputFormat(format), MediaError);
}

// A long file is decoded as it is read, not all at once.
TEST(PreviewAudioDecoderTest, DecodesOnlyWhatIsRead) {
    const auto file = StudioMedia::shared().path("long.wav");
    test::writeWav(file, 48000, 2, std::vector<std::int16_t>(48000 * 2 * 60, 100));  // one minute, 11 MB
    PreviewAudioDecoder decoder(file);
    EXPECT_EQ(decoder.read(4096).size(), 4096);
    // The file is about 11 MB, but less than 256 KiB is buffered after a 4 KiB read. This shows
    // the decoder runs ahead of the reader by only a bounded amount.
    EXPECT_LT(decoder.bytesAvailable(), 256 * 1024);
}

TEST(PreviewAudioDecoderTest, FilesWithoutSoundFail) {
    auto& media = StudioMedia::shared();
    test::writeBytes(media.path("words.wav"), "no sound here");
    for (const auto& file : {media.path("words.wav"), media.blueClip(), media.path("absent.wav")}) {
        // Covers three inputs: a file of text bytes named .wav, the shared blue clip, and a path
        // that was never written. Each must throw MediaError at construction.
        EXPECT_THROW(PreviewAudioDecoder{file}, MediaError) << file;
    }
}

}  // namespace
}  // namespace lumaquill
