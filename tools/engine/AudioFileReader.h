#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "EngineError.h"
#include "MonoAudio.h"

struct SwrContext;

namespace lumaquill {
class AudioReader;
}

namespace lumaquill::engine {

// The first audio stream of any file FFmpeg can open (a movie or an audio file), decoded through
// the media layer (only local files; no single allocation above its limit) and mixed down to one
// channel at `sampleRate`, a buffer at a time. A damaged stretch in the middle is passed over.
// Throws EngineError::input when the file is missing, cannot be opened or has no audio stream.
// One thread at a time.
class AudioFileReader {
public:
    AudioFileReader(const std::filesystem::path& path, int sampleRate);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    // Appends the next buffer (at most about a million samples) to `out`; false at the end.
    // Throws EngineError::engine when the conversion cannot be set up.
    bool readInto(std::vector<float>& out);
    // The stream's length as the file declares it (0 when it does not say).
    double declaredSeconds() const;
    // Seconds of output read so far.
    double secondsRead() const { return static_cast<double>(samplesRead_) / sampleRate_; }

private:
    std::filesystem::path path_;
    std::unique_ptr<AudioReader> reader_;
    int sampleRate_;
    std::uint64_t samplesRead_ = 0;
};

// The whole audio of a file through AudioFileReader. Throws EngineError::input as the reader does,
// when the stream holds no samples, or (tooLong) as soon as more than `longestSeconds` were read.
MonoAudio readAudioFile(const std::filesystem::path& path, int sampleRate, double longestSeconds);

// "The audio of <path> is longer than <N> minutes, the most this program takes".
EngineError tooLong(const std::filesystem::path& path, double longestSeconds);

// One channel of float samples to another rate with FFmpeg's resampler, fed in pieces of any
// length (each call hands the library at most a million samples). Throws EngineError::engine.
class MonoResampler {
public:
    MonoResampler(int fromRate, int toRate);
    ~MonoResampler();
    MonoResampler(const MonoResampler&) = delete;
    MonoResampler& operator=(const MonoResampler&) = delete;

    // Appends the converted samples of the next `count` input samples to `out`.
    void convert(const float* samples, std::size_t count, std::vector<float>& out);
    // Appends what the resampler still holds (after the last input).
    void flush(std::vector<float>& out);

private:
    struct SwrFree {
        void operator()(SwrContext* context) const;
    };
    int fromRate_;
    int toRate_;
    std::unique_ptr<SwrContext, SwrFree> resampler_;
};

// The audio at another sample rate (MonoResampler). Throws EngineError::engine.
MonoAudio resampleAudio(const MonoAudio& audio, int sampleRate);

}  // namespace lumaquill::engine
