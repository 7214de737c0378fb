#include "engine/media/WaveformPeaks.h"

#include <algorithm>
#include <cstdlib>

#include "engine/media/FFmpegHandles.h"
#include "engine/media/MediaError.h"

namespace lumaquill {

void appendRawPeaks(const std::int16_t* samples, std::size_t byteCount, std::vector<float>& rawPeaks) {
    if (!samples || byteCount < 2) return;
    const std::size_t count = byteCount / 2;
    const std::size_t chunk = byteCount <= 32 ? 1 : byteCount / 32;
    for (std::size_t start = 0; start < count; start += chunk) {
        const std::size_t end = std::min(start + chunk, count);
        int largest = 0;
        for (std::size_t i = start; i < end; ++i) largest = std::max(largest, std::abs(int{samples[i]}));
        rawPeaks.push_back(static_cast<float>(largest) / 32768.0f);
    }
}

std::vector<float> bucketWaveformPeaks(const std::vector<float>& rawPeaks, int bucketCount) {
    if (rawPeaks.empty()) return {};
    const float reference = std::max(*std::max_element(rawPeaks.begin(), rawPeaks.end()), 0.001f);
    const std::size_t rawCount = rawPeaks.size();
    const std::size_t buckets = static_cast<std::size_t>(std::max(bucketCount, 8));
    std::vector<float> result;
    result.reserve(buckets);
    for (std::size_t i = 0; i < buckets; ++i) {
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
    InputFormatPtr input = openInput(from);
    const int streamIndex = firstStreamOfType(*input, AVMEDIA_TYPE_AUDIO);
    if (streamIndex < 0) return {};
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex) input->streams[i]->discard = AVDISCARD_ALL;
    }
    CodecContextPtr decoder = openDecoder(*input->streams[streamIndex], 1);

    // Same channels and rate, only the sample format changes to 16-bit signed interleaved. The
    // converter configures itself from the first frame.
    SwrContextPtr resampler(swr_alloc());
    if (!resampler) throw MediaError(AVERROR(ENOMEM));

    PacketPtr packet = makePacket();
    FramePtr decoded = makeFrame();
    FramePtr pcm = makeFrame();
    std::vector<float> rawPeaks;
    rawPeaks.reserve(4096);

    auto drain = [&]() -> bool {
        for (;;) {
            const int status = avcodec_receive_frame(decoder.get(), decoded.get());
            if (status == AVERROR(EAGAIN)) return true;
            if (status == AVERROR_EOF) return false;
            if (status < 0) return true;  // one undecodable frame: skip it
            av_frame_unref(pcm.get());
            pcm->format = AV_SAMPLE_FMT_S16;
            pcm->sample_rate = decoded->sample_rate;
            int converted = av_channel_layout_copy(&pcm->ch_layout, &decoded->ch_layout);
            if (converted >= 0) converted = swr_convert_frame(resampler.get(), pcm.get(), decoded.get());
            if (converted == AVERROR_INPUT_CHANGED) {
                // A frame with other parameters than the previous ones: start the converter afresh.
                swr_close(resampler.get());
                av_frame_unref(pcm.get());
                pcm->format = AV_SAMPLE_FMT_S16;
                pcm->sample_rate = decoded->sample_rate;
                converted = av_channel_layout_copy(&pcm->ch_layout, &decoded->ch_layout);
                if (converted >= 0) converted = swr_convert_frame(resampler.get(), pcm.get(), decoded.get());
            }
            if (converted < 0 || pcm->nb_samples <= 0) {
                av_frame_unref(decoded.get());
                continue;
            }
            const std::size_t bytes =
                static_cast<std::size_t>(pcm->nb_samples) * static_cast<std::size_t>(pcm->ch_layout.nb_channels) * 2;
            appendRawPeaks(reinterpret_cast<const std::int16_t*>(pcm->data[0]), bytes, rawPeaks);
            av_frame_unref(decoded.get());
        }
    };

    for (;;) {
        if (av_read_frame(input.get(), packet.get()) < 0) break;  // end, or a damaged tail
        if (packet->stream_index == streamIndex) avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (!drain()) break;
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return rawPeaks;
}

}  // namespace

std::vector<float> extractWaveformPeaks(const std::filesystem::path& from, int bucketCount) {
    try {
        return bucketWaveformPeaks(collectRawPeaks(from), bucketCount);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace lumaquill
