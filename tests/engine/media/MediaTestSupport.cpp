/*
 * Provides the helpers that the media tests share. A scratch folder with a unique name is removed
 * on destruction. The ffmpeg tool is spawned with an argument vector, and a 16-bit PCM WAV writer
 * sits alongside raw byte I/O. probeFile opens a file with libavformat, copies each stream's
 * parameters, then reads every packet's time, end and bytes into that stream's record.
 * toneFrequency counts upward zero crossings in the decoded mono sound.
 */
#include "engine/media/MediaTestSupport.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/media/AudioReader.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

// Handed to posix_spawnp so ffmpeg inherits this process's environment.
extern char** environ;

namespace lumaquill::test {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    std::random_device seed;
    // The process id and a random number together keep folder names apart across parallel test
    // processes, and across several folders in one process.
    path_ = fs::temp_directory_path() /
            ("lumaquill-media-test-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    if (std::getenv("LUMAQUILL_KEEP_SCRATCH")) return;
    std::error_code ignored;
    // This overload reports errors through the code and does not throw, so the destructor cannot
    // throw.
    fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    // Sorted, because directory_iterator's order is unspecified and tests compare against fixed
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

void runFfmpeg(const std::vector<std::string>& args) {
    // -nostdin keeps ffmpeg from reading the terminal. -y lets it overwrite files made by earlier
    // cases.
    std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into the strings in all, which stays alive until the child has been
    // waited for.
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // ASSERT in a void function returns early, so a failed spawn is never waited on.
    ASSERT_EQ(posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A crash by signal fails the check, and so does a non-zero exit.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ffmpeg failed";
}

void writeWav(const fs::path& path, int sampleRate, int channels, const std::vector<std::int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: "WAVE", 24 bytes of fmt chunk and the
    // 8-byte data header make 36. For example, 120 samples give 240 data bytes and a size of 276.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    // Format 1 is plain PCM. It is followed by channels, rate, byte rate (rate × channels × 2) and
    // block align (channels × 2).
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(sampleRate));
    u32(static_cast<std::uint32_t>(sampleRate * channels * 2));
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The loop takes the first matching stream in file order, or nullopt when none matches.
std::optional<StreamProbe> FileProbe::first(AVMediaType type) const {
    for (const auto& stream : streams) {
        if (stream.type == type) return stream;
    }
    return std::nullopt;
}

FileProbe probeFile(const fs::path& path) {
    FileProbe probe;
    AVFormatContext* context = nullptr;
    // Marks the test failed without stopping it, and returns an empty probe so first() gives
    // nullopt.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return probe;
    }
    // Fills in parameters that the container header may lack. Its result is ignored.
    avformat_find_stream_info(context, nullptr);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters& p = *context->streams[i]->codecpar;
        StreamProbe s;
        s.type = p.codec_type;
        s.codec = p.codec_id;
        s.profile = p.profile;
        s.width = p.width;
        s.height = p.height;
        s.sampleRate = p.sample_rate;
        s.channels = p.ch_layout.nb_channels;
        // A mask only has meaning for native channel order. Other orders record 0.
        s.channelMask = p.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? p.ch_layout.u.mask : 0;
        s.primaries = p.color_primaries;
        s.transfer = p.color_trc;
        s.matrix = p.color_space;
        s.range = p.color_range;
        probe.streams.push_back(s);
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        const AVStream& stream = *context->streams[packet->stream_index];
        // The records were pushed in stream order, so the packet's stream index finds its record.
        StreamProbe& s = probe.streams[static_cast<std::size_t>(packet->stream_index)];
        const double tb = av_q2d(stream.time_base);
        // Multiplying by the stream's time base turns pts into seconds.
        s.packetTimes.push_back(static_cast<double>(packet->pts) * tb);
        s.packetEnds.push_back(static_cast<double>(packet->pts + packet->duration) * tb);
        s.packetData.emplace_back(reinterpret_cast<const char*>(packet->data),
                                  static_cast<std::size_t>(packet->size));
        s.totalBytes += packet->size;
        // The packet is released so the next read can reuse it.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return probe;
}

double toneFrequency(const std::filesystem::path& path, double from, double to) {
    AudioReader reader(path, AudioOutputFormat{AV_SAMPLE_FMT_S16, 48000, 1});
    std::int64_t index = 0;
    int crossings = 0;
    std::int16_t previous = 0;
    while (const AVFrame* frame = reader.next()) {
        const auto* samples = reinterpret_cast<const std::int16_t*>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i, ++index) {
            const double t = static_cast<double>(index) / 48000;
            // previous is carried across frames and from before the window, so a crossing right at
            // from still counts. For example, 220 Hz over 0.8 s gives 176 crossings.
            if (t >= from && t < to && previous < 0 && samples[i] >= 0) ++crossings;
            previous = samples[i];
        }
    }
    // Crossings per second of window.
    return crossings / (to - from);
}

}  // namespace lumaquill::test
