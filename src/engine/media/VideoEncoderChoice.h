#pragma once

#include <string>
#include <vector>

#include "engine/media/ExportFormat.h"
#include "engine/media/FFmpegHandles.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace lumaquill {

// Where an encoder runs: on the processor, on a VAAPI device (/dev/dri) or on an NVIDIA card.
enum class EncoderKind { software, vaapi, nvenc };

struct EncoderCandidate {
    EncoderKind kind = EncoderKind::software;
    std::string name;  // FFmpeg's encoder name

    friend bool operator==(const EncoderCandidate&, const EncoderCandidate&) = default;
};

// The encoders tried for an encoding, first to last: for H.264 and H.265 the VAAPI and NVENC
// encoders before the software one, unless softwareOnly; for the other formats only software.
// The software encoder is always last.
std::vector<EncoderCandidate> encoderCandidates(const VideoEncoding& encoding, bool softwareOnly);
// True when the environment variable LUMAQUILL_ENCODER is "software" (reads the environment).
bool softwareEncoderForced();

struct BufferRefDeleter {
    void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};
using BufferRefPtr = std::unique_ptr<AVBufferRef, BufferRefDeleter>;

// An encoder that opened, with what it needs fed: a VAAPI encoder takes frames in its device's
// surfaces (hardwareFrames, NV12 inside), the others take YUV 4:2:0 in memory, except GIF, which
// takes palette pictures (PAL8).
struct OpenedVideoEncoder {
    CodecContextPtr context;
    EncoderCandidate encoder;
    BufferRefPtr hardwareFrames;
};

// Opens the first candidate that opens for a width x height picture at fps frames per second
// (time base 1/fps), BT.709 limited range, with the encoding's settings (softwareCodecSettings;
// the hardware encoders take the software table's bit rate, or a rate of the same order for the
// constant-quality formats). A hardware encoder that is missing, finds no device or refuses its
// settings is passed over silently. globalHeader asks for codec headers out of band (MP4).
// Throws MediaError(AVERROR_ENCODER_NOT_FOUND) when the last candidate is not built in, or the
// status of its avcodec_open2 as a MediaError when it refuses.
OpenedVideoEncoder openVideoEncoder(const VideoEncoding& encoding, int width, int height, int fps,
                                    bool globalHeader, const std::vector<EncoderCandidate>& candidates);

}  // namespace lumaquill
