#include "SpeechSynthesizer.h"

#include <espeak-ng/espeak_ng.h>

#include <atomic>
#include <vector>

#include "EngineError.h"

namespace lumaquill::engine {

namespace {

std::atomic<bool> alive{false};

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

}  // namespace

SpeechSynthesizer::SpeechSynthesizer() {
    if (alive.exchange(true)) throw EngineError::engine("A speech synthesizer is already running");
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (status == ENS_OK) status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
    if (status != ENS_OK) {
        espeak_ng_Terminate();
        alive = false;
        throw EngineError::engine("Cannot start the speech synthesizer: " + statusText(status));
    }
    sampleRate_ = espeak_ng_GetSampleRate();
    espeak_SetSynthCallback(collectSamples);
}

SpeechSynthesizer::~SpeechSynthesizer() {
    espeak_ng_Terminate();
    alive = false;
}

std::optional<MonoAudio> SpeechSynthesizer::speak(const std::string& voice, const std::string& text) {
    const espeak_ng_STATUS chosen = espeak_ng_SetVoiceByName(voice.c_str());
    if (chosen == ENS_VOICE_NOT_FOUND) return std::nullopt;
    if (chosen != ENS_OK) throw EngineError::engine("Cannot load the voice " + voice + ": " + statusText(chosen));

    MonoAudio audio;
    audio.sampleRate = sampleRate_;
    const espeak_ng_STATUS spoken = espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                                         espeakCHARS_UTF8, nullptr, &audio.samples);
    if (spoken != ENS_OK) throw EngineError::engine("Speech synthesis failed for " + voice + ": " + statusText(spoken));
    const espeak_ng_STATUS finished = espeak_ng_Synchronize();
    if (finished != ENS_OK) throw EngineError::engine("Speech synthesis failed for " + voice + ": " + statusText(finished));
    return audio;
}

}  // namespace lumaquill::engine
