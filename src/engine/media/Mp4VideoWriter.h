#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/AtomicFile.h"
#include "engine/media/ExportFormat.h"
#include "engine/media/FFmpegHandles.h"
#include "engine/media/GifPaletteFilter.h"
#include "engine/media/MediaError.h"
#include "engine/media/VideoEncoderChoice.h"

namespace lumaquill {

// Three 8-bit planes of a YUV 4:2:0 picture (BT.709, limited range), chroma at half width and
// height (rounded up).
struct YuvPlanes {
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
    int yStride = 0;
    int uStride = 0;
    int vStride = 0;
};

// A writer that could not be set up, with the step that failed: the encoder refused its settings
// (videoInput), or the file header could not be written (start). Other set-up failures are plain
// MediaErrors.
class Mp4WriterSetupError : public MediaError {
public:
    enum class Step { videoInput, start };
    Mp4WriterSetupError(Step step, int code) : MediaError(code), step_(step) {}
    Step step() const { return step_; }

private:
    Step step_;
};

// Writes one video stream into a file of the given encoding (ExportFormat.h: the codec, the
// container and the quality's settings in softwareCodecSettings). The default, MP4 at high
// quality, is one H.264 stream in an MPEG-4 file:
//   - libx264, High profile, automatic level;
//   - 12,000,000 bit/s average bit rate, with a VBV of the same maximum rate and a one-second
//     buffer, so any stretch of t seconds carries at most 12 Mbit x (t + 1);
//   - preset "veryfast" (nothing faster, to keep quality). At 12 Mbit/s on zooming 1080p60 UI content (300
//     frames, against the decoded source) it scored Y-PSNR 47.7 dB / SSIM 0.9978, "faster"
//     48.3 dB / 0.9980 and "medium" 48.4 dB / 0.9980, while taking about half the time of
//     "faster" and 40 % of "medium": at this rate the slower presets buy well under 1 dB;
//   - above 2560 x 1600 pixels (4K and up), no B-frames and no look-ahead (x264Parameters): x264
//     keeps every look-ahead frame with its quarter-size copy (about 25 MB each at 3840 x 2400), so
//     the defaults took 0.95 GB there against 0.2 GB; and at this rate, where bits are scarce,
//     the result was better too: on a 6-second 3840 x 2400 demo (rest, zoom in, hold, zoom out)
//     Y-PSNR 43.7 dB / SSIM 0.9894 against 40.9 dB / 0.9883 with the defaults. At 1920 x 1080
//     the defaults stay (55.7 dB against 54.9 dB on the same demo);
//   - time base 1/fps, each frame's time given by the caller as a frame index, so skipped indices
//     leave gaps;
//   - colour tagged BT.709 primaries, transfer and matrix, limited range;
//   - the movie index at the front of the file (faststart) so it plays while downloading.
// The other formats take the same frames: H.265 is tagged "hvc1" in its MP4; a GIF's frames are
// mapped to one palette made from all of them (GifPaletteFilter, so they are held until finish());
// an animated WebP loops for ever, as a GIF does. H.264 and H.265 go to a VAAPI or NVENC encoder
// first when one opens (encoderCandidates; LUMAQUILL_ENCODER=software keeps to software), else to
// the software encoder.
//
// The file is written beside the output under a temporary name and moved over the output only by
// finish(). A writer destroyed before finish() (a failure or a cancellation) removes its
// temporary file and leaves any earlier file at the output path untouched.
class Mp4VideoWriter {
public:
    static constexpr std::int64_t kBitRate = 12'000'000;
    static constexpr const char* kPreset = "veryfast";
    // Frames with more pixels than this are encoded with kLargeFrameParameters.
    static constexpr std::int64_t kLargeFramePixels = 2560 * 1600;
    static constexpr const char* kLargeFrameParameters =
        "bframes=0:rc-lookahead=0:sync-lookahead=0:sliced-threads=1";
    // The x264 options (in x264's "key=value:..." form) used beside the preset and profile for a
    // frame of this size; empty when the preset's own choices stand.
    static std::string x264Parameters(int width, int height);

    // Creates the output's folder, the temporary file, the encoder and the file header. Throws
    // std::filesystem::filesystem_error, Mp4WriterSetupError or MediaError (FFmpeg's text). Width and height
    // must be even and positive, fps positive (std::invalid_argument).
    // The encoders tried are `candidates` when given, else encoderCandidates(encoding,
    // softwareEncoderForced()).
    Mp4VideoWriter(const std::filesystem::path& output, int width, int height, int fps,
                   const VideoEncoding& encoding = {},
                   const std::optional<std::vector<EncoderCandidate>>& candidates = std::nullopt);
    Mp4VideoWriter(const Mp4VideoWriter&) = delete;
    Mp4VideoWriter& operator=(const Mp4VideoWriter&) = delete;
    ~Mp4VideoWriter();

    // Encodes one frame shown at frameIndex / fps seconds. Frame indices must increase
    // (std::invalid_argument otherwise). Throws MediaError when encoding or writing fails.
    void writeYuv420p(const YuvPlanes& planes, std::int64_t frameIndex);
    // The same for 32-bit BGRA pixels (sRGB, full range), converted to BT.709 limited-range YUV.
    void writeBgra(const std::uint8_t* pixels, int stride, std::int64_t frameIndex);
    // A frame of the writer's size in YUV 4:2:0 with its own reference-counted buffers, to be
    // filled in place and handed to writeFrame without a copy.
    FramePtr allocateFrame() const;
    // Encodes a frame made by allocateFrame. The encoder may keep a reference to its buffers:
    // call av_frame_make_writable before filling it again.
    void writeFrame(AVFrame& frame, std::int64_t frameIndex);

    // Flushes the encoder, completes the file and moves it over the output path.
    void finish();

    std::int64_t framesWritten() const { return framesWritten_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int fps() const { return fps_; }
    const VideoEncoding& encoding() const { return encoding_; }
    // The encoder that opened.
    const EncoderCandidate& encoder() const { return encoder_.encoder; }

private:
    void checkIndex(std::int64_t frameIndex) const;
    void submit(AVFrame& frame);
    void encode(AVFrame* frame);
    AVFrame& copyFrame();

    int width_;
    int height_;
    int fps_;
    std::optional<AtomicFile> file_;
    OutputFormatPtr output_;
    VideoEncoding encoding_;
    OpenedVideoEncoder encoder_;
    std::unique_ptr<GifPaletteFilter> palette_;  // GIF only
    SwsContextPtr nv12Converter_;                // VAAPI only
    FramePtr nv12Frame_;                         // VAAPI only
    AVStream* stream_ = nullptr;
    PacketPtr packet_;
    FramePtr frame_;  // for the copying writes
    SwsContextPtr bgraConverter_;
    std::int64_t lastIndex_ = -1;
    std::int64_t framesWritten_ = 0;
    bool finished_ = false;
    bool failed_ = false;
};

}  // namespace lumaquill
