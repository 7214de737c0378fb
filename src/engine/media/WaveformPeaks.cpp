/*
 * Turns an audio file into a short list of peak heights for drawing a waveform. collectRawPeaks
 * decodes the audio as interleaved 16-bit samples. appendRawPeaks condenses each decoded buffer
 * into chunk maxima, about sixteen per buffer. bucketWaveformPeaks then spreads those over the
 * requested number of buckets and normalises them against the loudest.
 */
#include "engine/media/WaveformPeaks.h"

#include <algorithm>
#include <cstdlib>

#include "engine/media/AudioReader.h"

namespace lumaquill {

void appendRawPeaks(const std::int16_t* samples, std::size_t byteCount, std::vector<float>& rawPeaks) {
    if (!samples || byteCount < 2) return;
    const std::size_t count = byteCount / 2;
    const std::size_t chunk = byteCount <= 32 ? 1 : byteCount / 32;
    for (std::size_t start = 0; start < count; start += chunk) {
        const std::size_t end = std::min(start + chunk, count);
        int largest = 0;
        // Widening to int first keeps the absolute value of -32768 representable, giving a peak of
        // exactly 1.
        for (std::size_t i = start; i < end; ++i) largest = std::max(largest, std::abs(int{samples[i]}));
        rawPeaks.push_back(static_cast<float>(largest) / 32768.0f);
    }
}

std::vector<float> bucketWaveformPeaks(const std::vector<float>& rawPeaks, int bucketCount) {
    if (rawPeaks.empty()) return {};
    // The floor of 0.001 keeps silence from dividing by zero; all-zero input then comes out as 0.1
    // in every bucket.
    const float reference = std::max(*std::max_element(rawPeaks.begin(), rawPeaks.end()), 0.001f);
    const std::size_t rawCount = rawPeaks.size();
    const std::size_t buckets = static_cast<std::size_t>(std::max(bucketCount, 8));
    std::vector<float> result;
    result.reserve(buckets);
    for (std::size_t i = 0; i < buckets; ++i) {
        // Fewer raw peaks than buckets repeat them: with 3 raw peaks and 8 buckets, buckets 0 to 2
        // all read raw peak 0.
        const std::size_t start = i * rawCount / buckets;
        const std::size_t end = std::min(rawCount, std::max(start + 1, (i + 1) * rawCount / buckets));
        const float peak = *std::max_element(rawPeaks.begin() + static_cast<std::ptrdiff_t>(start),
                                             rawPeaks.begin() + static_cast<std::ptrdiff_t>(end));
        result.push_back(std::clamp(peak / reference, 0.1f, 1.0f));
    }
    return result;
}

namespace {

std::vector<float> collectRawPeaks(const std::filesystem::path& from) {
    // Same channels and rate, only the sample format changes to 16-bit signed interleaved.
    AudioReader reader(from, AudioOutputFormat{AV_SAMPLE_FMT_S16, 0, 0});
    std::vector<float> rawPeaks;
    rawPeaks.reserve(4096);
    while (const AVFrame* pcm = reader.next()) {
        const std::size_t bytes = static_cast<std::size_t>(pcm->nb_samples) *
                                  static_cast<std::size_t>(pcm->ch_layout.nb_channels) * 2;
        appendRawPeaks(reinterpret_cast<const std::int16_t*>(pcm->data[0]), bytes, rawPeaks);
    }
    return rawPeaks;
}

}  // namespace

// Any std::exception thrown while opening or decoding turns into an empty list here.
std::vector<float> extractWaveformPeaks(const std::filesystem::path& from, int bucketCount) {
    try {
        return bucketWaveformPeaks(collectRawPeaks(from), bucketCount);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace lumaquill
