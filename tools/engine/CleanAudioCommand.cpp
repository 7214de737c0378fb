/*
 * Cleans a voice recording without holding it whole. runOver decodes the input at 48 kHz, denoises
 * it, puts it through a GainChain and hands each piece to a callback. runCleanAudio first makes a
 * measuring run for frame powers, loudness and peak. LoudnessNormalizer then plans gains and calls
 * back for further runs as it needs them. A last run writes the WAV into a PendingFile and feeds
 * 16 kHz audio to StreamingRecognition, and the cuts come from the pauses and the recognised
 * words. The output is claimed before any run and committed only at the very end. timed adds each
 * stage's wall-clock and process CPU seconds into the timing fields.
 */
#include "CleanAudioCommand.h"

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "AudioFileReader.h"
#include "EngineError.h"
#include "FramePowers.h"
#include "LoudnessMeter.h"
#include "LoudnessNormalizer.h"
#include "PeakLimiter.h"
#include "PendingFile.h"
#include "SpeechActivity.h"
#include "SpeechDenoiser.h"
#include "SpeechRecognizer.h"
#include "StreamingRecognition.h"
#include "WavFile.h"

namespace lumaquill::engine {

namespace fs = std::filesystem;

namespace {

constexpr int outputRate = 48000;
constexpr double targetLUFS = -16.0;
// Suppression level in dB given to the denoiser stream.
constexpr int kSuppressionDB = -25;
// Utterances recognised together (on the recogniser's threads): at most about 3 minutes of speech.
constexpr std::size_t kUtterancesPerBatch = 8;

// CLOCK_PROCESS_CPUTIME_ID counts every thread of the process, so a stage's CPU time includes work
// on the recogniser's threads.
double processCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Missing parent folders are created first, and a folder at the target itself is refused. The
// PendingFile is created for the absolute path, which is what the result reports.
PendingFile openOutput(const fs::path& output) {
    const fs::path target = fs::absolute(output);
    if (target.has_parent_path()) {
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        if (error)
            throw EngineError::output("Cannot create the folder " + target.parent_path().string() + ": " +
                                      error.message());
    }
    std::error_code error;
    if (fs::is_directory(target, error))
        throw EngineError::output("The output is a folder: " + target.string());
    return PendingFile(target);
}

// Adds the wall and processor time of `work` to a stage's fields.
template <class Work>
void timed(double& wall, double& cpu, Work&& work) {
    // Wall time uses steady_clock, so clock adjustments do not distort it. Both fields are
    // accumulated, so a stage timed once per piece sums over the whole run.
    const auto started = std::chrono::steady_clock::now();
    const double startedCPU = processCPUSeconds();
    work();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    cpu += processCPUSeconds() - startedCPU;
}

// The rounds of gain and peak limiting, applied a piece at a time.
class GainChain {
public:
    // Each planned gain becomes one stage with its own limiter. dB is converted to a linear
    // factor: -6 dB gives 10^(-0.3) ≈ 0.501.
    GainChain(const std::vector<double>& gainsDB, int sampleRate, float ceiling) {
        for (double gainDB : gainsDB)
            stages_.push_back(
                {static_cast<float>(std::pow(10.0, gainDB / 20.0)), PeakLimiter(sampleRate, ceiling)});
    }
    // The samples are taken by value and rewritten in place. What one stage's limiter emits
    // becomes the next stage's input, so stage order matters.
    void push(std::vector<float> samples, std::vector<float>& out) {
        for (Stage& stage : stages_) {
            for (float& sample : samples) sample *= stage.gain;
            std::vector<float> limited;
            stage.limiter.push(samples.data(), samples.size(), limited);
            samples.swap(limited);
        }
        out.insert(out.end(), samples.begin(), samples.end());
    }
    // At the end, each stage first receives what the earlier stages released when they finished,
    // and is then finished itself. This way samples held back in stage 1 still pass through every
    // later stage. With no gains at all, nothing is appended.
    void finish(std::vector<float>& out) {
        std::vector<float> carried;
        for (Stage& stage : stages_) {
            for (float& sample : carried) sample *= stage.gain;
            std::vector<float> limited;
            stage.limiter.push(carried.data(), carried.size(), limited);
            stage.limiter.finish(limited);
            carried.swap(limited);
        }
        out.insert(out.end(), carried.begin(), carried.end());
    }

private:
    struct Stage {
        float gain;
        PeakLimiter limiter;
    };
    std::vector<Stage> stages_;
};

// One run over the input: decoded, denoised, through the gain chain; `take` gets each piece of
// the input and of the result. The input is read again on every run instead of being held.
template <class Take>
void runOver(const fs::path& input, const std::vector<double>& gainsDB, float ceiling,
             CleanAudioTimings& timings, Take&& take) {
    // Decoding at outputRate means the reader also does the mixdown and the rate change.
    AudioFileReader reader(input, outputRate);
    // A file that says it is too long is refused before it is read.
    if (reader.declaredSeconds() > kLongestInputSeconds) throw tooLong(input, kLongestInputSeconds);
    SpeechDenoiser::Stream denoiser(outputRate, kSuppressionDB);
    GainChain chain(gainsDB, outputRate, ceiling);
    std::vector<float> decoded;
    // The last pass has more false and an empty decoded buffer. It still finishes the denoiser and
    // the chain and calls take once more, so the callback always receives the tail.
    for (;;) {
        decoded.clear();
        bool more = false;
        timed(timings.decode, timings.cpu.decode, [&] { more = reader.readInto(decoded); });
        // The declared length may be 0 or wrong, so the length actually read is checked after
        // every buffer too.
        if (reader.secondsRead() > kLongestInputSeconds) throw tooLong(input, kLongestInputSeconds);
        std::vector<float> denoised;
        timed(timings.denoise, timings.cpu.denoise, [&] {
            if (more) {
                denoiser.push(decoded.data(), decoded.size(), denoised);
            } else {
                denoiser.finish(denoised);
            }
        });
        std::vector<float> result;
        timed(timings.loudness, timings.cpu.loudness, [&] {
            chain.push(denoised, result);
            if (!more) chain.finish(result);
        });
        take(decoded, denoised, result);
        if (!more) return;
    }
}

}  // namespace

CleanAudioResult runCleanAudio(const CleanAudioRequest& request) {
    CleanAudioResult result;
    CleanAudioTimings& timings = result.timings;
    // Claimed first, so an unwritable output fails before the long work, not after it.
    PendingFile pending = openOutput(request.output);
    result.output = pending.target();
    const LoudnessNormalizer normalizer(targetLUFS);

    // First run: the frame powers before and after denoising, and the loudness and peak.
    FramePowers inputPowers(outputRate);
    FramePowers denoisedPowers(outputRate);
    LoudnessMeter meter(outputRate);
    // samples counts the denoised output of the first run. It becomes the duration and the sample
    // count in the WAV header, so the last run must produce the same count.
    std::uint64_t samples = 0;
    runOver(request.input, {}, normalizer.ceiling(), timings,
            [&](const std::vector<float>& decoded, const std::vector<float>& denoised,
                const std::vector<float>&) {
                timed(timings.analysis, timings.cpu.analysis, [&] {
                    inputPowers.push(decoded.data(), decoded.size());
                    denoisedPowers.push(denoised.data(), denoised.size());
                    meter.add(denoised.data(), denoised.size());
                });
                samples += denoised.size();
            });
    // An input that decodes to nothing is refused before any planning.
    if (samples == 0)
        throw EngineError::input("The audio stream of " + request.input.string() + " holds no samples");
    result.durationSeconds = static_cast<double>(samples) / outputRate;

    std::vector<double> denoisedLevels = denoisedPowers.finish();
    // Both speech-to-noise figures are judged over the speech activity found in the denoised
    // levels, so their difference compares the same spans before and after denoising.
    const SpeechActivity activity(denoisedLevels, result.durationSeconds, outputRate);
    result.snrGainDB =
        activity.speechToNoiseDB(denoisedLevels) - activity.speechToNoiseDB(inputPowers.finish());
    denoisedLevels.clear();

    // The loudness rounds: a further run only after a round in which the limiter acts.
    const std::vector<double> gains =
        normalizer.planGains({meter.integrated(), meter.peak()}, [&](const std::vector<double>& planned) {
            LoudnessMeter output(outputRate);
            runOver(
                request.input, planned, normalizer.ceiling(), timings,
                [&](const std::vector<float>&, const std::vector<float>&, const std::vector<float>& cleaned) {
                    timed(timings.loudness, timings.cpu.loudness,
                          [&] { output.add(cleaned.data(), cleaned.size()); });
                });
            return LoudnessNormalizer::Reading{output.integrated(), output.peak()};
        });

    // The last run: the WAV a piece at a time, and the speech at 16 kHz recognised a stretch of
    // utterances at a time.
    const SpeechRecognizer recognizer;
    const std::vector<TimeSpan> utterances =
        SpeechRecognizer::utterances(activity.speechSpans(), result.durationSeconds);
    StreamingRecognition recognition(recognizer, utterances, kUtterancesPerBatch);
    // The resampler keeps state across pieces; it is flushed only after the last run, and that
    // tail is recognised too.
    MonoResampler toSpeechRate(outputRate, SpeechRecognizer::sampleRate);
    std::vector<float> speech;  // 16 kHz samples of the latest piece

    std::uint64_t written = 0;
    // The header is written before any samples, sized from the first run's count.
    timed(timings.write, timings.cpu.write, [&] { pending.append(encodeWavHeader(outputRate, samples)); });
    runOver(request.input, gains, normalizer.ceiling(), timings,
            [&](const std::vector<float>&, const std::vector<float>&, const std::vector<float>& cleaned) {
                timed(timings.write, timings.cpu.write,
                      [&] { pending.append(encodePcm16(cleaned.data(), cleaned.size())); });
                written += cleaned.size();
                timed(timings.recognition, timings.cpu.recognition, [&] {
                    speech.clear();
                    toSpeechRate.convert(cleaned.data(), cleaned.size(), speech);
                    recognition.push(speech.data(), speech.size());
                });
            });
    // A different count means the last run decoded a different amount than the first, so the
    // header already written would be wrong.
    if (written != samples)
        throw EngineError::input("The input " + request.input.string() + " changed while it was read");
    timed(timings.recognition, timings.cpu.recognition, [&] {
        speech.clear();
        toSpeechRate.flush(speech);
        recognition.push(speech.data(), speech.size());
        recognition.finish();
    });
    // The 1 ms floor avoids a division by zero: 60 s of audio with no measured recognition time
    // gives 60000.
    result.recognitionRTFx = result.durationSeconds / std::max(timings.recognition, 1e-3);

    // minSilenceMs is converted to seconds: the default 420 gives 0.42.
    result.cuts = findCuts(activity.pauses(), result.durationSeconds, recognition.words(),
                           request.minSilenceMs / 1000.0);
    for (const CutRegion& cut : result.cuts) result.removedSeconds += cut.end - cut.start;

    // Commit is the last step, so any throw before it leaves nothing committed at the output.
    timed(timings.write, timings.cpu.write, [&] { pending.commit(); });
    return result;
}

}  // namespace lumaquill::engine
