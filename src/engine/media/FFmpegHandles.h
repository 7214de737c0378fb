#pragma once

// Owning handles for the FFmpeg objects the media layer uses. Every object is released by its
// handle; nothing in the media layer frees an FFmpeg object by hand.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace lumaquill {

struct InputFormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputFormatDeleter {
    // Closes the file the muxer writes to (when it owns one) and frees the context.
    void operator()(AVFormatContext* context) const;
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrContextDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// An option dictionary handed to FFmpeg calls that may consume or replace it.
class Dictionary {
public:
    Dictionary() = default;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    ~Dictionary() { av_dict_free(&dictionary_); }

    void set(const char* key, const std::string& value) { av_dict_set(&dictionary_, key, value.c_str(), 0); }
    AVDictionary** address() { return &dictionary_; }

private:
    AVDictionary* dictionary_ = nullptr;
};

FramePtr makeFrame();
PacketPtr makePacket();

// Sets FFmpeg up once, on first use of the media layer (and by the process entry, before anything
// else runs):
//  - The application writes no log: FFmpeg's own messages (which go to standard error, where the
//    headless modes report their failures) are switched off. The one place FFmpeg's log is set.
//  - No single FFmpeg allocation may exceed kLargestAllocation. Some demuxers allocate what a file
//    declares before reading it (a WAV's LIST/INFO chunk: 2 GB from a file of 128 bytes); with the
//    limit such a file fails to open ("Cannot allocate memory") instead. The largest buffers a real
//    file needs (an 8K frame: about 200 MB) stay far below it.
inline constexpr std::size_t kLargestAllocation = std::size_t{1} << 30;
void prepareLibrary();

// The URL FFmpeg is given for a local file. The explicit "file:" protocol keeps a file name that
// looks like a protocol ("concat:...", "http:...") from being read as one.
std::string fileUrl(const std::filesystem::path& path);

// Opens a local media file for demuxing and reads its stream information. Only the file protocol
// is allowed, so a playlist or reference file cannot make FFmpeg open network resources.
// Throws MediaError with FFmpeg's text when the file cannot be opened.
InputFormatPtr openInput(const std::filesystem::path& path);

// Where a decoder stands while packets of one stream are fed to it.
struct PacketFeedState {
    bool packetPending = false;  // the packet in hand was refused for now; send it again
    bool inputEnded = false;     // no more packets: the decoder is being drained
    bool flushSent = false;
};

// Receives the next good frame of stream `streamIndex` into `frame`, reading and sending packets
// as the decoder asks. Frames the decoder marks corrupt or that carry no picture are skipped, an
// undecodable packet is passed over, and a read error (a truncated file) drains what has arrived.
// Colour description fields holding numbers outside their enumerations come out unspecified.
// False at the end of the stream.
bool receiveNextFrame(AVFormatContext& input, int streamIndex, AVCodecContext& decoder, AVPacket& packet,
                      PacketFeedState& state, AVFrame& frame);

// swscale's matrix (SWS_CS_...) for a tagged colour space. Untagged streams follow the usual
// convention: BT.709 for HD sizes, BT.601 for SD.
int swsMatrix(AVColorSpace space, int width, int height);
// Whether a decoded frame's samples use the full (JPEG) range.
bool isFullRange(const AVFrame& frame);

// What a swscale context was made for: a frame with another key needs a new context.
struct ScalerKey {
    int width = 0, height = 0, format = -1, matrix = -1, fullRange = -1;
    bool operator==(const ScalerKey&) const = default;
};

// The timestamp `ticks` (a count of time-base units, already rounded) after `start`, held within the
// range of timestamps: a time far past any stream, or not a number, gives the largest, a start
// near an end of the range does not overflow, and the result is never AV_NOPTS_VALUE.
std::int64_t timestampAfter(std::int64_t start, double ticks);

// Index of the first stream of the given type, or -1 when there is none.
int firstStreamOfType(const AVFormatContext& context, AVMediaType type);

// A decoder opened for the stream's parameters. Throws MediaError when no decoder exists or it
// cannot be opened.
CodecContextPtr openDecoder(const AVStream& stream, int threadCount);

}  // namespace lumaquill
