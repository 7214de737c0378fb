/*
 * Connects to one screen-cast PipeWire node through a thread loop and turns each frame into a BGRA
 * screen sample. start creates the context, core and stream under the loop lock, offers the
 * accepted formats, starts the loop and then polls State until a callback reports streaming or an
 * error. The callbacks share State: onParamChanged records the negotiated format and size and
 * requests buffers and metadata; onProcess converts the newest buffer into a pooled pixel vector
 * and calls the sink; the stream-state and core-error callbacks set the fields start waits on.
 * stop tears everything down in reverse and works at any point of a failed start.
 */
#include "engine/capture/wayland/PipeWireFrameSource.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/capture/RecorderError.h"
#include "engine/capture/x11/XInputMonitor.h"

namespace lumaquill::wayland {

namespace {

// At most four pixel buffers exist; a frame that arrives while all four are still held downstream
// is skipped.
constexpr int kPooledFrames = 4;
// The preferred side of the cursor bitmap requested in the metadata.
constexpr int kCursorBitmapSide = 64;

// Bytes of cursor metadata with a bitmap of side × side pixels.
constexpr int cursorMetaSize(int side) {
    // For side 64 this is the two header sizes plus 64 × 64 × 4 = 16384 bytes.
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
}

// pw_init runs once per process, however many sources start.
void initPipeWire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

}  // namespace

// format, width, height and pool are touched only by loop-thread callbacks; the fields under mutex
// are also read by start and cursorPosition.
struct PipeWireFrameSource::State {
    Sink sink;
    // These point at the owning source's counters, so the callbacks can count without seeing the
    // class.
    std::atomic<long long>* received = nullptr;
    std::atomic<long long>* skipped = nullptr;
    pw_stream* stream = nullptr;
    spa_hook streamListener{};
    spa_hook coreListener{};
    std::uint32_t format = SPA_VIDEO_FORMAT_UNKNOWN;
    int width = 0;
    int height = 0;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> pool;

    std::mutex mutex;  // guards what the starting thread reads
    bool streaming = false;
    std::string error;
    std::optional<ScreenPoint> cursor;
};

// Picks each channel's byte offset from the format and always writes alpha as 0xff. An RGBA pixel
// with bytes (10, 20, 30, 40) uses b = 2, g = 1, r = 0 and comes out as (30, 20, 10, 255).
bool convertToBgra(std::uint32_t format, const std::uint8_t* source, int sourceStride, int width, int height,
                   std::uint8_t* target) {
    // Byte positions of blue, green and red in a source pixel.
    int b = 0;
    int g = 1;
    int r = 2;
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
        case SPA_VIDEO_FORMAT_BGRA:
            break;
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA:
            b = 2, g = 1, r = 0;
            break;
        case SPA_VIDEO_FORMAT_xRGB:
        case SPA_VIDEO_FORMAT_ARGB:
            b = 3, g = 2, r = 1;
            break;
        case SPA_VIDEO_FORMAT_xBGR:
        case SPA_VIDEO_FORMAT_ABGR:
            b = 1, g = 2, r = 3;
            break;
        default:
            return false;
    }
    // Target rows are packed at width × 4 bytes, while source rows advance by sourceStride, which
    // may include padding.
    const std::size_t rowBytes = std::size_t(width) * 4;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* in = source + std::size_t(row) * std::size_t(sourceStride);
        std::uint8_t* out = target + std::size_t(row) * rowBytes;
        // Sources already in BGR order are copied a row at a time, and then only the fourth byte
        // is overwritten.
        if (b == 0 && g == 1 && r == 2) {
            std::memcpy(out, in, rowBytes);
            for (int x = 0; x < width; ++x) out[x * 4 + 3] = 0xff;
            continue;
        }
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[b];
            out[1] = in[g];
            out[2] = in[r];
            out[3] = 0xff;
        }
    }
    return true;
}

namespace {

using State = PipeWireFrameSource::State;

// Once streaming is set it stays set. An unconnected state counts as an error only before
// streaming began and when no other error was recorded, so a disconnect after streaming is not
// reported.
void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* self = static_cast<State*>(data);
    std::lock_guard lock(self->mutex);
    if (state == PW_STREAM_STATE_STREAMING) self->streaming = true;
    if (state == PW_STREAM_STATE_ERROR) self->error = error ? error : "the stream failed";
    if (state == PW_STREAM_STATE_UNCONNECTED && self->error.empty() && !self->streaming)
        self->error = "the stream was disconnected";
}

void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto* self = static_cast<State*>(data);
    // Only a raw video Format parameter is used; other parameters and media types return
    // unchanged.
    if (!param || id != SPA_PARAM_Format) return;
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    self->format = info.format;
    self->width = int(info.size.width);
    self->height = int(info.size.height);
    // The pool is emptied because its buffers were sized for the old frame size; vectors still
    // held downstream stay alive through their shared_ptr.
    self->pool.clear();

    // Shared-memory buffers (mapped by PipeWire), a header, and the cursor when it is metadata.
    std::uint8_t space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
    const spa_pod* params[3];
    // Asks for 8 buffers (2 to 16), mapped memory or memfd.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    // Cursor metadata may carry a bitmap from 1 × 1 to 256 × 256 pixels, 64 × 64 preferred.
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(kCursorBitmapSide), cursorMetaSize(1), cursorMetaSize(256))));
    pw_stream_update_params(self->stream, params, 3);
}

// Drains the queue and keeps only the newest buffer, handing older ones straight back, so a slow
// sink drops stale frames instead of falling behind.
void onProcess(void* data) {
    auto* self = static_cast<State*>(data);
    pw_buffer* newest = nullptr;
    while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream)) {
        if (newest) pw_stream_queue_buffer(self->stream, newest);
        newest = next;
    }
    if (!newest) return;
    // Requeue hands the newest buffer back to PipeWire on every exit path, the early returns
    // included.
    struct Requeue {
        pw_stream* stream;
        pw_buffer* buffer;
        ~Requeue() { pw_stream_queue_buffer(stream, buffer); }
    } requeue{self->stream, newest};

    spa_buffer* buffer = newest->buffer;
    // The cursor is read before the corruption and empty-data checks, so cursor-only updates still
    // move it.
    if (auto* cursor = static_cast<spa_meta_cursor*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        cursor && spa_meta_cursor_is_valid(cursor)) {
        std::lock_guard lock(self->mutex);
        self->cursor = ScreenPoint{double(cursor->position.x), double(cursor->position.y)};
    }
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
        header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED))
        return;
    if (buffer->n_datas < 1) return;
    const spa_data& plane = buffer->datas[0];
    if (!plane.data || !plane.chunk || plane.chunk->size == 0 ||
        (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
        return;  // a cursor-only update, or a damaged buffer
    const int width = self->width;
    const int height = self->height;
    if (width <= 0 || height <= 0) return;
    // A chunk stride of 0 or less is taken as tightly packed rows.
    const int stride = plane.chunk->stride > 0 ? plane.chunk->stride : width * 4;
    // The last row's start plus one packed row must fit in the plane; for 1920 × 1080 at stride
    // 7680 that is offset + 7680 × 1079 + 7680 = offset + 8294400 bytes.
    if (std::size_t(plane.chunk->offset) + std::size_t(stride) * std::size_t(height - 1) +
            std::size_t(width) * 4 >
        plane.maxsize)
        return;

    std::shared_ptr<std::vector<std::uint8_t>> pixels;
    // A use count of 1 means only the pool holds the vector; a sample still kept downstream raises
    // it.
    for (auto& candidate : self->pool) {
        if (candidate.use_count() == 1) {
            pixels = candidate;
            break;
        }
    }
    if (!pixels) {
        if (int(self->pool.size()) >= kPooledFrames) {
            ++*self->skipped;
            return;
        }
        self->pool.push_back(std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * 4 * height));
        pixels = self->pool.back();
    }
    const auto* source = static_cast<const std::uint8_t*>(plane.data) + plane.chunk->offset;
    // An unknown format returns without counting the frame as received or skipped.
    if (!convertToBgra(self->format, source, stride, width, height, pixels->data())) return;

    CaptureSample sample;
    sample.type = SampleType::screen;
    sample.time = x11::monotonicSeconds();
    sample.width = width;
    sample.height = height;
    // The output stride, packed, not the source's.
    sample.stride = width * 4;
    sample.pixels = pixels;
    ++*self->received;
    if (self->sink) self->sink(sample);
}

// Only errors of the core object itself are kept, and the first one wins.
void onCoreError(void* data, std::uint32_t id, int, int res, const char* message) {
    auto* self = static_cast<State*>(data);
    if (id != PW_ID_CORE) return;
    std::lock_guard lock(self->mutex);
    if (self->error.empty())
        self->error = std::string(message ? message : "PipeWire error") + " (" + spa_strerror(res) + ")";
}

// The event tables are built once and kept static because the listeners keep pointers to them.
const pw_stream_events& streamEvents() {
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = onStateChanged;
        e.param_changed = onParamChanged;
        e.process = onProcess;
        return e;
    }();
    return events;
}

const pw_core_events& coreEvents() {
    static const pw_core_events events = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = onCoreError;
        return e;
    }();
    return events;
}

}  // namespace

// State gets the counters' addresses so the loop-thread callbacks can update framesReceived and
// framesSkipped.
PipeWireFrameSource::PipeWireFrameSource(int pipewireFd, std::uint32_t nodeID, Sink sink)
    : fd_(pipewireFd), nodeID_(nodeID), state_(std::make_unique<State>()) {
    state_->sink = std::move(sink);
    state_->received = &received_;
    state_->skipped = &skipped_;
}

// fd_ is still open only when start never handed it to PipeWire.
PipeWireFrameSource::~PipeWireFrameSource() {
    stop();
    if (fd_ >= 0) ::close(fd_);
}

std::optional<ScreenPoint> PipeWireFrameSource::cursorPosition() const {
    std::lock_guard lock(state_->mutex);
    return state_->cursor;
}

// A second call while the loop exists returns at once. Every failure calls stop before throwing,
// so a failed start leaves nothing running.
void PipeWireFrameSource::start(double timeoutSeconds) {
    if (loop_) return;
    if (fd_ < 0) throw CapturePlatformError("PipeWire: no connection to the screen cast");
    initPipeWire();
    loop_ = pw_thread_loop_new("lumaquill-pipewire", nullptr);
    if (!loop_) throw CapturePlatformError("PipeWire: cannot create its loop");
    pw_thread_loop_lock(loop_);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    const int fd = fd_;
    fd_ = -1;  // the core owns it from here on, even when connecting fails
    core_ = context_ ? pw_context_connect_fd(context_, fd, nullptr, 0) : nullptr;
    if (!core_) {
        // When the context could not be made, connecting never ran and nobody else owns the
        // descriptor.
        if (!context_) ::close(fd);
        pw_thread_loop_unlock(loop_);
        stop();
        throw CapturePlatformError("PipeWire: cannot connect to the screen cast's remote");
    }
    pw_core_add_listener(core_, &state_->coreListener, &coreEvents(), state_.get());
    stream_ = pw_stream_new(core_, "Lumaquill screen capture",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    state_->stream = stream_;
    int result = -1;
    if (stream_) {
        pw_stream_add_listener(stream_, &state_->streamListener, &streamEvents(), state_.get());
        std::uint8_t space[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
        // Frame sizes from 1 × 1 to 16384 × 16384 (default 1920 × 1080) and rates from 0 to 1000
        // per second (default 60) are accepted.
        const spa_rectangle defaultSize = SPA_RECTANGLE(1920, 1080);
        const spa_rectangle minSize = SPA_RECTANGLE(1, 1);
        const spa_rectangle maxSize = SPA_RECTANGLE(16384, 16384);
        const spa_fraction defaultRate = SPA_FRACTION(60, 1);
        const spa_fraction minRate = SPA_FRACTION(0, 1);
        const spa_fraction maxRate = SPA_FRACTION(1000, 1);
        const spa_pod* params[1];
        // In the enum choice the first value is the default and the next eight the alternatives,
        // so BGRx appears twice.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                                   SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
        // MAP_BUFFERS makes PipeWire map each buffer, which onProcess relies on when it reads
        // plane.data.
        result = pw_stream_connect(stream_, PW_DIRECTION_INPUT, nodeID_,
                                   pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                   params, 1);
    }
    pw_thread_loop_unlock(loop_);
    if (result < 0 || pw_thread_loop_start(loop_) < 0) {
        stop();
        throw CapturePlatformError(std::string("PipeWire: cannot connect to the screen cast's stream: ") +
                                   spa_strerror(result));
    }

    // Polls every 5 ms; a reported error is checked before the deadline, so it wins over the
    // timeout text.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        std::string error;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->streaming) return;
            error = state_->error;
        }
        if (error.empty() && std::chrono::steady_clock::now() >= deadline)
            error = "the screen cast's stream did not start";
        if (!error.empty()) {
            stop();
            throw CapturePlatformError("PipeWire: " + error);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The stream is removed under the loop lock because its callbacks run on the loop thread; its
// listener is removed first. The loop is then stopped before the core and context are destroyed.
void PipeWireFrameSource::stop() {
    if (!loop_) return;
    pw_thread_loop_lock(loop_);
    if (stream_) {
        spa_hook_remove(&state_->streamListener);
        pw_stream_disconnect(stream_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
        state_->stream = nullptr;
    }
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (core_) {
        spa_hook_remove(&state_->coreListener);
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
    if (context_) pw_context_destroy(context_);
    context_ = nullptr;
    pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
}

}  // namespace lumaquill::wayland
