#pragma once

// Helpers for the media tests: a scratch folder, the ffmpeg tool run as a child process (argument
// vector, no shell) to make input files, a plain WAV writer and a few read-back probes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace lumaquill::test {

// A fresh folder under the system's temporary directory, removed afterwards (kept when the
// environment variable LUMAQUILL_KEEP_SCRATCH is set, for looking at a failing test's files).
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Names of all entries, hidden ones included.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

// Runs `ffmpeg -hide_banner -loglevel error -y <args>`; fails the test when it exits non-zero.
void runFfmpeg(const std::vector<std::string>& args);

// A 16-bit PCM WAV file with the given interleaved samples.
void writeWav(const std::filesystem::path& path, int sampleRate, int channels,
              const std::vector<std::int16_t>& samples);

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

// What a file holds, read back with libavformat.
struct StreamProbe {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = 0;
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
    std::uint64_t channelMask = 0;  // 0 when the layout has no native order
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    std::vector<double> packetTimes;      // pts in seconds, in file order
    std::vector<double> packetEnds;       // pts + duration in seconds
    std::vector<std::string> packetData;  // the packets' bytes
    std::int64_t totalBytes = 0;
};
struct FileProbe {
    std::vector<StreamProbe> streams;
    // A copy, so it may outlive a temporary FileProbe.
    std::optional<StreamProbe> first(AVMediaType type) const;
};
FileProbe probeFile(const std::filesystem::path& path);

// The pitch of a file's sound (its first audio stream, mixed to mono) between two times in seconds:
// upward zero crossings per second, which is a pure tone's frequency.
double toneFrequency(const std::filesystem::path& path, double from, double to);

}  // namespace lumaquill::test
