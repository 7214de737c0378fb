#include "ui/CinemaStage.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "engine/render/SourceTexture.h"
#include "engine/render/SpringCompositor.h"
#include "engine/render/SpringFrameLayout.h"
#include "engine/render/SpringUniformsBridge.h"
#include "studio/CaptionBand.h"
#include "studio/StudioViewModel.h"
#include "ui/EmptyProjectView.h"
#include "ui/PreviewView.h"
#include "ui/SoftShadow.h"
#include "ui/StudioTheme.h"
#include "ui/StudioWorkspaceLayout.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;

constexpr double kPreviewRadius = 14;

QRect pixelAligned(const QRectF& rect) {
    return QRect(static_cast<int>(std::lround(rect.x())), static_cast<int>(std::lround(rect.y())),
                 static_cast<int>(std::lround(rect.width())), static_cast<int>(std::lround(rect.height())));
}

// A chip of text on a rounded rectangle 7, padding h 10 and v 5; returns its rectangle placed with
// its bottom-left (alignLeft) or bottom-right corner at `anchor`.
QRectF drawChip(QPainter& painter, const QString& text, QPointF anchor, bool alignLeft, const QColor& ink,
                const QColor& fill) {
    const QFont font = StudioTheme::font(11, Weight::semibold);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 20, metrics.height() + 10);
    const QRectF chip(alignLeft ? anchor.x() : anchor.x() - size.width(), anchor.y() - size.height(),
                      size.width(), size.height());
    StudioTheme::drawCard(painter, chip, 7, fill, Qt::transparent);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, text);
    return chip;
}

// The playhead's camera with the zoom taken away: the whole window, as the zoom focus is chosen on.
CameraFrameState restingCamera(const StudioViewModel& studio) {
    CameraFrameState camera = studio.currentCameraState();
    camera.zoom = 1;
    camera.centerX = 0.5f;
    camera.centerY = 0.5f;
    return camera;
}

// Whether the preview is where the selected zoom block's focus is chosen: a block is selected, the
// studio's own picture is shown and nothing plays.
bool choosingZoomFocus(const StudioViewModel& studio) {
    return studio.selectedZoomBlock() && studio.compareMode() == PreviewCompareMode::quilled &&
           !studio.isPlaying() && !studio.isEmptyProject() && studio.sourceTexture();
}

// Where the recorded window lies on a preview of `size` while the focus is chosen (camera at rest).
std::optional<QRectF> restingWindow(const StudioViewModel& studio, QSizeF size) {
    const std::shared_ptr<SourceTexture>& source = studio.sourceTexture();
    if (!source || size.isEmpty()) return std::nullopt;
    const SpringFrameLayout layout = makeSpringFrameLayout(makeSpringUniforms(
        static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())),
        source->width(), source->height(), restingCamera(studio), studio.zoomSettings(), 0));
    const PixelRect& w = layout.window;
    return QRectF(w.x0, w.y0, w.width(), w.height());
}

}  // namespace

// Everything drawn over the preview: border, chips, caption. It lets the mouse through to the
// preview underneath.
class CinemaStage::Overlay : public QWidget {
public:
    Overlay(StudioViewModel& studio, QWidget* parent) : QWidget(parent), studio_(studio) {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setAttribute(Qt::WA_NoSystemBackground, true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        const QRectF bounds = rect();

        if (studio_.compareMode() == PreviewCompareMode::split) {
            const double bottom = bounds.bottom() - 18;
            drawChip(painter, QStringLiteral("Original"), QPointF(bounds.left() + 18, bottom), true,
                     StudioTheme::inkPrimary(), StudioTheme::withOpacity(Qt::black, 0.78));
            drawChip(painter, QStringLiteral("Studio"), QPointF(bounds.right() - 18, bottom), false,
                     Qt::white, StudioTheme::withOpacity(StudioTheme::indigo(), 0.92));
        } else if (choosingZoomFocus(studio_)) {
            drawZoomFocus(painter, bounds);
        } else if (studio_.showCaptions()) {
            drawCaption(painter, bounds);
        }

        // The hairline border on the preview's rounded outline, above the frame.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(StudioTheme::hairline(), 1.0));
        painter.drawPath(
            StudioTheme::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kPreviewRadius - 0.5));
    }

public:
    // The caption of the active language at the playhead: the project's own, none without one.
    QString shownCaption() const {
        const auto captions = studio_.captions().find(studio_.activeLanguageID().toStdString());
        if (captions == studio_.captions().end()) return {};
        const CaptionSegment* segment = activeCaption(captions->second, studio_.currentTime());
        return segment ? QString::fromStdString(segment->text) : QString();
    }

    // Repaints when the caption at the playhead is another one.
    void followCaption() {
        const QString now = studio_.showCaptions() ? shownCaption() : QString();
        if (now == painted_) return;
        painted_ = now;
        update();
    }

private:
    // The selected block's view on the whole window: the part outside dimmed, its frame, the
    // focus point and a hint.
    void drawZoomFocus(QPainter& painter, const QRectF& bounds) {
        const std::optional<SpringZoomSegment> block = studio_.selectedZoomSegment();
        const std::optional<QRectF> window = restingWindow(studio_, bounds.size());
        if (!block || !window) return;
        // The camera keeps its view inside the picture, as the solver does.
        const double half = 0.5 / std::max(block->targetZoom, 1.0);
        const double cx = std::clamp(block->targetX, half, 1 - half);
        const double cy = std::clamp(block->targetY, half, 1 - half);
        const QRectF view(window->left() + (cx - half) * window->width(),
                          window->top() + (cy - half) * window->height(), 2 * half * window->width(),
                          2 * half * window->height());
        QPainterPath outside;
        outside.addRect(*window);
        outside.addRect(view);
        outside.setFillRule(Qt::OddEvenFill);
        painter.fillPath(outside, StudioTheme::withOpacity(Qt::black, 0.45));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRoundedRect(view, 6, 6);
        const QPointF focus(window->left() + block->targetX * window->width(),
                            window->top() + block->targetY * window->height());
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(StudioTheme::indigo());
        painter.drawEllipse(focus, 7, 7);
        drawChip(painter,
                 QString::number(block->targetZoom, 'f', 1) +
                     QStringLiteral("× zoom · click or drag to choose where it looks"),
                 QPointF(bounds.left() + 18, bounds.bottom() - 18), true, Qt::white,
                 StudioTheme::withOpacity(Qt::black, 0.78));
    }

    void drawCaption(QPainter& painter, const QRectF& bounds) {
        const QString line = shownCaption();
        if (line.isEmpty()) return;
        const QRectF box = caption_band::boxFor(bounds, line, 1.0);
        shadow_.draw(painter, box, 10, StudioTheme::withOpacity(Qt::black, 0.45), 14, QPointF(0, 6));
        caption_band::paint(painter, box, line, 1.0);
    }

    StudioViewModel& studio_;
    SoftShadow shadow_;
    QString painted_;
};

CinemaStage::CinemaStage(StudioViewModel& studio, bool staticSnapshotMode, QWidget* parent)
    : QWidget(parent), studio_(studio), snapshot_(staticSnapshotMode) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    preview_ = new PreviewView(false, this);
    preview_->setCornerRadius(kPreviewRadius);
    preview_->installEventFilter(this);
    overlay_ = new Overlay(studio_, this);
    empty_ = new EmptyProjectView(studio_, this);

    // Every change that alters the frame at the playhead draws one frame; the preview merges the
    // changes of one event-loop pass into a single frame.
    for (auto signal : {&StudioViewModel::currentTimeChanged, &StudioViewModel::zoomSettingsChanged,
                        &StudioViewModel::compareModeChanged, &StudioViewModel::timelineChanged,
                        &StudioViewModel::durationChanged, &StudioViewModel::sourceFrameChanged,
                        &StudioViewModel::selectedZoomBlockChanged, &StudioViewModel::isPlayingChanged}) {
        connect(&studio_, signal, this, &CinemaStage::refreshPreview);
    }
    // The focus frame follows the selected block.
    for (auto signal : {&StudioViewModel::selectedZoomBlockChanged, &StudioViewModel::zoomSegmentsChanged,
                        &StudioViewModel::isPlayingChanged, &StudioViewModel::compareModeChanged}) {
        connect(&studio_, signal, overlay_, qOverload<>(&QWidget::update));
    }
    for (auto signal : {&StudioViewModel::currentTimeChanged, &StudioViewModel::captionsChanged,
                        &StudioViewModel::activeLanguageIDChanged, &StudioViewModel::showCaptionsChanged}) {
        connect(&studio_, signal, overlay_, &Overlay::followCaption);
    }
    relayout();
    refreshPreview();
}

QRectF CinemaStage::previewRect() const {
    return StudioWorkspaceLayout::fit(QRectF(rect()), aspectRatio(studio_.aspectPreset()));
}

void CinemaStage::refreshPreview() {
    PreviewInputs inputs;
    inputs.compositor = studio_.compositor();
    inputs.sourceTexture = studio_.sourceTexture();
    inputs.camera = choosingZoomFocus(studio_) ? restingCamera(studio_) : studio_.currentCameraState();
    inputs.settings = studio_.zoomSettings();
    inputs.splitCompare = shaderValue(studio_.compareMode());
    preview_->setInputs(std::move(inputs));
    const bool empty = studio_.isEmptyProject();
    empty_->setVisible(empty);
    overlay_->setVisible(!empty);
    if (snapshot_) {
        // The rendered image stands in for the live preview whenever the studio can render one.
        preview_->setVisible(!(studio_.compositor() && studio_.sourceTexture()));
        update();
    }
}

void CinemaStage::refresh() {
    relayout();
    overlay_->update();
    if (snapshot_) update();
}

void CinemaStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void CinemaStage::relayout() {
    const QRect frame = pixelAligned(previewRect());
    preview_->setGeometry(frame);
    overlay_->setGeometry(frame);
    overlay_->raise();
    empty_->setGeometry(frame);
    empty_->raise();
}

void CinemaStage::paintEvent(QPaintEvent*) {
    if (!snapshot_) return;
    // Snapshot: the rendered preview image, stretched to the preview's frame, when there is one.
    if (preview_->isVisibleTo(this)) return;
    QPainter painter(this);
    // The same frame as the studio's rendered preview image, drawn at the pixel size it takes on
    // the target (a screenshot at pixel ratio 2 gets every pixel of the frame); the studio's own
    // image when that render yields nothing.
    const QRectF target = preview_->geometry();
    // The pixels per point of the target: the painter's own scale, which includes the pixel ratio
    // of an image the stage is rendered into.
    const QTransform toDevice = painter.deviceTransform();
    const double ratio =
        std::max({std::hypot(toDevice.m11(), toDevice.m12()), painter.device()->devicePixelRatioF(), 1.0});
    std::optional<QImage> image;
    if (studio_.compositor() && studio_.sourceTexture()) {
        image = studio_.compositor()->renderImage(
            *studio_.sourceTexture(), std::round(target.width() * ratio), std::round(target.height() * ratio),
            studio_.currentCameraState(), studio_.zoomSettings(), shaderValue(studio_.compareMode()));
    }
    if (!image) image = studio_.renderedPreviewImage();
    if (!image) return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF frame = preview_->geometry();
    painter.setClipPath(StudioTheme::roundedRect(frame, kPreviewRadius));
    painter.drawImage(frame, *image);
}

bool CinemaStage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == preview_) {
        const bool press = event->type() == QEvent::MouseButtonPress;
        const bool move = event->type() == QEvent::MouseMove;
        // A drag of the split line is one undo step.
        if (press && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) studio_.beginEditGesture();
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            studio_.endEditGesture();
        if ((press || move) && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
            if (choosingZoomFocus(studio_))
                chooseZoomFocus(static_cast<QMouseEvent*>(event)->position());
            else
                dragSplit(static_cast<QMouseEvent*>(event)->position().x());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CinemaStage::chooseZoomFocus(QPointF at) {
    std::optional<SpringZoomSegment> block = studio_.selectedZoomSegment();
    const std::optional<QRectF> window = restingWindow(studio_, preview_->size());
    if (!block || !window || window->isEmpty()) return;
    block->targetX = std::clamp((at.x() - window->left()) / window->width(), 0.0, 1.0);
    block->targetY = std::clamp((at.y() - window->top()) / window->height(), 0.0, 1.0);
    studio_.edit(edits::SetZoomBlock{*block, edits::ZoomBlockChange::focus});
}

void CinemaStage::dragSplit(double x) {
    if (studio_.compareMode() != PreviewCompareMode::split) return;
    const double width = preview_->width();
    if (width <= 10) return;
    studio_.edit(edits::SetSplitPosition{x / width});
}

}  // namespace lumaquill
