#include "SpeechSynthesizer.h"

#include <espeak-ng/espeak_ng.h>

#include <mutex>
#include <string>
#include <vector>

#include "EngineError.h"

namespace lumaquill::engine {

namespace {

std::mutex engineMutex;

std::string statusText(espeak_ng_STATUS status) {
    char text[512] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return text;
}

// Collects the samples espeak-ng hands out; `user_data` of each event is the target buffer.
int collectSamples(short* samples, int count, espeak_EVENT* events) {
    if (samples == nullptr || count <= 0 || events == nullptr || events->user_data == nullptr) return 0;
    auto& out = *static_cast<std::vector<float>*>(events->user_data);
    for (int i = 0; i < count; ++i) out.push_back(static_cast<float>(samples[i]) / 32768.0f);
    return 0;  // go on
}

// Starts espeak-ng once per process; the same outcome (its sample rate, or the failure) is
// handed to every later caller. Called with engineMutex held.
int startedEngine() {
    static int sampleRate = 0;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        if (status == ENS_OK) status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
        if (status == ENS_OK) {
            sampleRate = espeak_ng_GetSampleRate();
            espeak_SetSynthCallback(collectSamples);
        } else {
            failure = "Cannot start the speech synthesizer: " + statusText(status);
        }
    }
    if (!failure.empty()) throw EngineError::engine(failure);
    return sampleRate;
}

}  // namespace

SpeechSynthesizer::SpeechSynthesizer() : hold_(engineMutex) { sampleRate_ = startedEngine(); }

std::optional<MonoAudio> SpeechSynthesizer::speak(const std::string& voice, const std::string& text) {
    const espeak_ng_STATUS chosen = espeak_ng_SetVoiceByName(voice.c_str());
    if (chosen == ENS_VOICE_NOT_FOUND) return std::nullopt;
    if (chosen != ENS_OK)
        throw EngineError::engine("Cannot load the voice " + voice + ": " + statusText(chosen));

    MonoAudio audio;
    audio.sampleRate = sampleRate_;
    const espeak_ng_STATUS spoken = espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                                         espeakCHARS_UTF8, nullptr, &audio.samples);
    // In synchronous mode every sample has gone through the callback when Synthesize returns.
    // (espeak_ng_Synchronize is for the asynchronous modes; here it can wait forever on the
    // library's idle queue thread.)
    if (spoken != ENS_OK)
        throw EngineError::engine("Speech synthesis failed for " + voice + ": " + statusText(spoken));
    return audio;
}

}  // namespace lumaquill::engine
