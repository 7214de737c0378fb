/*
 * Serialises mono float audio as a RIFF WAV file: a fixed 44-byte header from encodeWavHeader
 * followed by little-endian 16-bit samples from encodePcm16. encodeWav only joins the two. Calling
 * the pieces separately lets a caller write the header first and the samples in parts.
 */
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "EngineError.h"

namespace lumaquill::engine {

namespace {

// Lowest byte first, the little-endian order RIFF uses.
void putU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void putU16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

std::string encodeWavHeader(int sampleRate, std::uint64_t sampleCount) {
    constexpr std::uint16_t bytesPerSample = 2;
    const std::uint64_t dataBytes = sampleCount * bytesPerSample;
    // The RIFF size field holds 36 plus the data bytes in 32 bits, so the data must stay at least
    // 36 below the 32-bit limit or the field would wrap.
    if (sampleCount > std::numeric_limits<std::uint32_t>::max() ||
        dataBytes > std::numeric_limits<std::uint32_t>::max() - 36) {
        throw EngineError::output("The audio is too long for a WAV file");
    }
    std::string out;
    out += "RIFF";
    // 36 is the header bytes after this field: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data chunk's name and size.
    putU32(out, static_cast<std::uint32_t>(36 + dataBytes));
    out += "WAVEfmt ";
    putU32(out, 16);
    putU16(out, 1);  // PCM
    putU16(out, 1);  // one channel
    putU32(out, static_cast<std::uint32_t>(sampleRate));
    // The byte rate is one channel of 2-byte samples, so at 16000 Hz it is 32000.
    putU32(out, static_cast<std::uint32_t>(sampleRate) * bytesPerSample);
    putU16(out, bytesPerSample);
    putU16(out, 16);
    out += "data";
    putU32(out, static_cast<std::uint32_t>(dataBytes));
    return out;
}

std::string encodePcm16(const float* samples, std::size_t count) {
    std::string out(count * 2, '\0');
    char* data = out.data();
    for (std::size_t i = 0; i < count; ++i) {
        const float sample = samples[i];
        const float clipped = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
        // Scaling by 32767 keeps the range symmetric: 1.0 gives 32767 and -1.0 gives -32767.
        // Casting through int16 to uint16 keeps the two's-complement bits, which are then written
        // low byte first.
        const auto value =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lrint(clipped * 32767.0f)));
        *data++ = static_cast<char>(value & 0xFF);
        *data++ = static_cast<char>(value >> 8);
    }
    return out;
}

std::string encodeWav(const MonoAudio& audio) {
    std::string out = encodeWavHeader(audio.sampleRate, audio.samples.size());
    out += encodePcm16(audio.samples.data(), audio.samples.size());
    return out;
}

}  // namespace lumaquill::engine
