#include "engine/media/Mp4Export.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/media/FrameRotation.h"
#include "engine/media/MediaError.h"
#include "engine/media/Mp4VideoWriter.h"
#include "engine/media/VideoReader.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace lumaquill {

namespace {

using Clock = std::chrono::steady_clock;

// Frames rendered at the same time. One render thread, beside the decoding loop and the encoder
// thread: on the two-core test machines the software GPU (llvmpipe) already spreads a frame over
// both cores, and a second render thread showed no consistent gain while costing a second
// render target and GL context (measured 48-99 ms per 1080p frame with one, 51-95 ms with two,
// on a shared machine).
constexpr int kRenderThreads = 1;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What one output frame is rendered from: a decoded source frame, or the still image.
struct RenderJob {
    int index = 0;
    const CameraFrameState* state = nullptr;
    std::shared_ptr<const DecodedVideoFrame> videoFrame;  // null: render from the still image
    FramePtr output;  // the writer's YUV 4:2:0 frame the render is read back into
};

// The frames of an export between the render loop and the file. The render loop takes a buffer
// per frame (waiting while all are in use: back-pressure), render workers fill them in any order,
// and the encoder thread writes them strictly in frame order, so the file is the same as a
// sequential export. Frames that cannot be rendered are marked skipped and leave a gap.
class FramePipeline {
public:
    FramePipeline(const SpringCompositor& compositor, const std::shared_ptr<SourceTexture>& still,
                  const SpringZoomSettings& settings, std::int32_t splitCompare, Mp4VideoWriter& writer,
                  int renderThreads, const Mp4ExportOptions& options)
        : compositor_(compositor),
          still_(still),
          settings_(settings),
          splitCompare_(splitCompare),
          writer_(writer),
          overlay_(options.overlay) {
        const int buffers = renderThreads + 2;
        for (int i = 0; i < buffers; ++i) free_.push_back(writer.allocateFrame());
        encoder_ = std::thread([this] { encodeLoop(); });
        for (int i = 0; i < renderThreads; ++i) workers_.emplace_back([this] { renderLoop(); });
    }
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;
    ~FramePipeline() { stop(); }

    // Hands over frame `index`. Waits for a free buffer; throws the first failure of the render or
    // encoder threads, or ExportCancelledError when the cancel flag turns true while waiting.
    void render(int index, const CameraFrameState& state, std::shared_ptr<const DecodedVideoFrame> videoFrame,
                const std::atomic<bool>* cancel) {
        std::unique_lock lock(mutex_);
        const auto start = Clock::now();
        for (;;) {
            if (error_) std::rethrow_exception(error_);
            if (!free_.empty()) break;
            if (cancel && cancel->load()) throw ExportCancelledError();
            changed_.wait_for(lock, std::chrono::milliseconds(2));
        }
        waitSeconds_ += secondsSince(start);
        RenderJob job{index, &state, std::move(videoFrame), std::move(free_.back())};
        free_.pop_back();
        jobs_.push_back(std::move(job));
        changed_.notify_all();
    }

    // Frame `index` has nothing to render from.
    void skip(int index) {
        std::lock_guard lock(mutex_);
        done_.emplace(index, nullptr);
        changed_.notify_all();
    }

    // Waits until every frame handed over is written; throws the first failure.
    void drain(int frameCount) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return error_ || nextToWrite_ == frameCount; });
        }
        stop();
        if (error_) std::rethrow_exception(error_);
    }

    int framesWritten() const { return framesWritten_; }
    void addTimings(Mp4ExportTimings& timings) const {
        timings.upload += uploadSeconds_;
        timings.render += renderSeconds_;
        timings.readBack += readSeconds_;
        timings.encode += encodeSeconds_;
        timings.waitForBuffers += waitSeconds_;
    }

private:
    void stop() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        for (auto& worker : workers_) {
            if (worker.joinable()) worker.join();
        }
        if (encoder_.joinable()) encoder_.join();
    }

    void fail(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::move(error);
        changed_.notify_all();
    }

    // A render worker: its own render target and its own texture for source video frames (a
    // texture being re-uploaded may not be read by another thread).
    void renderLoop() {
        try {
            std::unique_ptr<SpringRenderTarget> target =
                compositor_.makeRenderTarget(writer_.width(), writer_.height());
            std::shared_ptr<SourceTexture> videoTexture;
            // Held, not just its address: a freed frame's address can come back with the next
            // decoded frame, which would then never be uploaded.
            std::shared_ptr<const DecodedVideoFrame> uploaded;
            double upload = 0, render = 0, read = 0;
            for (;;) {
                RenderJob job;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return !jobs_.empty() || closing_ || error_; });
                    if (jobs_.empty() || error_) break;
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                }
                const SourceTexture* source = still_.get();
                if (job.videoFrame) {
                    auto start = Clock::now();
                    if (job.videoFrame != uploaded) {
                        const VideoFrameBuffer buffer = job.videoFrame->toVideoFrameBuffer();
                        if (videoTexture && videoTexture->width() == buffer.width &&
                            videoTexture->height() == buffer.height &&
                            compositor_.updateTexture(*videoTexture, buffer)) {
                            uploaded = job.videoFrame;
                        } else if (auto texture = compositor_.makeTexture(buffer)) {
                            videoTexture = std::move(texture);
                            uploaded = job.videoFrame;
                        }
                    }
                    // A frame that cannot be uploaded leaves the previous picture in place.
                    source = videoTexture ? videoTexture.get() : still_.get();
                    upload += secondsSince(start);
                }
                bool ok = false;
                if (source && target) {
                    auto start = Clock::now();
                    ok = compositor_.encode(*source, *target, *job.state, settings_, splitCompare_);
                    render += secondsSince(start);
                    start = Clock::now();
                    // The frame goes to the encoder without a copy; it may still hold a reference.
                    AVFrame& out = *job.output;
                    ok = ok && av_frame_make_writable(&out) >= 0 &&
                         target->readYUV420P(out.data[0], out.linesize[0], out.data[1], out.linesize[1],
                                             out.data[2], out.linesize[2]);
                    if (ok && overlay_) {
                        if (const auto overlay = overlay_(*job.state)) {
                            blendOverlay(*overlay, out.width, out.height, out.data[0], out.linesize[0],
                                         out.data[1], out.linesize[1], out.data[2], out.linesize[2]);
                        }
                    }
                    read += secondsSince(start);
                }
                std::lock_guard lock(mutex_);
                if (ok) {
                    done_.emplace(job.index, std::move(job.output));
                } else {
                    free_.push_back(std::move(job.output));
                    done_.emplace(job.index, nullptr);
                }
                changed_.notify_all();
            }
            std::lock_guard lock(mutex_);
            uploadSeconds_ += upload;
            renderSeconds_ += render;
            readSeconds_ += read;
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // Writes finished frames in frame order.
    void encodeLoop() {
        try {
            for (;;) {
                FramePtr frame;
                int index = 0;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] {
                        return error_ || (closing_ && jobs_.empty() && !done_.count(nextToWrite_)) ||
                               done_.count(nextToWrite_);
                    });
                    if (error_ || !done_.count(nextToWrite_)) return;
                    auto node = done_.extract(nextToWrite_);
                    frame = std::move(node.mapped());
                    index = nextToWrite_;
                }
                if (frame) {
                    const auto start = Clock::now();
                    writer_.writeFrame(*frame, index);
                    encodeSeconds_ += secondsSince(start);
                    ++framesWritten_;
                }
                std::lock_guard lock(mutex_);
                if (frame) free_.push_back(std::move(frame));
                ++nextToWrite_;
                changed_.notify_all();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    const SpringCompositor& compositor_;
    std::shared_ptr<SourceTexture> still_;
    const SpringZoomSettings& settings_;
    std::int32_t splitCompare_;
    Mp4VideoWriter& writer_;
    const std::function<std::shared_ptr<const FrameOverlay>(const CameraFrameState&)>& overlay_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FramePtr> free_;
    std::deque<RenderJob> jobs_;
    std::map<int, FramePtr> done_;  // rendered (or skipped: null), by frame index
    int nextToWrite_ = 0;
    int framesWritten_ = 0;
    std::exception_ptr error_;
    bool closing_ = false;
    double uploadSeconds_ = 0, renderSeconds_ = 0, readSeconds_ = 0, encodeSeconds_ = 0, waitSeconds_ = 0;
    std::thread encoder_;
    std::vector<std::thread> workers_;
};

// The source video's decoder and the clockwise turn that shows its pictures upright.
struct Source {
    std::unique_ptr<VideoReader> reader;
    int rotation = 0;
};

// Opens the source video for decoding. Nothing when it cannot be opened or has no video stream
// (the fallback image serves then); a video stream that cannot be decoded is an error.
Source openSource(const std::optional<std::filesystem::path>& url) {
    if (!url) return {};
    InputFormatPtr input;
    try {
        input = openInput(*url);
    } catch (const MediaError&) {
        return {};
    }
    const int stream = firstStreamOfType(*input, AVMEDIA_TYPE_VIDEO);
    if (stream < 0) return {};
    const int rotation = uprightRotation(*input->streams[stream]);
    // RGB sources stay RGB; everything else is handed to the GPU as YUV planes.
    const auto* descriptor =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(input->streams[stream]->codecpar->format));
    const bool rgb = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
    return {std::make_unique<VideoReader>(std::move(input),
                                          rgb ? FramePixelFormat::bgra : FramePixelFormat::yuv420p),
            rotation};
}

// A decoded source frame as it is meant to be shown: turned upright by the stream's rotation.
std::shared_ptr<const DecodedVideoFrame> upright(DecodedVideoFrame frame, int rotation) {
    if (rotation == 0) return std::make_shared<const DecodedVideoFrame>(std::move(frame));
    return std::make_shared<const DecodedVideoFrame>(rotatedFrame(frame.avFrame(), rotation),
                                                     frame.presentationTime(), frame.format());
}

std::unique_ptr<Mp4VideoWriter> makeWriter(const std::filesystem::path& output, int width, int height,
                                           int fps, const VideoEncoding& encoding) {
    try {
        return std::make_unique<Mp4VideoWriter>(output, width, height, fps, encoding);
    } catch (const Mp4WriterSetupError& error) {
        if (error.step() == Mp4WriterSetupError::Step::videoInput) {
            throw MediaError::exportFailed("Cannot add AVAssetWriterInput");
        }
        throw MediaError::exportFailed(error.what());
    }
}

}  // namespace

Mp4ExportResult exportMP4(const SpringCompositor& compositor,
                          const std::optional<std::filesystem::path>& sourceVideoURL,
                          const std::optional<QImage>& fallbackSourceImage,
                          const std::vector<CameraFrameState>& timeline, const SpringZoomSettings& settings,
                          const std::filesystem::path& outputURL, int outputWidth, int outputHeight, int fps,
                          std::int32_t splitCompare, const Mp4ExportOptions& options) {
    const auto startInstant = Clock::now();
    Mp4ExportTimings timings;
    auto cancelled = [&] { return options.cancel && options.cancel->load(); };

    Source source = openSource(sourceVideoURL);
    std::unique_ptr<VideoReader>& reader = source.reader;

    std::shared_ptr<SourceTexture> still;
    if (fallbackSourceImage && !fallbackSourceImage->isNull()) {
        still = compositor.makeTexture(*fallbackSourceImage);
        // The image is the only source: without its texture every frame would be skipped, and an
        // empty movie would replace the output.
        if (!still && !reader) {
            throw MediaError::exportFailed(
                "the source image (" + std::to_string(fallbackSourceImage->width()) + " x " +
                std::to_string(fallbackSourceImage->height()) + " pixels) cannot be made into a GPU texture");
        }
    }

    std::unique_ptr<Mp4VideoWriter> writer =
        makeWriter(outputURL, outputWidth, outputHeight, fps, options.encoding);

    std::optional<double> baseTime;
    const double halfFrame = 0.5 / fps;
    std::shared_ptr<const DecodedVideoFrame> currentFrame;  // the source frame shown now
    std::optional<DecodedVideoFrame> pending;               // decoded, but not due yet
    bool sourceEnded = false;
    const int total = static_cast<int>(timeline.size());
    int frames = 0;

    try {
        FramePipeline pipeline(compositor, still, settings, splitCompare, *writer, kRenderThreads, options);
        for (int i = 0; i < total; ++i) {
            if (cancelled()) throw ExportCancelledError();
            const CameraFrameState& state = timeline[static_cast<std::size_t>(i)];

            // Show the latest source frame at or before this state's source time (half a frame
            // late is close enough), so a frame never appears before its time, even after a gap in
            // the source's timestamps. The first frame serves everything before it.
            if (reader) {
                const auto start = Clock::now();
                const double due = state.sourceTime + halfFrame;
                for (;;) {
                    if (!pending && !sourceEnded) {
                        pending = reader->nextFrame();
                        sourceEnded = !pending;
                    }
                    if (!pending) break;
                    const double time = pending->presentationTime();
                    if (!baseTime && std::isfinite(time)) baseTime = time;
                    const double relative = std::isfinite(time) ? time - *baseTime : state.sourceTime;
                    if (currentFrame && relative > due) break;
                    currentFrame = upright(std::move(*pending), source.rotation);
                    pending.reset();
                }
                timings.decode += secondsSince(start);
            }

            if (currentFrame || still) {
                pipeline.render(i, state, currentFrame, options.cancel);
            } else {
                pipeline.skip(i);
            }
            if (options.progress) options.progress(i + 1, total);
        }
        pipeline.drain(total);
        pipeline.addTimings(timings);
        frames = pipeline.framesWritten();
        const auto start = Clock::now();
        writer->finish();
        timings.finish = secondsSince(start);
    } catch (const MediaError& error) {
        if (error.kind() != MediaError::Case::library) throw;
        throw MediaError::exportFailed(error.what());
    }

    if (options.timings) *options.timings = timings;
    return Mp4ExportResult{frames, secondsSince(startInstant) * 1000.0};
}

}  // namespace lumaquill
