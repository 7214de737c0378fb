#pragma once

// A WAV file's bytes, for tests that need a sound file of an exact make.

#include <cstdint>
#include <string>

namespace lumaquill::test {

// A canonical RIFF/WAVE file: `format` 1 for integer PCM, 3 for IEEE float; `samples` the data
// chunk's bytes, interleaved little-endian frames.
inline std::string wavBytes(std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
                            std::uint16_t bits, const std::string& samples) {
    std::string wav;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) wav += static_cast<char>((v >> (8 * i)) & 255);
    };
    auto u16 = [&](std::uint16_t v) {
        wav += static_cast<char>(v & 255);
        wav += static_cast<char>(v >> 8);
    };
    const auto frameBytes = static_cast<std::uint16_t>(channels * bits / 8);
    wav += "RIFF";
    u32(static_cast<std::uint32_t>(36 + samples.size()));
    wav += "WAVEfmt ";
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    u32(rate * frameBytes);
    u16(frameBytes);
    u16(bits);
    wav += "data";
    u32(static_cast<std::uint32_t>(samples.size()));
    return wav + samples;
}

// Appends a little-endian value's bytes.
template <typename T>
void appendLittleEndian(std::string& bytes, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 255);
    }
}

}  // namespace lumaquill::test
