#include "engine/capture/pulse/PulseAudioSource.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "engine/capture/RecorderError.h"

namespace lumaquill::pulse {

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(2);
constexpr int kFragmentMs = 10;

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct MainloopDeleter {
    void operator()(pa_threaded_mainloop* loop) const {
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }
};
struct ContextDeleter {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct StreamDeleter {
    void operator()(pa_stream* stream) const {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};

// Holds the mainloop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

}  // namespace

struct PulseAudioSource::Impl {
    Chunk chunk;
    int sampleRate = 0;
    int channels = 0;
    bool running = false;
    // Destroyed in reverse order: the stream and context go while the loop still exists.
    std::unique_ptr<pa_threaded_mainloop, MainloopDeleter> loop;
    std::unique_ptr<pa_context, ContextDeleter> context;
    std::unique_ptr<pa_stream, StreamDeleter> stream;

    ~Impl() {
        if (loop) pa_threaded_mainloop_stop(loop.get());  // no callback after this
        stream.reset();
        context.reset();
    }

    std::string contextError() const { return pa_strerror(pa_context_errno(context.get())); }

    // Waits (lock held) until ready() or failed() holds, or the time is up.
    template <class Ready, class Failed>
    bool waitFor(Ready ready, Failed failed) {
        const auto end = std::chrono::steady_clock::now() + kConnectTimeout;
        while (!ready()) {
            if (failed() || std::chrono::steady_clock::now() >= end) return false;
            pa_threaded_mainloop_unlock(loop.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pa_threaded_mainloop_lock(loop.get());
        }
        return true;
    }

    static void onRead(pa_stream* stream, size_t, void* data) {
        auto* self = static_cast<Impl*>(data);
        const void* bytes = nullptr;
        size_t length = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) return;
            const std::size_t floats = length / sizeof(float);
            const std::size_t frames = floats / std::size_t(self->channels);
            if (self->running && frames > 0) {
                auto samples =
                    std::make_shared<std::vector<float>>(frames * std::size_t(self->channels), 0.f);
                if (bytes)
                    std::memcpy(samples->data(), bytes, samples->size() * sizeof(float));  // null: a hole
                pa_usec_t latency = 0;
                int negative = 0;
                double delay = 0;
                if (pa_stream_get_latency(stream, &latency, &negative) == 0 && !negative)
                    delay = double(latency) * 1e-6;
                const double time = monotonicSeconds() - delay - double(frames) / self->sampleRate;
                self->chunk(time, std::move(samples));
            }
            pa_stream_drop(stream);
        }
    }
};

PulseAudioSource::PulseAudioSource(const std::string& device, int sampleRate, int channels, Chunk chunk)
    : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    impl.chunk = std::move(chunk);
    impl.sampleRate = sampleRate;
    impl.channels = channels;
    impl.loop.reset(pa_threaded_mainloop_new());
    if (!impl.loop) throw CapturePlatformError("PulseAudio: cannot create the client loop");
    impl.context.reset(pa_context_new(pa_threaded_mainloop_get_api(impl.loop.get()), "Lumaquill capture"));
    if (!impl.context) throw CapturePlatformError("PulseAudio: cannot create a client context");
    if (pa_threaded_mainloop_start(impl.loop.get()) < 0)
        throw CapturePlatformError("PulseAudio: cannot start the client loop");

    LoopLock lock(impl.loop.get());
    if (pa_context_connect(impl.context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw CapturePlatformError("PulseAudio: " + impl.contextError());
    const bool connected =
        impl.waitFor([&] { return pa_context_get_state(impl.context.get()) == PA_CONTEXT_READY; },
                     [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(impl.context.get())); });
    if (!connected) throw CapturePlatformError("PulseAudio: " + impl.contextError());

    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, std::uint32_t(sampleRate), std::uint8_t(channels)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, std::uint8_t(channels), PA_CHANNEL_MAP_DEFAULT);
    impl.stream.reset(pa_stream_new(impl.context.get(), "capture", &sampleFormat, &map));
    if (!impl.stream) throw CapturePlatformError("PulseAudio: " + impl.contextError());
    pa_stream_set_read_callback(impl.stream.get(), &Impl::onRead, &impl);
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(pa_usec_to_bytes(kFragmentMs * 1000, &sampleFormat));
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                       PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(impl.stream.get(), device.c_str(), &attributes, flags) < 0)
        throw CapturePlatformError("PulseAudio: " + impl.contextError());
    const bool opened =
        impl.waitFor([&] { return pa_stream_get_state(impl.stream.get()) == PA_STREAM_READY; },
                     [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(impl.stream.get())); });
    if (!opened) throw CapturePlatformError("PulseAudio: " + impl.contextError());
}

PulseAudioSource::~PulseAudioSource() = default;

void PulseAudioSource::start() {
    LoopLock lock(impl_->loop.get());
    impl_->running = true;
    if (pa_operation* operation = pa_stream_cork(impl_->stream.get(), 0, nullptr, nullptr))
        pa_operation_unref(operation);
}

void PulseAudioSource::stop() {
    LoopLock lock(impl_->loop.get());
    impl_->running = false;
    if (pa_operation* operation = pa_stream_cork(impl_->stream.get(), 1, nullptr, nullptr))
        pa_operation_unref(operation);
}

}  // namespace lumaquill::pulse
