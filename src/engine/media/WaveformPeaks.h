#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace lumaquill {

// Reduces the first audio stream of a media file to max(bucketCount, 8) peak heights, each in
// 0.1 ... 1, relative to the loudest part of the file. Any problem (no file, no audio, nothing
// decodable) gives an empty list. Blocking: call it on a worker thread.
std::vector<float> extractWaveformPeaks(const std::filesystem::path& from, int bucketCount);

// The two steps of extractWaveformPeaks, exposed for their own use and tests.
//
// Appends the raw peaks of one decoded buffer of 16-bit interleaved samples (channels not told
// apart): chunks of one sample when the buffer has at most 32 bytes, else of byteCount / 32
// samples, about sixteen per buffer; each raw peak is the chunk's largest |sample| / 32768.
void appendRawPeaks(const std::int16_t* samples, std::size_t byteCount, std::vector<float>& rawPeaks);
// Buckets raw peaks into max(bucketCount, 8) values normalised by the largest raw peak (at least
// 0.001) and clamped to 0.1 ... 1. Empty when there are no raw peaks.
std::vector<float> bucketWaveformPeaks(const std::vector<float>& rawPeaks, int bucketCount);

}  // namespace lumaquill
