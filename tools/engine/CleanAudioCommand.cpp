#include "CleanAudioCommand.h"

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

class Stopwatch {
public:
    double lap() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

PendingFile openOutput(const fs::path& output) {
    const fs::path target = fs::absolute(output);
    if (target.has_parent_path()) {
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        if (error) throw EngineError::output("Cannot create the folder " + target.parent_path().string() + ": " + error.message());
    }
    std::error_code error;
    if (fs::is_directory(target, error)) throw EngineError::output("The output is a folder: " + target.string());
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
    result.timings.decode = clock.lap();

    const MonoAudio denoised = SpeechDenoiser().denoise(input);
    result.timings.denoise = clock.lap();

    const SpeechActivity activity(denoised);
    result.snrGainDB = activity.speechToNoiseDB(denoised) - activity.speechToNoiseDB(input);
    result.timings.analysis = clock.lap();

    const MonoAudio cleaned = LoudnessNormalizer(targetLUFS).normalize(denoised);
    result.timings.loudness = clock.lap();

    const MonoAudio speech16k = resampleAudio(cleaned, SpeechRecognizer::sampleRate);
    const std::vector<RecognizedWord> words = SpeechRecognizer().recognize(speech16k, activity.speechSpans());
    result.timings.recognition = clock.lap();
    result.recognitionRTFx = result.durationSeconds / std::max(result.timings.recognition, 1e-3);

    result.cuts = findCuts(activity.pauses(), result.durationSeconds, words, request.minSilenceMs / 1000.0);
    for (const CutRegion& cut : result.cuts) result.removedSeconds += cut.end - cut.start;

    pending.append(encodeWav(cleaned));
    pending.commit();
    result.timings.write = clock.lap();
    return result;
}

}  // namespace lumaquill::engine
