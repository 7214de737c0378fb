/*
 * Checks the step that joins a rendered video with a sound file. A 2-second test video is built
 * with Mp4VideoWriter. Sound is written as WAV tones, and as AAC made by running the ffmpeg tool.
 * Each test calls muxVideoAndAudio and reads the result back with probeFile and an AudioReader.
 * The checks cover codec, rate, channels, where the sound ends, and how loud each stretch of time
 * is. The helpers makeVideo, tone, audioEnd and loudnessBetween are shared by every test, and
 * kVideoSeconds has to agree with makeVideo's defaults. MediaError descriptions are checked as
 * well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/WavBytes.h"
#include "engine/media/AudioReader.h"
#include "engine/media/AudioVideoMux.h"
#include "engine/media/MediaError.h"
#include "engine/media/MediaTestSupport.h"
#include "engine/media/Mp4VideoWriter.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// Equals makeVideo's default of 60 frames at 30 fps. Every test compares the end of the audio
// against this value, so changing those defaults means changing this too.
constexpr double kVideoSeconds = 2.0;

// A rendered video as the exporter writes it: 2 seconds at 30 fps unless told otherwise.
fs::path makeVideo(const ScratchFolder& folder, int fps = 30, int frames = 60) {
    // The name is fixed, so a second makeVideo call in the same folder overwrites the first video.
    const fs::path path = folder / "render.mp4";
    // A 4:2:0 picture halves both chroma dimensions, so the chroma planes are 32 x 32. They are
    // filled with 128 so the picture carries no colour.
    std::vector<std::uint8_t> y(64 * 64), c(32 * 32, 128);
    Mp4VideoWriter writer(path, 64, 64, fps);
    for (int i = 0; i < frames; ++i) {
        // Each frame gets its own flat luma level, 16 + 3i. With the default 60 frames the last
        // level is 16 + 177 = 193, which stays inside a byte.
        std::fill(y.begin(), y.end(), static_cast<std::uint8_t>(16 + i * 3));
        // The plane pointers are followed by the strides 64, 32 and 32. The index i places the
        // frame at i / fps.
        writer.writeYuv420p({y.data(), c.data(), c.data(), 64, 32, 32}, i);
    }
    // Finishing here means the file is complete before any test passes it to the mux.
    writer.finish();
    return path;
}

// Returns interleaved samples of a 220 Hz sine with amplitude 8000, putting the same value on
// every channel. For example, 48000 Hz, 2 channels and 1.5 s give 72000 frames, which is 144000
// samples.
std::vector<std::int16_t> tone(int sampleRate, int channels, double seconds) {
    // The product is a double and is truncated to a whole number of frames.
    const auto frames = static_cast<std::size_t>(sampleRate * seconds);
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value =
            static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 220 * static_cast<double>(i) / sampleRate));
        for (int ch = 0; ch < channels; ++ch)
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)] = value;
    }
    return samples;
}

// Takes the latest pts + duration over all packets rather than the last packet's end. A stream
// with no packets counts as ending at 0.
double audioEnd(const test::StreamProbe& audio) {
    return audio.packetEnds.empty() ? 0 : *std::max_element(audio.packetEnds.begin(), audio.packetEnds.end());
}

// One row per input: the WAV's rate and channel count, followed by what the AAC stream in the
// output must carry.
struct WavCase {
    const char* name;
    int sampleRate;
    int channels;
    int expectedRate;
    int expectedChannels;
    std::uint64_t expectedMask;
};

// The cases cover both message prefixes, plus a library error code whose text comes from the media
// library.
TEST(MediaErrorTest, DescriptionsAreTheFixedTexts) {
    const struct {
        MediaError error;
        MediaError::Case kind;
        const char* description;
    } cases[] = {
        {MediaError::muxFailed("no audio track"), MediaError::Case::muxFailed,
         "Audio/video mux failed: no audio track"},
        {MediaError::exportFailed("Cannot add AVAssetWriterInput"), MediaError::Case::exportFailed,
         "Video export failed: Cannot add AVAssetWriterInput"},
        {MediaError(AVERROR_EOF), MediaError::Case::library, "End of file"},
    };
    // For each case, kind(), description() and what() must all agree with the expected text.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_STREQ(c.error.what(), c.description);
    }
}

// The expectations encode the rules: six channels are mixed down to stereo, 4 kHz is raised to 48
// kHz, and 9 kHz goes up to 11025.
TEST(MuxVideoAndAudio, PcmIsEncodedToAacWithTheRateAndChannelRules) {
    const WavCase cases[] = {
        {"mono 44.1 kHz", 44100, 1, 44100, 1, AV_CH_LAYOUT_MONO},
        {"six channels", 48000, 6, 48000, 2, AV_CH_LAYOUT_STEREO},
        {"4 kHz", 4000, 1, 48000, 1, AV_CH_LAYOUT_MONO},
        {"stereo 22.05 kHz", 22050, 2, 22050, 2, AV_CH_LAYOUT_STEREO},
        // A rate AAC cannot carry is raised to the next one it can.
        {"9 kHz", 9000, 1, 11025, 1, AV_CH_LAYOUT_MONO},
    };
    // A single video serves every case. Its packets are read once here so that each output's copy
    // can be compared with them.
    ScratchFolder folder;
    const fs::path video = makeVideo(folder);
    const auto videoPackets = test::probeFile(video).first(AVMEDIA_TYPE_VIDEO)->packetData;
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same audio.wav and muxed.mp4 are overwritten on every pass, so each case checks only
        // its own output.
        test::writeWav(folder / "audio.wav", c.sampleRate, c.channels, tone(c.sampleRate, c.channels, 1.5));
        const fs::path output = folder / "muxed.mp4";
        muxVideoAndAudio(video, folder / "audio.wav", output);

        // The tolerance used below is one AAC frame of 1024 samples. At 44100 Hz that is about 23
        // ms.
        const auto probe = test::probeFile(output);
        const auto audio = probe.first(AVMEDIA_TYPE_AUDIO);
        const auto outVideo = probe.first(AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(audio && outVideo);
        EXPECT_EQ(audio->codec, AV_CODEC_ID_AAC);
        EXPECT_EQ(audio->sampleRate, c.expectedRate);
        EXPECT_EQ(audio->channels, c.expectedChannels);
        EXPECT_EQ(audio->channelMask, c.expectedMask);
        // 1.5 s of sound padded with silence to the video's 2 s.
        EXPECT_NEAR(audioEnd(*audio), kVideoSeconds, 1024.0 / c.expectedRate + 1e-6);
        // The video is copied packet for packet, not re-encoded.
        EXPECT_TRUE(outVideo->packetData == videoPackets);
        // string::find returns npos when nothing is found, and npos is larger than any position.
        // So a file with no moov fails this check.
        const std::string bytes = test::readBytes(output);
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    }
}

// The WAV input is re-encoded to AAC. The .m4a input made from it is copied packet for packet,
// which takes a different path through the mux.
TEST(MuxVideoAndAudio, AudioLongerThanTheVideoIsCutAtItsEnd) {
    ScratchFolder folder;
    const fs::path video = makeVideo(folder);
    test::writeWav(folder / "long.wav", 48000, 2, tone(48000, 2, 5.0));
    // Makes an AAC file from the same 5 s of sound.
    test::runFfmpeg({"-i", (folder / "long.wav").string(), "-c:a", "aac", (folder / "long.m4a").string()});

    muxVideoAndAudio(video, folder / "long.wav", folder / "from-wav.mp4");
    const auto transcoded = test::probeFile(folder / "from-wav.mp4").first(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(transcoded);
    // The 5 s of transcoded sound must stop within one 1024-sample frame of 2 s.
    EXPECT_NEAR(audioEnd(*transcoded), kVideoSeconds, 1024.0 / 48000 + 1e-6);

    // AAC is copied as it is, packet for packet, up to the first packet after the end.
    muxVideoAndAudio(video, folder / "long.m4a", folder / "from-aac.mp4");
    const auto copied = test::probeFile(folder / "from-aac.mp4").first(AVMEDIA_TYPE_AUDIO);
    const auto source = test::probeFile(folder / "long.m4a").first(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(copied && source);
    EXPECT_EQ(copied->codec, AV_CODEC_ID_AAC);
    // Counts the source packets whose pts is at or before the video's end. The 1e-9 slack covers
    // rounding, and the count assumes pts values rise in file order.
    std::size_t kept = 0;
    while (kept < source->packetTimes.size() && source->packetTimes[kept] <= kVideoSeconds + 1e-9) ++kept;
    // The copy must hold exactly that many packets, with bytes identical in the same order.
    ASSERT_EQ(copied->packetData.size(), kept);
    EXPECT_TRUE(std::equal(copied->packetData.begin(), copied->packetData.end(), source->packetData.begin()));
    EXPECT_LE(copied->packetTimes.back(), kVideoSeconds + 1e-9);
}

// Exercises the inclusive boundary: a packet whose pts equals the video's end must still be the
// last one copied.
TEST(MuxVideoAndAudio, AnAacPacketStampedExactlyAtTheVideosEndIsKept) {
    ScratchFolder folder;
    // 32 frames at 15 fps last 32/15 s = 102400/48000 s, the time of AAC packet 100 at 48 kHz.
    const fs::path video = makeVideo(folder, 15, 32);
    // 4 s of mono sound gives far more packets than the 32/15 s the video lasts.
    test::writeWav(folder / "long.wav", 48000, 1, tone(48000, 1, 4.0));
    test::runFfmpeg({"-i", (folder / "long.wav").string(), "-c:a", "aac", (folder / "long.m4a").string()});
    muxVideoAndAudio(video, folder / "long.m4a", folder / "out.mp4");
    const auto copied = test::probeFile(folder / "out.mp4").first(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(copied);
    // A double compare that is exact, so the last packet must sit precisely at 32/15 s and not one
    // packet earlier.
    EXPECT_DOUBLE_EQ(copied->packetTimes.back(), 32.0 / 15.0);
}

// Declared here so the tests above its definition can use it.
double loudnessBetween(const fs::path& file, double from, double to);

// Plain WAV, short AAC, and stretches that reach past the sound's end all have to fill up to 2 s
// with silence.
TEST(MuxVideoAndAudio, ShorterAudioGoesOnInSilenceToTheVideosEnd) {
    ScratchFolder folder;
    const fs::path video = makeVideo(folder);
    test::writeWav(folder / "short.wav", 48000, 1, tone(48000, 1, 0.5));
    test::runFfmpeg({"-i", (folder / "short.wav").string(), "-c:a", "aac", (folder / "short.m4a").string()});
    // Short AAC is encoded again to be padded; cut stretches reaching past the sound's end too.
    const struct {
        const char* source;
        std::vector<SoundStretch> kept;
    } cases[] = {{"short.wav", {}}, {"short.m4a", {}}, {"short.wav", {{0.0, 0.5}, {1.0, 3.0}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " with " + std::to_string(c.kept.size()) + " stretches");
        muxVideoAndAudio(video, folder / c.source, folder / "out.mp4", ExportFormat::mp4, c.kept);
        const auto probe = test::probeFile(folder / "out.mp4");
        const auto audio = probe.first(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(audio);
        EXPECT_NEAR(audioEnd(*audio), kVideoSeconds, 1024.0 / 48000 + 1e-6);
        // A sine of amplitude 8000 has an RMS of 8000 / √2 ≈ 5657, which clears 4000 with room to
        // spare.
        EXPECT_GT(loudnessBetween(folder / "out.mp4", 0.1, 0.4), 4000);
        // From 0.7 s on there is only padding, so the RMS must stay under 300.
        EXPECT_LT(loudnessBetween(folder / "out.mp4", 0.7, 1.9), 300);
        // The video keeps all 60 of its packets whatever happens to the sound.
        EXPECT_EQ(probe.first(AVMEDIA_TYPE_VIDEO)->packetData.size(), 60u);
    }
}

// Passes if the mux returns and writes some AAC packets. Its job is to show that extreme float
// input still finishes.
TEST(MuxVideoAndAudio, FloatSamplesFarBeyondFullScaleAreClippedNotEncodedForever) {
    ScratchFolder folder;
    const fs::path video = makeVideo(folder);
    // Half a second of 32-bit float mono at 8000 Hz: huge values of both signs and NaN.
    std::string samples;
    // 4000 samples make 0.5 s at 8000 Hz. Every 7th sample is NaN, and the rest alternate between
    // 2.5e11 and -7e10.
    for (int i = 0; i < 4000; ++i) {
        const float value = i % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 2 ? 2.5e11f : -7e10f);
        std::uint32_t bits;
        // The float's bits are copied into an integer so they can be written byte by byte.
        std::memcpy(&bits, &value, 4);
        test::appendLittleEndian(samples, bits);
    }
    // The header is built by hand because writeWav only writes 16-bit PCM.
    const std::string wav = test::wavBytes(3, 1, 8000, 32, samples);
    test::writeBytes(folder / "loud.wav", wav);

    muxVideoAndAudio(video, folder / "loud.wav", folder / "out.mp4");
    const auto audio = test::probeFile(folder / "out.mp4").first(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->codec, AV_CODEC_ID_AAC);
    EXPECT_FALSE(audio->packetTimes.empty());
}

// When the sound file has no audio stream, the output must be the video file byte for byte.
TEST(MuxVideoAndAudio, AudioFileWithoutAudioGivesAnExactCopyOfTheVideo) {
    ScratchFolder folder;
    const fs::path video = makeVideo(folder);
    // The lavfi testsrc2 source makes video only, so this file has no audio stream.
    test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x64:rate=10:duration=1", "-c:v", "libx264",
                     (folder / "no-audio.mp4").string()});
    // The nested folder does not exist yet, so the mux has to create it.
    muxVideoAndAudio(video, folder / "no-audio.mp4", folder / "nested" / "out.mp4");
    EXPECT_TRUE(test::readBytes(folder / "nested" / "out.mp4") == test::readBytes(video));
    // Checks that the new folder holds out.mp4 under its final name.
    EXPECT_EQ(fs::directory_iterator(folder / "nested")->path().filename(), "out.mp4");
}

// Loudness (RMS of 16-bit samples) of the output's sound between two times, in seconds.
double loudnessBetween(const fs::path& file, double from, double to) {
    // The reader turns any input into 48 kHz mono S16, so index / 48000 is the time in seconds.
    // For example, index 4800 is 0.1 s.
    AudioReader reader(file, AudioOutputFormat{AV_SAMPLE_FMT_S16, 48000, 1});
    double sum = 0;
    std::int64_t count = 0;
    std::int64_t index = 0;
    while (const AVFrame* frame = reader.next()) {
        const auto* samples = reinterpret_cast<const std::int16_t*>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i, ++index) {
            const double t = static_cast<double>(index) / 48000;
            // The window is half-open, [from, to).
            if (t < from || t >= to) continue;
            sum += double(samples[i]) * samples[i];
            ++count;
        }
    }
    // A window with no samples, such as one past the sound's end, reads as 0 instead of dividing
    // by zero.
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

// Each kept stretch is a {from, to} span of the source, and the stretches are played one after
// another. The order they are listed in counts, not their source times.
TEST(MuxVideoAndAudio, KeptStretchesOfTheSoundAreJoinedInStepWithTheVideo) {
    ScratchFolder folder;
    const fs::path video = makeVideo(folder);  // 2 s
    // Four seconds of sound: quiet, tone, quiet, tone.
    std::vector<std::int16_t> sound = tone(48000, 1, 4.0);
    // i / 48000 is the whole second a sample falls in. Even seconds are zeroed, so seconds 0 and 2
    // are quiet while 1 and 3 hold the tone.
    for (std::size_t i = 0; i < sound.size(); ++i) {
        if ((i / 48000) % 2 == 0) sound[i] = 0;
    }
    test::writeWav(folder / "sound.wav", 48000, 1, sound);
    test::runFfmpeg({"-i", (folder / "sound.wav").string(), "-c:a", "aac", (folder / "sound.m4a").string()});

    // {1,2},{3,4} picks both tone seconds and {0,1},{2,3} both quiet ones. The listing {2,3},{0,1}
    // shows that reversed order is accepted.
    const struct {
        const char* source;
        std::vector<SoundStretch> kept;
        bool loud;
    } cases[] = {
        {"sound.wav", {{1, 2}, {3, 4}}, true},
        {"sound.wav", {{0, 1}, {2, 3}}, false},
        {"sound.m4a", {{1, 2}, {3, 4}}, true},  // AAC is then encoded again, not copied
        {"sound.m4a", {{2, 3}, {0, 1}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.loud ? " loud" : " quiet"));
        const fs::path output = folder / "joined.mp4";
        muxVideoAndAudio(video, folder / c.source, output, ExportFormat::mp4, c.kept);
        const auto audio = test::probeFile(output).first(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(audio);
        EXPECT_NEAR(audioEnd(*audio), kVideoSeconds, 1024.0 / 48000 + 1e-6);
        // Away from the encoder's edges and the join, every part is what the stretches hold.
        for (const auto& [from, to] : {std::pair{0.1, 0.9}, std::pair{1.1, 1.9}}) {
            const double level = loudnessBetween(output, from, to);
            if (c.loud)
                EXPECT_GT(level, 4000) << from;
            else
                EXPECT_LT(level, 300) << from;
        }
    }
}

// Sped-up stretches play faster at the same pitch (atempo, chained above 2x) and muted ones are
// silence; each lasts its length over its tempo, so the sound ends with the video.
TEST(MuxVideoAndAudio, SpedUpStretchesKeepTheirPitchAndMutedOnesAreSilent) {
    ScratchFolder folder;
    const fs::path video = makeVideo(folder);  // 2 s
    // Eight seconds of a 220 Hz tone, silent from 2 to 4 s: where the silence lands in the output
    // shows how fast each stretch played.
    std::vector<std::int16_t> sound = tone(48000, 1, 8.0);
    // The silence from 2 to 4 s in the source marks how far each stretch advanced.
    std::fill(sound.begin() + 2 * 48000, sound.begin() + 4 * 48000, 0);
    test::writeWav(folder / "tone.wav", 48000, 1, sound);
    // Fields are from, to, tempo, muted. Each stretch lasts (to − from) / tempo. For example,
    // {0,4,2} lasts 2 s: source 0–2 s of tone becomes output 0–1 s, and source 2–4 s of silence
    // becomes output 1–2 s.
    const struct {
        const char* name;
        std::vector<SoundStretch> kept;
        std::pair<double, double> toneAt;  // parts of the output that hold the tone, and silence
        std::pair<double, double> silentAt;
    } cases[] = {
        {"all at 2x", {{0, 4, 2}}, {0.1, 0.9}, {1.1, 1.9}},
        {"normal then 4x", {{0, 1, 1}, {1, 5, 4}}, {0.1, 0.9}, {1.3, 1.7}},
        {"8x muted then normal", {{0, 4, 8, true}, {4, 5.5, 1}}, {0.7, 1.9}, {0.05, 0.4}},
        {"1.5x", {{0.5, 3.5, 1.5}}, {0.1, 0.9}, {1.1, 1.9}},
    };
    // "normal then 4x": output 0–1 s is tone, then source 1–5 s at 4x: tone 1–1.25 s, silence
    // 1.25–1.75 s, tone 1.75–2 s. "8x muted then normal": 0.5 s of silence, then 1.5 s of tone.
    // "1.5x": source 0.5–3.5 s takes 2 s, so tone lands at 0–1 s and silence at 1–2 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = folder / "sped.mp4";
        muxVideoAndAudio(video, folder / "tone.wav", output, ExportFormat::mp4, c.kept);
        const auto audio = test::probeFile(output).first(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(audio);
        EXPECT_NEAR(audioEnd(*audio), kVideoSeconds, 1024.0 / 48000 + 1e-6);
        // The pitch must stay within 3% of 220 Hz (±6.6 Hz) however fast the stretch plays.
        EXPECT_NEAR(test::toneFrequency(output, c.toneAt.first, c.toneAt.second), 220, 220 * 0.03);
        EXPECT_GT(loudnessBetween(output, c.toneAt.first, c.toneAt.second), 4000);
        EXPECT_LT(loudnessBetween(output, c.silentAt.first, c.silentAt.second), 300);
    }
}

// Failed muxes, both early and late, must leave an existing output as it was and leave no extra
// files behind.
TEST(MuxVideoAndAudio, ReplacesAnExistingOutputOnlyOnSuccess) {
    ScratchFolder folder;
    const fs::path video = makeVideo(folder);
    test::writeWav(folder / "audio.wav", 48000, 2, tone(48000, 2, 1.0));
    const fs::path output = folder / "final.mp4";

    // Placeholder contents, so any change to the output can be seen.
    test::writeBytes(output, "older export");
    test::writeBytes(folder / "fake.mp4", "this is no video");
    // A file that is not media at all must fail with a MediaError.
    EXPECT_THROW(muxVideoAndAudio(folder / "fake.mp4", folder / "audio.wav", output), MediaError);
    try {
        // A WAV passed as the video opens but has no video stream, which gives the exact muxFailed
        // text.
        muxVideoAndAudio(folder / "audio.wav", folder / "audio.wav", output);
        ADD_FAILURE() << "a file without video was muxed";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Case::muxFailed);
        EXPECT_STREQ(error.what(), "Audio/video mux failed: Rendered video has no video track");
    }
    EXPECT_TRUE(test::readBytes(output) == "older export");

    // A video whose packets cannot be read to the end: the mux fails instead of writing a short file.
    const std::string bytes = test::readBytes(video);
    // Keeps only the first 3/4 of a valid video, so reading its packets fails partway through.
    test::writeBytes(folder / "truncated.mp4", bytes.substr(0, bytes.size() * 3 / 4));
    try {
        muxVideoAndAudio(folder / "truncated.mp4", folder / "audio.wav", output);
        ADD_FAILURE() << "a truncated video was muxed";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Case::muxFailed);
    }
    EXPECT_TRUE(test::readBytes(output) == "older export");

    // Only a successful mux replaces the placeholder.
    muxVideoAndAudio(video, folder / "audio.wav", output);
    EXPECT_TRUE(test::probeFile(output).first(AVMEDIA_TYPE_AUDIO));
    // The sorted listing shows that no temporary or partial files are left in the folder.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"audio.wav", "fake.mp4", "final.mp4", "render.mp4",
                                                          "truncated.mp4"}));
}

}  // namespace
}  // namespace lumaquill
