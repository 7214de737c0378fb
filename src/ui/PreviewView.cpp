/*
 * Shows composited preview frames in one of two modes, fixed at construction. setInputs and
 * resizes both go through scheduleRender, which posts at most one queued submit() per pass of the
 * event loop. submit() either hands a Request to the PreviewRenderer (live mode) or renders a
 * still synchronously (static mode). Either way the new picture lands in image_, is marked
 * unpresented and triggers update(). paintEvent draws it through three clip bands and emits
 * framePresented once for each new picture.
 */
#include "ui/PreviewView.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "engine/render/SourceTexture.h"
#include "engine/render/SpringCompositor.h"
#include "ui/PreviewRenderer.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

constexpr int kStillWidth = 1440;
constexpr int kStillHeight = 900;
// A ratio of 2 makes the 1440 x 900 still paint as 720 x 450 logical pixels.
constexpr double kStillPixelRatio = 2.0;

}  // namespace

PreviewView::PreviewView(bool staticFallback, QWidget* parent)
    : QWidget(parent), staticFallback_(staticFallback) {
    // Only live mode owns a renderer. renderCount() and submit() reach renderer_ only when
    // staticFallback_ is false.
    if (!staticFallback_) {
        renderer_ = std::make_unique<PreviewRenderer>();
        connect(renderer_.get(), &PreviewRenderer::frameReady, this,
                [this](QImage image, std::uint64_t serial) {
                    // A frame of an older request that was overtaken by a resize still shows (it is the
                    // newest picture there is) until the newer one arrives.
                    (void)serial;
                    // Tags the frame with the current ratio, so 1600 x 1000 pixels at ratio 2
                    // paints as 800 x 500 logical pixels, the widget's size when it was requested.
                    image.setDevicePixelRatio(devicePixelRatioF());
                    image_ = std::move(image);
                    unpresented_ = true;
                    update();
                });
    }
    // paintEvent fills every pixel itself through its bands, so no system background is needed.
    setAttribute(Qt::WA_NoSystemBackground, true);
}

PreviewView::~PreviewView() = default;

void PreviewView::setInputs(PreviewInputs inputs) {
    inputs_ = std::move(inputs);
    scheduleRender();
}

void PreviewView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

std::uint64_t PreviewView::renderCount() const {
    return staticFallback_ ? stillRenders_ : renderer_->renderCount();
}

void PreviewView::scheduleRender() {
    // Several calls in one event-loop pass post a single submit. submit clears the flag first, so
    // inputs arriving after it schedule again.
    if (renderScheduled_) return;
    renderScheduled_ = true;
    QMetaObject::invokeMethod(this, &PreviewView::submit, Qt::QueuedConnection);
}

QSize PreviewView::pixelSize() const {
    const double ratio = devicePixelRatioF();
    // Each side is rounded to whole pixels; for example, 301 logical pixels at ratio 1.5 gives
    // 451.5, which rounds to 452.
    return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

void PreviewView::submit() {
    renderScheduled_ = false;
    if (staticFallback_) {
        renderStill();
        return;
    }
    // Live mode needs a camera. Static mode falls back to a default CameraFrameState instead.
    if (!inputs_.compositor || !inputs_.sourceTexture || !inputs_.camera) return;
    const QSize size = pixelSize();
    if (size.isEmpty()) return;
    PreviewRenderer::Request request;
    request.compositor = inputs_.compositor;
    request.source = inputs_.sourceTexture;
    request.camera = *inputs_.camera;
    request.settings = inputs_.settings;
    request.splitCompare = inputs_.splitCompare;
    request.pixelSize = size;
    // Each request gets the next serial, which the renderer hands back with its frame.
    request.serial = ++serial_;
    // Remembered so paintEvent can notice a density change that happens without a resize.
    requestedSize_ = size;
    renderer_->request(std::move(request));
}

void PreviewView::renderStill() {
    if (!inputs_.compositor || !inputs_.sourceTexture) return;
    const CameraFrameState camera = inputs_.camera.value_or(CameraFrameState{});
    auto still = inputs_.compositor->renderImage(*inputs_.sourceTexture, kStillWidth, kStillHeight, camera,
                                                 inputs_.settings, inputs_.splitCompare);
    // Counted before the result is checked, so a render that yields nothing still counts.
    ++stillRenders_;
    if (!still) return;
    still->setDevicePixelRatio(kStillPixelRatio);
    image_ = std::move(*still);
    unpresented_ = true;
    update();
}

void PreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!staticFallback_) scheduleRender();
}

void PreviewView::paintEvent(QPaintEvent*) {
    // Moving to a screen of another pixel density changes the pixel size without a resize.
    if (!staticFallback_ && !requestedSize_.isEmpty() && pixelSize() != requestedSize_) scheduleRender();

    QPainter painter(this);
    const QRectF bounds = rect();
    QRectF target = bounds;
    if (!image_.isNull() && staticFallback_) {
        // Scaled proportionally to fit, centred.
        const QSizeF fitted = image_.deviceIndependentSize().scaled(bounds.size(), Qt::KeepAspectRatio);
        target = QRectF(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    }
    // Smooth scaling is on only when the picture must be resized. For example, a live frame is
    // drawn 1:1 until a resize makes its logical size differ from the widget's.
    const bool scaled = image_.isNull() || image_.deviceIndependentSize() != target.size();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);

    // The rounded clip costs per pixel, so only the bands that hold the corners are drawn through
    // it; the middle band is a plain copy.
    const double band = std::min(std::ceil(cornerRadius_ * 1.3), std::floor(bounds.height() / 2));
    const auto drawBand = [&](const QRectF& area, bool clipped) {
        painter.save();
        if (clipped) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setClipPath(StudioTheme::roundedRect(bounds, cornerRadius_));
        }
        // In a corner band, IntersectClip narrows the rounded path to the band. The middle band
        // replaces the clip with a plain rectangle.
        painter.setClipRect(area, clipped ? Qt::IntersectClip : Qt::ReplaceClip);
        // The clear colour is filled first, so letterbox margins and a missing image show it.
        painter.fillRect(area, StudioTheme::previewClear());
        if (!image_.isNull()) painter.drawImage(target, image_);
        painter.restore();
    };
    if (band > 0) {
        drawBand(QRectF(bounds.left(), bounds.top(), bounds.width(), band), true);
        drawBand(QRectF(bounds.left(), bounds.bottom() - band, bounds.width(), band), true);
        drawBand(bounds.adjusted(0, band, 0, -band), false);
    } else {
        drawBand(bounds, false);
    }
    // framePresented fires on the first paint after a new picture, not on later repaints of the
    // same one.
    if (unpresented_) {
        unpresented_ = false;
        emit framePresented();
    }
}

}  // namespace lumaquill
