// Waveform peaks and audio/video mux beside the ffmpeg tool doing the same work, in the same run.
//
//   build/bench/media/lumaquill_media_bench
//
// Inputs are generated once into /tmp/lumaquill-media-bench (kept between runs, never timed):
//   track.m4a  10 minutes of AAC (48 kHz stereo, a sweep with noise)
//   video.mp4  10 minutes of 1080p60 H.264 at about 12 Mbit/s (a 10-second busy clip repeated)
//   track.wav  10 minutes of 16-bit PCM, 48 kHz stereo
// Each iteration times the product call and then the tool, each after a sync so neither pays for
// writing back the other's output; the counters give both times in seconds and their ratio
// (product / tool).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/media/AudioVideoMux.h"
#include "engine/media/WaveformPeaks.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using lumaquill::extractWaveformPeaks;
using lumaquill::muxVideoAndAudio;

const fs::path kFolder = "/tmp/lumaquill-media-bench";

void runFfmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start ffmpeg");
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ffmpeg failed");
}

void makeOnce(const fs::path& path, const std::vector<std::string>& args) {
    if (fs::exists(path)) return;
    const fs::path partial = path.string() + ".partial" + path.extension().string();
    std::vector<std::string> all = args;
    all.push_back(partial.string());
    runFfmpeg(all);
    fs::rename(partial, path);
}

void prepareInputs() {
    static bool prepared = false;
    if (prepared) return;
    fs::create_directories(kFolder);
    const std::string audio =
        "aevalsrc=0.4*sin(2*PI*(200+100*sin(t/7))*t)+0.05*(random(0)-0.5)|"
        "0.4*sin(2*PI*(300+80*sin(t/5))*t)+0.05*(random(1)-0.5):s=48000:d=600";
    makeOnce(kFolder / "track.wav", {"-f", "lavfi", "-i", audio, "-c:a", "pcm_s16le"});
    makeOnce(kFolder / "track.m4a", {"-i", (kFolder / "track.wav").string(), "-c:a", "aac"});
    makeOnce(kFolder / "clip.mp4",
             {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=60:duration=10,noise=alls=12:allf=t", "-c:v",
              "libx264", "-preset", "veryfast", "-profile:v", "high", "-b:v", "12M", "-maxrate", "12M",
              "-bufsize", "12M", "-pix_fmt", "yuv420p"});
    makeOnce(kFolder / "video.mp4", {"-stream_loop", "59", "-i", (kFolder / "clip.mp4").string(), "-c",
                                     "copy", "-movflags", "+faststart"});
    prepared = true;
}

template <typename Product, typename Tool>
void compare(benchmark::State& state, Product product, Tool tool) {
    prepareInputs();
    double productSeconds = 0, toolSeconds = 0;
    for (auto _ : state) {
        // Each side starts with no dirty pages of the other's output still being written back.
        ::sync();
        auto start = std::chrono::steady_clock::now();
        product();
        const double p = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::sync();
        start = std::chrono::steady_clock::now();
        tool();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(p);
        productSeconds += p;
        toolSeconds += t;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["lumaquill_s"] = productSeconds / n;
    state.counters["ffmpeg_s"] = toolSeconds / n;
    state.counters["ratio"] = productSeconds / toolSeconds;
}

void BM_WaveformOfTenMinuteAac(benchmark::State& state) {
    compare(
        state,
        [] {
            auto peaks = extractWaveformPeaks(kFolder / "track.m4a", 96);
            if (peaks.size() != 96) throw std::runtime_error("no peaks");
            benchmark::DoNotOptimize(peaks);
        },
        [] {
            runFfmpeg({"-i", (kFolder / "track.m4a").string(), "-f", "null", "-"});
        });
}

void BM_MuxTenMinute1080pWithWav(benchmark::State& state) {
    compare(
        state,
        [] {
            muxVideoAndAudio(kFolder / "video.mp4", kFolder / "track.wav", kFolder / "muxed-lumaquill.mp4");
        },
        [] {
            runFfmpeg({"-i", (kFolder / "video.mp4").string(), "-i", (kFolder / "track.wav").string(), "-map",
                       "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a", "aac", "-movflags", "+faststart",
                       (kFolder / "muxed-ffmpeg.mp4").string()});
        });
}

BENCHMARK(BM_WaveformOfTenMinuteAac)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MuxTenMinute1080pWithWav)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
