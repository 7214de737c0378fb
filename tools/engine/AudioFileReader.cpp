/*
 * Opens the first audio stream of a media file through the media layer's AudioReader as one
 * channel of floats at a requested rate, and turns media-layer failures into EngineError messages
 * that name the file. AudioFileReader hands over one decoded buffer per readInto call and counts
 * the samples, so callers can stop an input that runs too long; readAudioFile loops it to the end.
 * MonoResampler wraps an FFmpeg SwrContext for mono float rate changes: it is fed in pieces
 * through convert and drained by flush after the last input. resampleAudio applies it to a whole
 * buffer.
 */
#include "AudioFileReader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "EngineError.h"
#include "engine/media/AudioReader.h"
#include "engine/media/MediaError.h"

namespace lumaquill::engine {

namespace fs = std::filesystem;

namespace {

// The most samples one resampler call is given, so that no count the library works out overflows.
constexpr std::size_t kResampleBlock = std::size_t{1} << 20;

// The checks run before the media layer is called, so a missing path or a folder gets its own
// message; a status error is reported as not found. The requested output is packed float, one
// channel, at sampleRate, which readInto relies on when it reads plane 0 as floats.
std::unique_ptr<AudioReader> openReader(const fs::path& path, int sampleRate) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) throw EngineError::input("Input file not found: " + path.string());
    if (fs::is_directory(status))
        throw EngineError::input("Input is a folder, not a media file: " + path.string());
    InputFormatPtr input;
    try {
        input = openInput(fs::absolute(path));
    } catch (const MediaError& failure) {
        throw EngineError::input("Cannot read input " + path.string() + ": " + failure.description());
    }
    // A negative index means the file has no audio stream.
    const int stream = firstStreamOfType(*input, AVMEDIA_TYPE_AUDIO);
    if (stream < 0) throw EngineError::input("No audio stream in " + path.string());
    try {
        // The reader takes ownership of the opened input; a failure while the decoder is set up is
        // reported as unreadable audio rather than as an unreadable file.
        return std::make_unique<AudioReader>(std::move(input), stream,
                                             AudioOutputFormat{AV_SAMPLE_FMT_FLT, sampleRate, 1});
    } catch (const MediaError& failure) {
        throw EngineError::input("Cannot decode the audio of " + path.string() + ": " +
                                 failure.description());
    }
}

struct ResamplerDeleter {
    // swr_free takes the address of the pointer and clears it, so the deleter passes the address
    // of its own parameter copy.
    void operator()(SwrContext* context) const { swr_free(&context); }
};

}  // namespace

AudioFileReader::AudioFileReader(const fs::path& path, int sampleRate)
    : path_(path), reader_(openReader(path, sampleRate)), sampleRate_(sampleRate) {}

AudioFileReader::~AudioFileReader() = default;

double AudioFileReader::declaredSeconds() const { return reader_->length(); }

// next() returns null at the end of the stream. Otherwise nb_samples floats from data[0] are
// appended; one plane holds everything because the output is mono packed float. Decoding failures
// here count as engine errors, not input errors.
bool AudioFileReader::readInto(std::vector<float>& out) {
    const AVFrame* buffer = nullptr;
    try {
        buffer = reader_->next();
    } catch (const MediaError& failure) {
        throw EngineError::engine("Cannot convert the audio of " + path_.string() + ": " +
                                  failure.description());
    }
    if (!buffer) return false;
    const auto* samples = reinterpret_cast<const float*>(buffer->data[0]);
    out.insert(out.end(), samples, samples + buffer->nb_samples);
    // samplesRead_ feeds secondsRead, which callers compare against their length limit after each
    // call.
    samplesRead_ += static_cast<std::uint64_t>(buffer->nb_samples);
    return true;
}

MonoAudio readAudioFile(const fs::path& path, int sampleRate, double longestSeconds) {
    AudioFileReader reader(path, sampleRate);
    MonoAudio audio;
    audio.sampleRate = sampleRate;
    while (reader.readInto(audio.samples)) {
        // The limit is checked after each appended buffer, so up to one buffer past longestSeconds
        // is decoded before tooLong is thrown.
        if (reader.secondsRead() > longestSeconds) throw tooLong(path, longestSeconds);
    }
    if (audio.samples.empty())
        throw EngineError::input("The audio stream of " + path.string() + " holds no samples");
    return audio;
}

EngineError tooLong(const fs::path& path, double longestSeconds) {
    return EngineError::input("The audio of " + path.string() + " is longer than " +
                              std::to_string(static_cast<long long>(longestSeconds / 60)) +
                              " minutes, the most this program takes");
}

MonoResampler::MonoResampler(int fromRate, int toRate) : fromRate_(fromRate), toRate_(toRate) {
    // Equal rates leave resampler_ null, which turns convert into a plain copy and flush into a
    // no-op.
    if (fromRate == toRate) return;
    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    SwrContext* raw = nullptr;
    int result = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, toRate, &mono, AV_SAMPLE_FMT_FLT,
                                     fromRate, 0, nullptr);
    // The context is owned before swr_init runs, so it is freed when init fails and the
    // constructor throws.
    resampler_.reset(raw);
    if (result >= 0) result = swr_init(raw);
    if (result < 0) throw EngineError::engine("Cannot resample the audio: " + MediaError::text(result));
}

MonoResampler::~MonoResampler() = default;

void MonoResampler::SwrFree::operator()(SwrContext* context) const { ResamplerDeleter()(context); }

// The input goes to the library in blocks of at most kResampleBlock samples, so the int casts stay
// in range. For example, 2,500,000 samples are fed as 1,048,576, 1,048,576 and 402,848. Each block
// grows out by the library's capacity estimate, then shrinks it to what was produced. A count of 0
// still makes one pass, with a null input pointer.
void MonoResampler::convert(const float* samples, std::size_t count, std::vector<float>& out) {
    if (!resampler_) {
        out.insert(out.end(), samples, samples + count);
        return;
    }
    do {
        const std::size_t block = std::min(count, kResampleBlock);
        const int capacity = swr_get_out_samples(resampler_.get(), static_cast<int>(block));
        if (capacity < 0)
            throw EngineError::engine("Cannot resample the audio: " + MediaError::text(capacity));
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(capacity));
        auto* target = reinterpret_cast<uint8_t*>(out.data() + start);
        const auto* source = reinterpret_cast<const uint8_t*>(samples);
        const int produced = swr_convert(resampler_.get(), &target, capacity, block > 0 ? &source : nullptr,
                                         static_cast<int>(block));
        if (produced < 0) {
            // On failure out goes back to its size before this block, so it keeps only whole
            // converted blocks.
            out.resize(start);
            throw EngineError::engine("Cannot resample the audio: " + MediaError::text(produced));
        }
        out.resize(start + static_cast<std::size_t>(produced));
        samples += block;
        count -= block;
    } while (count > 0);
}

void MonoResampler::flush(std::vector<float>& out) {
    if (!resampler_) return;
    for (;;) {
        // The 256-sample margin on top of the library's estimate gives the drain room. The loop
        // repeats until a call produces nothing.
        const int capacity = swr_get_out_samples(resampler_.get(), 0) + 256;
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(capacity));
        auto* target = reinterpret_cast<uint8_t*>(out.data() + start);
        const int produced = swr_convert(resampler_.get(), &target, capacity, nullptr, 0);
        // A negative result is treated like the end: the reserved room is dropped and flush
        // returns without throwing.
        out.resize(start + static_cast<std::size_t>(std::max(produced, 0)));
        if (produced <= 0) return;
    }
}

MonoAudio resampleAudio(const MonoAudio& audio, int sampleRate) {
    // Equal rates return a copy without building a resampler.
    if (audio.sampleRate == sampleRate) return audio;
    MonoResampler resampler(audio.sampleRate, sampleRate);
    MonoAudio out;
    out.sampleRate = sampleRate;
    // The reserve is an estimate, not a bound. For example, 441,000 samples going from 44100 to
    // 48000 Hz reserve 441000 × 48000 / 44100 + 256 = 480,256. The max with 1 avoids dividing by a
    // zero rate.
    out.samples.reserve(static_cast<std::size_t>(
        static_cast<double>(audio.samples.size()) * sampleRate / std::max(audio.sampleRate, 1) + 256));
    if (!audio.samples.empty()) resampler.convert(audio.samples.data(), audio.samples.size(), out.samples);
    resampler.flush(out.samples);
    return out;
}

}  // namespace lumaquill::engine
