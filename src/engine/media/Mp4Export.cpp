#include "engine/media/Mp4Export.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/media/MediaError.h"
#include "engine/media/Mp4VideoWriter.h"
#include "engine/media/VideoReader.h"
#include "engine/render/CompositorError.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace lumaquill {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One rendered frame waiting for the encoder.
struct YuvFrame {
    std::vector<std::uint8_t> y, u, v;
    int yStride = 0, cStride = 0;
    std::int64_t index = 0;

    YuvFrame(int width, int height)
        : y(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
          u(static_cast<std::size_t>((width + 1) / 2) * static_cast<std::size_t>((height + 1) / 2)),
          v(u.size()),
          yStride(width),
          cStride((width + 1) / 2) {}
};

// Encodes rendered frames on its own thread, in the order they were handed over, with a fixed
// number of frame buffers: when all are in use the render loop waits (back-pressure).
class EncoderStage {
public:
    EncoderStage(Mp4VideoWriter& writer, int buffers) : writer_(writer) {
        for (int i = 0; i < buffers; ++i) free_.push_back(std::make_unique<YuvFrame>(writer.width(), writer.height()));
        thread_ = std::thread([this] { run(); });
    }
    EncoderStage(const EncoderStage&) = delete;
    EncoderStage& operator=(const EncoderStage&) = delete;
    ~EncoderStage() { stop(); }

    // A free buffer, waiting while the encoder is behind. Throws the encoder's failure, or
    // ExportCancelledError when the cancel flag turns true while waiting.
    std::unique_ptr<YuvFrame> acquire(const std::atomic<bool>* cancel) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (error_) std::rethrow_exception(error_);
            if (!free_.empty()) {
                auto frame = std::move(free_.back());
                free_.pop_back();
                return frame;
            }
            if (cancel && cancel->load()) throw ExportCancelledError();
            changed_.wait_for(lock, std::chrono::milliseconds(2));
        }
    }
    void release(std::unique_ptr<YuvFrame> frame) {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(frame));
    }
    void submit(std::unique_ptr<YuvFrame> frame) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(frame));
        }
        changed_.notify_all();
    }
    // Waits until every submitted frame is encoded; throws the encoder's failure.
    void drain() {
        stop();
        if (error_) std::rethrow_exception(error_);
    }
    double encodeSeconds() const { return encodeSeconds_; }

private:
    void stop() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void run() {
        for (;;) {
            std::unique_ptr<YuvFrame> frame;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
                if (queue_.empty()) return;
                frame = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                const auto start = Clock::now();
                writer_.writeYuv420p({frame->y.data(), frame->u.data(), frame->v.data(), frame->yStride,
                                      frame->cStride, frame->cStride},
                                     frame->index);
                encodeSeconds_ += secondsSince(start);
            } catch (...) {
                std::lock_guard lock(mutex_);
                error_ = std::current_exception();
                queue_.clear();
                changed_.notify_all();
                return;
            }
            {
                std::lock_guard lock(mutex_);
                free_.push_back(std::move(frame));
            }
            changed_.notify_all();
        }
    }

    Mp4VideoWriter& writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<YuvFrame>> queue_;
    std::vector<std::unique_ptr<YuvFrame>> free_;
    std::exception_ptr error_;
    bool closing_ = false;
    double encodeSeconds_ = 0;
    std::thread thread_;
};

// Opens the source video for decoding. Nothing when it cannot be opened or has no video stream
// (the fallback image serves then); a video stream that cannot be decoded is an error.
std::unique_ptr<VideoReader> openSource(const std::optional<std::filesystem::path>& url) {
    if (!url) return nullptr;
    InputFormatPtr input;
    try {
        input = openInput(*url);
    } catch (const MediaError&) {
        return nullptr;
    }
    const int stream = firstStreamOfType(*input, AVMEDIA_TYPE_VIDEO);
    if (stream < 0) return nullptr;
    // RGB sources stay RGB; everything else is handed to the GPU as YUV planes.
    const auto* descriptor =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(input->streams[stream]->codecpar->format));
    const bool rgb = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
    return std::make_unique<VideoReader>(std::move(input), rgb ? FramePixelFormat::bgra : FramePixelFormat::yuv420p);
}

std::unique_ptr<Mp4VideoWriter> makeWriter(const std::filesystem::path& output, int width, int height, int fps) {
    try {
        return std::make_unique<Mp4VideoWriter>(output, width, height, fps);
    } catch (const Mp4WriterSetupError& error) {
        if (error.step() == Mp4WriterSetupError::Step::videoInput) {
            throw CompositorError::exportFailed("Cannot add AVAssetWriterInput");
        }
        throw CompositorError::exportFailed(error.what());
    }
}

}  // namespace

Mp4ExportResult exportMP4(const SpringCompositor& compositor, const std::optional<std::filesystem::path>& sourceVideoURL,
                          const std::optional<QImage>& fallbackSourceImage,
                          const std::vector<CameraFrameState>& timeline, const SpringZoomSettings& settings,
                          const std::filesystem::path& outputURL, int outputWidth, int outputHeight, int fps,
                          std::int32_t splitCompare, const Mp4ExportOptions& options) {
    const auto startInstant = Clock::now();
    Mp4ExportTimings timings;
    auto cancelled = [&] { return options.cancel && options.cancel->load(); };

    std::unique_ptr<Mp4VideoWriter> writer = makeWriter(outputURL, outputWidth, outputHeight, fps);
    std::unique_ptr<VideoReader> reader = openSource(sourceVideoURL);

    std::shared_ptr<SourceTexture> current;
    if (fallbackSourceImage && !fallbackSourceImage->isNull()) current = compositor.makeTexture(*fallbackSourceImage);
    std::shared_ptr<SourceTexture> videoTexture;
    std::unique_ptr<SpringRenderTarget> target = compositor.makeRenderTarget(outputWidth, outputHeight);

    std::optional<double> baseTime;
    double lastRelativeTime = -1;
    const double halfFrame = 0.5 / fps;
    int frames = 0;
    const int total = static_cast<int>(timeline.size());

    try {
        EncoderStage encoder(*writer, 3);
        for (int i = 0; i < total; ++i) {
            if (cancelled()) throw ExportCancelledError();
            const CameraFrameState& state = timeline[static_cast<std::size_t>(i)];

            // Decode up to the first frame at or after this state's source time (half a frame
            // early is close enough). Only the last of them is shown, so only it is uploaded.
            if (reader) {
                std::optional<DecodedVideoFrame> latest;
                auto start = Clock::now();
                while (lastRelativeTime < state.sourceTime - halfFrame) {
                    std::optional<DecodedVideoFrame> frame = reader->nextFrame();
                    if (!frame) break;
                    const double time = frame->presentationTime();
                    if (!baseTime && std::isfinite(time)) baseTime = time;
                    lastRelativeTime = std::isfinite(time) ? time - *baseTime : state.sourceTime;
                    latest = std::move(frame);
                }
                timings.decode += secondsSince(start);
                if (latest) {
                    start = Clock::now();
                    const VideoFrameBuffer buffer = latest->toVideoFrameBuffer();
                    if (videoTexture && videoTexture->width() == buffer.width &&
                        videoTexture->height() == buffer.height && compositor.updateTexture(*videoTexture, buffer)) {
                        current = videoTexture;
                    } else if (auto texture = compositor.makeTexture(buffer)) {
                        videoTexture = std::move(texture);
                        current = videoTexture;
                    }
                    timings.upload += secondsSince(start);
                }
            }

            if (current && target) {
                auto start = Clock::now();
                const bool rendered = compositor.encode(*current, *target, state, settings, splitCompare);
                timings.render += secondsSince(start);
                if (rendered) {
                    start = Clock::now();
                    std::unique_ptr<YuvFrame> frame = encoder.acquire(options.cancel);
                    timings.waitForEncoder += secondsSince(start);
                    start = Clock::now();
                    const bool read = target->readYUV420P(frame->y.data(), frame->yStride, frame->u.data(),
                                                          frame->cStride, frame->v.data(), frame->cStride);
                    timings.readBack += secondsSince(start);
                    if (read) {
                        frame->index = i;
                        encoder.submit(std::move(frame));
                        ++frames;
                    } else {
                        encoder.release(std::move(frame));
                    }
                }
            }
            if (options.progress) options.progress(i + 1, total);
        }
        encoder.drain();
        timings.encode = encoder.encodeSeconds();
        const auto start = Clock::now();
        writer->finish();
        timings.finish = secondsSince(start);
    } catch (const MediaError& error) {
        throw CompositorError::exportFailed(error.what());
    }

    if (options.timings) *options.timings = timings;
    return Mp4ExportResult{frames, secondsSince(startInstant) * 1000.0};
}

}  // namespace lumaquill
