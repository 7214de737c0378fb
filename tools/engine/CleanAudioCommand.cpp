#include "CleanAudioCommand.h"

#include <time.h>

#include <chrono>
#include <system_error>

#include "AudioFileReader.h"
#include "EngineError.h"
#include "LoudnessNormalizer.h"
#include "PendingFile.h"
#include "SpeechActivity.h"
#include "SpeechDenoiser.h"
#include "SpeechRecognizer.h"
#include "WavFile.h"

namespace lumaquill::engine {

namespace fs = std::filesystem;

namespace {

constexpr int outputRate = 48000;
constexpr double targetLUFS = -16.0;

double processCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Measures one stage after the other: lap() stores the wall and processor seconds since the
// previous lap into the given fields.
class Stopwatch {
public:
    void lap(double& wall, double& cpu) {
        const auto now = std::chrono::steady_clock::now();
        const double cpuNow = processCPUSeconds();
        wall = std::chrono::duration<double>(now - last_).count();
        cpu = cpuNow - lastCPU_;
        last_ = now;
        lastCPU_ = cpuNow;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    double lastCPU_ = processCPUSeconds();
};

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

}  // namespace

CleanAudioResult runCleanAudio(const CleanAudioRequest& request) {
    CleanAudioResult result;
    Stopwatch clock;
    // Claimed first, so an unwritable output fails before the long work, not after it.
    PendingFile pending = openOutput(request.output);
    result.output = pending.target();

    const MonoAudio input = readAudioFile(request.input, outputRate);
    result.durationSeconds = input.durationSeconds();
    clock.lap(result.timings.decode, result.timings.cpu.decode);

    const MonoAudio denoised = SpeechDenoiser().denoise(input);
    clock.lap(result.timings.denoise, result.timings.cpu.denoise);

    const SpeechActivity activity(denoised);
    result.snrGainDB = activity.speechToNoiseDB(denoised) - activity.speechToNoiseDB(input);
    clock.lap(result.timings.analysis, result.timings.cpu.analysis);

    const MonoAudio cleaned = LoudnessNormalizer(targetLUFS).normalize(denoised);
    clock.lap(result.timings.loudness, result.timings.cpu.loudness);

    const MonoAudio speech16k = resampleAudio(cleaned, SpeechRecognizer::sampleRate);
    const std::vector<RecognizedWord> words = SpeechRecognizer().recognize(speech16k, activity.speechSpans());
    clock.lap(result.timings.recognition, result.timings.cpu.recognition);
    result.recognitionRTFx = result.durationSeconds / std::max(result.timings.recognition, 1e-3);

    result.cuts = findCuts(activity.pauses(), result.durationSeconds, words, request.minSilenceMs / 1000.0);
    for (const CutRegion& cut : result.cuts) result.removedSeconds += cut.end - cut.start;

    pending.append(encodeWav(cleaned));
    pending.commit();
    clock.lap(result.timings.write, result.timings.cpu.write);
    return result;
}

}  // namespace lumaquill::engine
