/*
 * Captures an X11 rectangle or window on its own thread. startCapture probes the display, then
 * grabLoop paces reads at the minimum frame interval, copies each read into one of at most three
 * pooled buffers, and queues it in the video lane with room for one waiting frame. A window is
 * followed as it moves and is read from its composited pixmap when possible, otherwise from the
 * root. Audio comes from PulseAudio sources added before the start. stopCapture sets stopping_,
 * joins the thread and destroys the audio sources, and the destructor calls it.
 */
#include "engine/capture/x11/X11CaptureStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <vector>

#include "engine/capture/RecorderError.h"
#include "engine/capture/x11/CompositedWindow.h"
#include "engine/capture/x11/X11Desktop.h"
#include "engine/capture/x11/XInputMonitor.h"
#include "engine/capture/x11/XShmGrabber.h"

namespace lumaquill::x11 {

namespace {

constexpr int kVideoLane = 0;
constexpr int kAudioLane = 1;
constexpr std::size_t kAudioBacklog = 400;  // chunks (about four seconds) waiting at most
// At most three frame buffers exist, and a buffer is reused once only the pool still holds it.
constexpr int kPooledFrames = 3;

// Keeps the rectangle inside the root window, shifting it first and shrinking it only when it is
// larger than the root.
ScreenRect insideRoot(ScreenRect rect, int rootWidth, int rootHeight) {
    rect.width = std::min(rect.width, double(rootWidth));
    rect.height = std::min(rect.height, double(rootHeight));
    rect.x = std::clamp(rect.x, 0.0, double(rootWidth) - rect.width);
    rect.y = std::clamp(rect.y, 0.0, double(rootHeight) - rect.height);
    return rect;
}

}  // namespace

X11CaptureStream::X11CaptureStream(const CaptureFilter& filter, const StreamConfiguration& configuration,
                                   SerialQueue& queue)
    : filter_(filter), configuration_(configuration), queue_(queue) {}

X11CaptureStream::~X11CaptureStream() { stopCapture(); }

void X11CaptureStream::addStreamOutput(SampleType type, Output output) {
    if (type == SampleType::screen) {
        screenOutput_ = std::move(output);
        return;
    }
    // Every type other than screen is audio: systemAudio selects the system source, any other type
    // the microphone, and the microphone is always mono.
    const bool system = type == SampleType::systemAudio;
    if ((system && !configuration_.capturesAudio) || (!system && !configuration_.capturesMicrophone))
        throw CapturePlatformError("Audio capture is off");
    const int channels = system ? configuration_.channelCount : 1;
    const int rate = configuration_.sampleRate;
    SerialQueue* queue = &queue_;
    auto deliver = [queue, type, channels, rate, output = std::move(output)](
                       double time, std::shared_ptr<const std::vector<float>> frames) {
        CaptureSample sample;
        sample.type = type;
        sample.time = time;
        sample.channels = channels;
        sample.sampleRate = rate;
        sample.audio = std::move(frames);
        queue->asyncInLane(kAudioLane, kAudioBacklog, [output, sample] { output(sample); });
    };
    auto source = std::make_unique<pulse::PulseAudioSource>(
        system ? pulse::PulseAudioSource::kSystemAudio : pulse::PulseAudioSource::kMicrophone, rate, channels,
        std::move(deliver));
    (system ? systemAudio_ : microphone_) = std::move(source);
}

void X11CaptureStream::startCapture() {
    // A second start does nothing while the grab thread runs.
    if (grabber_.joinable()) return;
    // The first read happens here so that a display we cannot read fails the start.
    { X11Desktop probe; }
    // This is cleared before the thread starts, so a stream stopped earlier can be started again.
    stopping_ = false;
    grabber_ = std::thread([this] {
        try {
            grabLoop();
        } catch (const std::exception&) {
            // The display went away: the stream ends; the writer keeps what arrived.
        }
    });
    if (systemAudio_) systemAudio_->start();
    if (microphone_) microphone_->start();
}

void X11CaptureStream::stopCapture() {
    // The loop checks stopping_ after each sleep, so join waits for at most about one interval
    // plus the grab in progress.
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
    if (grabber_.joinable()) grabber_.join();
    if (systemAudio_) systemAudio_->stop();
    if (microphone_) microphone_->stop();
    systemAudio_.reset();
    microphone_.reset();
}

void X11CaptureStream::grabLoop() {
    // This is the loop's own connection, used only on this thread.
    X11Desktop desktop;
    Display* display = desktop.display();
    const int screen = DefaultScreen(display);
    const int rootWidth = DisplayWidth(display, screen);
    const int rootHeight = DisplayHeight(display, screen);
    // The rectangle is clamped to the root once to fix the frame size. Width and height then stay
    // fixed for the whole stream, at least 1 pixel each.
    ScreenRect rect = insideRoot(filter_.rect, rootWidth, rootHeight);
    const int width = std::max(1, int(std::lround(rect.width)));
    const int height = std::max(1, int(std::lround(rect.height)));
    XShmGrabber grabber(display, width, height);
    // A window is read from its own pixmap while a compositing manager runs, so what covers it
    // stays out of the frames; otherwise (or when that read fails) from its place on the screen.
    std::unique_ptr<CompositedWindow> composited;
    if (filter_.windowID != 0)
        composited = std::make_unique<CompositedWindow>(display, Window(filter_.windowID), width, height);

    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> pool;
    const std::size_t frameBytes = std::size_t(width) * 4 * std::size_t(height);
    // The interval is never under 1 ms, so a zero or negative setting cannot make the loop spin.
    const auto interval = std::chrono::duration<double>(std::max(configuration_.minimumFrameInterval, 1e-3));
    auto next = std::chrono::steady_clock::now();
    bool windowGone = false;
    ScreenPoint origin{filter_.rect.x, filter_.rect.y};  // the window's corner, even off the screen

    while (!stopping_) {
        // Deadlines step by the interval from the previous deadline, so time spent grabbing does
        // not shift the pacing.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;  // running late: no burst to catch up
        std::this_thread::sleep_until(next);
        if (stopping_) break;

        // Each tick looks the window up again and takes its corner as the composited read origin
        // and the clamped root rectangle. Once the window is gone, it is not looked up again.
        if (filter_.windowID != 0 && !windowGone) {
            if (auto frame = desktop.windowFrame(Window(filter_.windowID))) {
                origin = ScreenPoint{frame->x, frame->y};
                rect = insideRoot(ScreenRect{frame->x, frame->y, double(width), double(height)}, rootWidth,
                                  rootHeight);
            } else {
                windowGone = true;  // read its last place on
            }
        }

        std::shared_ptr<std::vector<std::uint8_t>> buffer;
        // A use_count of 1 means only the pool holds the buffer: every sample that shared it has
        // been released.
        for (auto& candidate : pool) {
            if (candidate.use_count() == 1) {
                buffer = candidate;
                break;
            }
        }
        if (!buffer) {
            // When all three buffers are still out, the tick is counted as dropped without any
            // read.
            if (int(pool.size()) >= kPooledFrames) {
                ++dropped_;  // every buffer is still with the writer
                continue;
            }
            pool.push_back(std::make_shared<std::vector<std::uint8_t>>(frameBytes));
            buffer = pool.back();
        }

        // The time is taken before the read, so it marks when the grab began.
        const double time = monotonicSeconds();
        // The composited read is tried first for a live window. A null result, or no window, falls
        // back to reading the root at the clamped rectangle, and a failed root read skips the tick
        // without counting it.
        XShmGrabber* read = composited && !windowGone ? composited->grab(origin) : nullptr;
        if (!read) {
            if (!grabber.grab(desktop.root(), int(rect.x), int(rect.y))) continue;
            read = &grabber;
        }
        const std::uint8_t* source = read->pixels();
        const int sourceStride = read->stride();
        // Rows are copied one at a time because the source stride may differ from the buffer's
        // tight rows: a width of 1000 always gives 4000 bytes per buffer row.
        for (int row = 0; row < height; ++row)
            std::memcpy(buffer->data() + std::size_t(row) * width * 4,
                        source + std::size_t(row) * sourceStride, std::size_t(width) * 4);

        CaptureSample sample;
        sample.type = SampleType::screen;
        sample.time = time;
        sample.width = width;
        sample.height = height;
        sample.stride = width * 4;
        sample.pixels = buffer;
        // Delivered counts samples that were queued. A missing screen output or a full video lane
        // counts as dropped, and the buffer goes back to the pool once the sample's copies are
        // gone.
        if (screenOutput_ &&
            queue_.asyncInLane(kVideoLane, 1, [output = screenOutput_, sample] { output(sample); }))
            ++delivered_;
        else
            ++dropped_;
    }
}

}  // namespace lumaquill::x11
