// The engine program's two commands on realistic sizes, run in-process with their stage timings.
//
//   build/bench/engine/lumaquill_engine_bench
//
// Input, generated once into /tmp/lumaquill-engine-bench (kept between runs, never timed):
//   voice.m4a  10 minutes of AAC, 48 kHz mono: a dozen espeak-ng sentences with pauses of 0.3 to
//              1.5 s between them, repeated, with pink noise mixed in by ffmpeg
// CleanAudio10Minutes: one clean-audio run; counters give the total as a multiple of real time, the
// wall seconds spent in each stage (decode, denoise, analysis, loudness, recognition, write) and
// the processor seconds of the main stages (cpu_*), which stay meaningful on a busy machine.
// Transcribe10Minutes: one transcribe run over the same track; x_realtime is the track's length over
// the wall time (the studio runs it after every clean-up), cpu_s the processor seconds.
// DubNineLanguages: one dub run of all nine languages with their default lines, then with a
// paragraph-long script per language; counters give the seconds of speech made.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioFileReader.h"
#include "CleanAudioCommand.h"
#include "DubCommand.h"
#include "DubLanguages.h"
#include "PendingFile.h"
#include "SpeechSynthesizer.h"
#include "TranscribeCommand.h"
#include "WavFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace lumaquill::engine;

const fs::path kFolder = "/tmp/lumaquill-engine-bench";
constexpr double kTrackSeconds = 600.0;

void runFfmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("spawn ffmpeg");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ffmpeg failed");
}

const fs::path& voiceTrack() {
    static const fs::path track = [] {
        const fs::path path = kFolder / "voice.m4a";
        if (fs::exists(path)) return path;
        fs::create_directories(kFolder);
        const char* sentences[] = {
            "Welcome to the product tour.",
            "First, open the settings panel on the left.",
            "Choose the workspace you want to share with your team.",
            "Um, then click the publish button.",
            "The preview updates while you type.",
            "Uh, if something looks wrong, press undo.",
            "You can invite people by their email address.",
            "Every change is saved automatically.",
            "Hmm, let us look at the reports next.",
            "The chart shows visits per day for the last month.",
            "Export it as a file or copy the link.",
            "That is all for today, thanks for watching.",
        };
        const double pauses[] = {0.3, 0.6, 1.5, 0.4, 0.8, 1.1, 0.3, 0.9, 0.5, 1.3, 0.7, 1.0};
        MonoAudio block;
        {
            SpeechSynthesizer synthesizer;
            for (std::size_t i = 0; i < std::size(sentences); ++i) {
                const MonoAudio speech = resampleAudio(*synthesizer.speak("en-us", sentences[i]), 48000);
                block.samples.insert(block.samples.end(), speech.samples.begin(), speech.samples.end());
                block.samples.insert(block.samples.end(), static_cast<std::size_t>(pauses[i] * 48000), 0.0f);
            }
        }
        MonoAudio all;
        while (all.durationSeconds() < kTrackSeconds)
            all.samples.insert(all.samples.end(), block.samples.begin(), block.samples.end());
        all.samples.resize(static_cast<std::size_t>(kTrackSeconds * 48000));
        {
            PendingFile clean(kFolder / "clean.wav");
            clean.append(encodeWav(all));
            clean.commit();
        }
        runFfmpeg({"-i", (kFolder / "clean.wav").string(), "-filter_complex",
                   "anoisesrc=color=pink:sample_rate=48000:seed=5:amplitude=0.03[n];[0:a][n]amix=inputs=2:"
                   "duration=first:"
                   "normalize=0[a]",
                   "-map", "[a]", "-c:a", "aac", "-b:a", "128k", path.string()});
        return path;
    }();
    return track;
}

void CleanAudio10Minutes(benchmark::State& state) {
    const fs::path input = voiceTrack();
    CleanAudioResult result;
    for (auto _ : state) {
        result = runCleanAudio({input, kFolder / "cleaned.wav", 420});
    }
    const CleanAudioTimings& t = result.timings;
    state.counters["audio_s"] = result.durationSeconds;
    state.counters["x_realtime"] = result.durationSeconds / t.total();
    // Processor seconds of the whole process (recognition runs on every core); with the machine
    // to itself, the wall time is about these minus what the recognition threads overlap.
    state.counters["cpu_s"] = t.cpu.total();
    state.counters["cpu_decode_s"] = t.cpu.decode;
    state.counters["cpu_denoise_s"] = t.cpu.denoise;
    state.counters["cpu_loudness_s"] = t.cpu.loudness;
    state.counters["cpu_recognition_s"] = t.cpu.recognition;
    state.counters["cpu_write_s"] = t.cpu.write;
    state.counters["decode_s"] = t.decode;
    state.counters["denoise_s"] = t.denoise;
    state.counters["analysis_s"] = t.analysis;
    state.counters["loudness_s"] = t.loudness;
    state.counters["recognition_s"] = t.recognition;
    state.counters["write_s"] = t.write;
    state.counters["recognition_rtfx"] = result.recognitionRTFx;
    state.counters["cuts"] = static_cast<double>(result.cuts.size());
    state.counters["snr_gain_db"] = result.snrGainDB;
}
BENCHMARK(CleanAudio10Minutes)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void Transcribe10Minutes(benchmark::State& state) {
    const fs::path input = voiceTrack();
    TranscribeResult result;
    double wall = 0.0;
    double cpu = 0.0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const std::clock_t startedCPU = std::clock();
        result = runTranscribe({input, "en", false});
        cpu = static_cast<double>(std::clock() - startedCPU) / CLOCKS_PER_SEC;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    state.counters["audio_s"] = result.durationSeconds;
    state.counters["x_realtime"] = result.durationSeconds / wall;
    state.counters["cpu_s"] = cpu;
    state.counters["segments"] = static_cast<double>(result.segments.size());
    state.counters["words"] = static_cast<double>(result.words.size());
}
BENCHMARK(Transcribe10Minutes)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void DubNineLanguages(benchmark::State& state) {
    const bool paragraphs = state.range(0) != 0;
    DubRequest request;
    for (const DubVoice& voice : dubVoices()) request.langs.push_back(voice.code);
    request.outDir = kFolder / "dubs";
    if (paragraphs) {
        // Each language's default line ten times over: a paragraph of about 15 to 30 seconds.
        nlohmann::json scripts = nlohmann::json::object();
        for (const DubVoice& voice : dubVoices()) {
            std::string text;
            for (int i = 0; i < 10; ++i) text += voice.defaultLine + " ";
            scripts[voice.code] = text;
        }
        fs::create_directories(kFolder);
        PendingFile file(kFolder / "scripts.json");
        file.append(scripts.dump(2));
        file.commit();
        request.scriptJson = kFolder / "scripts.json";
    }
    std::vector<DubTrack> tracks;
    for (auto _ : state) tracks = runDub(request);
    double speech = 0.0;
    for (const DubTrack& track : tracks) speech += track.durationSeconds;
    state.counters["tracks"] = static_cast<double>(tracks.size());
    state.counters["speech_s"] = speech;
}
BENCHMARK(DubNineLanguages)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"scripts"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
