/*
 * Runs the built engine, FFmpeg and ffprobe as child processes and turns what they print into
 * values a test can check: the engine's one JSON answer, pass or fail for FFmpeg, the integrated
 * loudness parsed from the ebur128 summary, and the rate, channels and duration ffprobe reports.
 * It also builds speech fixtures. writeSpokenSentences synthesizes each sentence, resamples it to
 * 48 kHz, appends zero samples for each pause and then measures the real silence around every gap.
 * mixNoise takes that clean file and has FFmpeg add pink noise in the container the output name
 * asks for.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <regex>

#include "AudioFileReader.h"
#include "MonoAudio.h"
#include "PendingFile.h"
#include "SpeechSynthesizer.h"
#include "WavFile.h"

namespace lumaquill::testing {

namespace fs = std::filesystem;
using namespace lumaquill::engine;

// The path comes from the LUMAQUILL_ENGINE_PROGRAM macro, fixed when the tests are compiled.
fs::path engineProgram() { return LUMAQUILL_ENGINE_PROGRAM; }

EngineRun runEngine(const std::vector<std::string>& arguments) {
    const ChildProcessResult result = runChildProcess(engineProgram(), arguments);
    EngineRun run{result.exitStatus, nullptr, result.standardOutput, result.standardError};
    // With exceptions turned off (the third argument), output that is not JSON parses to a
    // discarded value instead of throwing, so the status and both streams still come back for the
    // test to report.
    run.answer = nlohmann::json::parse(result.standardOutput, nullptr, false);
    return run;
}

bool runFFmpeg(const std::vector<std::string>& arguments) {
    // These come before the caller's arguments: only errors are printed, standard input is never
    // read, and an existing output file is overwritten.
    std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const ChildProcessResult result = runChildProcess(LUMAQUILL_FFMPEG_PROGRAM, all);
    if (result.exitStatus != 0) {
        // FFmpeg's standard error goes into the failure message so the test log shows why it
        // failed.
        ADD_FAILURE() << "ffmpeg failed: " << result.standardError;
        return false;
    }
    return true;
}

double measuredLoudness(const fs::path& file) {
    // The log level is left at its default here because the ebur128 summary read below is printed
    // to standard error at that level.
    const ChildProcessResult result = runChildProcess(
        LUMAQUILL_FFMPEG_PROGRAM,
        {"-hide_banner", "-nostats", "-nostdin", "-i", file.string(), "-af", "ebur128", "-f", "null", "-"});
    // The summary at the end: "Integrated loudness:\n    I:         -16.0 LUFS".
    static const std::regex integrated(R"(Integrated loudness:\s*\n\s*I:\s*(-?[0-9.]+) LUFS)");
    std::smatch match;
    // With no match, because FFmpeg failed or printed no summary, the result is NaN, and any
    // EXPECT_NEAR against it fails.
    if (!std::regex_search(result.standardError, match, integrated))
        return std::numeric_limits<double>::quiet_NaN();
    // Group 1 is the number before " LUFS"; for example "-16.0" becomes -16.0.
    return std::stod(match[1]);
}

ProbedAudio probeAudio(const fs::path& file) {
    // Asks only for the first audio stream's rate and channels and the container's duration,
    // printed as JSON on standard output.
    const ChildProcessResult result =
        runChildProcess(LUMAQUILL_FFPROBE_PROGRAM,
                        {"-v", "error", "-select_streams", "a:0", "-show_entries",
                         "stream=sample_rate,channels:format=duration", "-of", "json", file.string()});
    ProbedAudio probed;
    const nlohmann::json info = nlohmann::json::parse(result.standardOutput, nullptr, false);
    // If ffprobe printed no JSON object, the zeroed defaults are returned.
    if (!info.is_object()) return probed;
    if (info.contains("streams") && !info["streams"].empty()) {
        // ffprobe writes sample_rate and duration as JSON strings, hence the "0" string defaults
        // and stoi/stod; channels is a JSON number.
        probed.sampleRate = std::stoi(info["streams"][0].value("sample_rate", "0"));
        probed.channels = info["streams"][0].value("channels", 0);
    }
    if (info.contains("format")) probed.durationSeconds = std::stod(info["format"].value("duration", "0"));
    return probed;
}

std::vector<TimeSpan> writeSpokenSentences(const fs::path& cleanPath,
                                           const std::vector<std::string>& sentences,
                                           const std::vector<double>& pauseSeconds) {
    // The whole 48 kHz mono track: each sentence's speech, followed by its pause.
    MonoAudio all;
    std::vector<std::size_t> gapSamples;  // where each inserted gap lies
    {
        // In its own scope, so the synthesizer is destroyed before the silence search and the
        // write.
        SpeechSynthesizer synthesizer;
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            std::optional<MonoAudio> speech = synthesizer.speak("en-us", sentences[i]);
            if (!speech) throw std::runtime_error("no en-us voice");
            const MonoAudio resampled = resampleAudio(*speech, 48000);
            all.samples.insert(all.samples.end(), resampled.samples.begin(), resampled.samples.end());
            // Only the first pauseSeconds.size() sentences get a gap after them. With four
            // sentences and {0.8, 1.2, 1.0}, the last sentence gets none, and 0.8 s becomes 38400
            // zero samples starting at the recorded index.
            if (i < pauseSeconds.size()) {
                gapSamples.push_back(all.samples.size());
                all.samples.insert(all.samples.end(), static_cast<std::size_t>(pauseSeconds[i] * 48000),
                                   0.0f);
            }
        }
    }
    std::vector<TimeSpan> pauses;
    // Each gap is widened both ways across near-silent samples, so the span also covers the
    // voice's quiet tail before it and the lead-in after it.
    for (std::size_t gap : gapSamples) {
        // Everything quieter than -60 dBFS around the gap counts as the pause.
        constexpr float quiet = 0.001f;
        std::size_t start = gap;
        while (start > 0 && std::fabs(all.samples[start - 1]) < quiet) --start;
        std::size_t end = gap;
        while (end < all.samples.size() && std::fabs(all.samples[end]) < quiet) ++end;
        // Sample indexes become seconds; for example, sample 96000 is 2.0 s.
        pauses.push_back({start / 48000.0, end / 48000.0});
    }
    PendingFile file(cleanPath);
    file.append(encodeWav(all));
    file.commit();
    return pauses;
}

bool mixNoise(const fs::path& cleanPath, const fs::path& noisyPath, double noiseAmplitude) {
    // The fixed seed makes the noise the same on every run.
    const std::string noise =
        "anoisesrc=color=pink:sample_rate=48000:seed=11:amplitude=" + std::to_string(noiseAmplitude);
    std::vector<std::string> arguments = {"-i", cleanPath.string()};
    const std::string extension = noisyPath.extension().string();
    // For .mp4 a second input, a 64x48 test pattern at 10 frames a second, gives the file a video
    // stream.
    if (extension == ".mp4") {
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10"});
    }
    // duration=first ends the mix when the clean speech ends, and normalize=0 stops amix from
    // scaling its inputs, so the noise keeps the amplitude asked for.
    arguments.insert(arguments.end(),
                     {"-filter_complex", noise + "[n];[0:a][n]amix=inputs=2:duration=first:normalize=0[a]",
                      "-map", "[a]"});
    if (extension == ".mp4") {
        // -shortest ends the output with the audio, since the test pattern has no end of its own.
        arguments.insert(arguments.end(), {"-map", "1:v", "-shortest", "-c:v", "libx264", "-preset",
                                           "ultrafast", "-c:a", "aac"});
    } else if (extension == ".m4a") {
        arguments.insert(arguments.end(), {"-c:a", "aac"});
    } else {
        // Any extension other than .mp4 and .m4a gets 16-bit PCM.
        arguments.insert(arguments.end(), {"-c:a", "pcm_s16le"});
    }
    arguments.push_back(noisyPath.string());
    return runFFmpeg(arguments);
}

}  // namespace lumaquill::testing
