#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/camera/CameraFrameState.h"
#include "engine/model/SpringZoomSettings.h"

namespace lumaquill {

class SourceTexture;
class SpringCompositor;

// Draws preview frames through the compositor on a thread of its own, so a slow frame never holds
// up the window. It keeps one request at a time: a request made while a frame is being drawn
// replaces any other waiting request, so when frames are slower than the playhead, intermediate
// positions are dropped rather than queued. Each finished frame is read back into an image and
// handed to the main thread with frameReady.
//
// Threads: request() and the destructor are called on the thread the object lives on (the main
// thread); frameReady is emitted there. The destructor waits for the frame in progress.
class PreviewRenderer : public QObject {
    Q_OBJECT

public:
    struct Request {
        std::shared_ptr<const SpringCompositor> compositor;
        std::shared_ptr<const SourceTexture> source;
        CameraFrameState camera;
        SpringZoomSettings settings;
        std::int32_t splitCompare = 0;
        QSize pixelSize;           // output size in device pixels
        std::uint64_t serial = 0;  // handed back with the frame
    };

    explicit PreviewRenderer(QObject* parent = nullptr);
    ~PreviewRenderer() override;
    PreviewRenderer(const PreviewRenderer&) = delete;
    PreviewRenderer& operator=(const PreviewRenderer&) = delete;

    // Asks for a frame; replaces a request that has not started yet.
    void request(Request request);

    // Frames drawn through the compositor so far (any thread).
    std::uint64_t renderCount() const { return renderCount_.load(); }

signals:
    // A finished frame, Format_ARGB32_Premultiplied at the request's pixel size. A frame that could
    // not be drawn is not announced.
    void frameReady(QImage image, std::uint64_t serial);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool stopping_ = false;
    std::atomic<std::uint64_t> renderCount_{0};
    std::thread thread_;
};

}  // namespace lumaquill
