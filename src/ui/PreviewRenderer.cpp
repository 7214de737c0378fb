/*
 * Runs the preview compositor on a worker thread that starts in the constructor. request() puts a
 * job into a single pending slot under the mutex and wakes the thread. run() takes the newest job,
 * draws it into a cached render target, reads the pixels into an image and posts frameReady to the
 * object's own thread. The destructor sets stopping_, drops any waiting job and joins, so a frame
 * already being drawn finishes but no new one starts.
 */
#include "ui/PreviewRenderer.h"

#include "engine/render/SourceTexture.h"
#include "engine/render/SpringCompositor.h"
#include "engine/render/SpringRenderTarget.h"

namespace lumaquill {

// thread_ is the last member declared, so the mutex, the condition variable and the other state
// are all constructed before run() starts using them.
PreviewRenderer::PreviewRenderer(QObject* parent) : QObject(parent), thread_([this] { run(); }) {}

PreviewRenderer::~PreviewRenderer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.reset();
    }
    wake_.notify_one();
    thread_.join();
}

void PreviewRenderer::request(Request request) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(request);
    }
    wake_.notify_one();
}

void PreviewRenderer::run() {
    // The render target lives in this thread's GL context; it is kept while the size and the
    // compositor stay the same and released here, before the thread ends.
    std::unique_ptr<SpringRenderTarget> target;
    std::shared_ptr<const SpringCompositor> targetCompositor;

    for (;;) {
        Request job;
        {
            std::unique_lock lock(mutex_);
            // The predicate covers spurious wakeups. When a stop and a job are both waiting, the
            // stop wins.
            wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) break;
            job = std::move(*pending_);
            pending_.reset();
        }
        // An incomplete request is dropped without a frame, and the loop waits for the next one.
        if (!job.compositor || !job.source || job.pixelSize.isEmpty()) continue;

        // The target is rebuilt when the compositor object or the pixel size changes. It is reset
        // first so the old target is released before the new one is allocated.
        if (!target || targetCompositor != job.compositor || target->width() != job.pixelSize.width() ||
            target->height() != job.pixelSize.height()) {
            target.reset();
            target = job.compositor->makeRenderTarget(job.pixelSize.width(), job.pixelSize.height());
            // If creation failed, the compositor is forgotten, so the next job tries to create a
            // target again.
            targetCompositor = target ? job.compositor : nullptr;
        }
        if (!target) continue;

        if (!job.compositor->encode(*job.source, *target, job.camera, job.settings, job.splitCompare))
            continue;
        // Counts every successful encode, even one whose readback fails below.
        renderCount_.fetch_add(1);
        QImage image(job.pixelSize, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull() || !target->readBGRA(image.bits(), static_cast<int>(image.bytesPerLine())))
            continue;

        // Using this as the context queues the lambda on the thread the object lives on. The image
        // is moved into the capture.
        QMetaObject::invokeMethod(
            this, [this, image = std::move(image), serial = job.serial] { emit frameReady(image, serial); },
            Qt::QueuedConnection);
    }
    target.reset();
}

}  // namespace lumaquill
