#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/camera/CameraFrameState.h"
#include "engine/model/SpringZoomSettings.h"

namespace lumaquill {

class PreviewRenderer;
class SourceTexture;
class SpringCompositor;

// What the preview draws: the compositor, the picture and the camera of the playhead, the look
// settings and the compare mode (0 processed, 1 A/B split, 2 unprocessed).
struct PreviewInputs {
    std::shared_ptr<const SpringCompositor> compositor;
    std::shared_ptr<const SourceTexture> sourceTexture;
    std::optional<CameraFrameState> camera;
    SpringZoomSettings settings;
    std::int32_t splitCompare = 0;
};

// The composited frame for the playhead. It never animates by itself: every setInputs() (and
// every change of its pixel size) leads to one frame, drawn on demand only, and nothing is drawn
// while nothing changes. Inputs given in one pass of the event loop are drawn together as one frame.
//
// Live mode draws at the widget's own pixel size (device-pixel ratio included) on a render thread
// (PreviewRenderer) and shows each frame when it comes back; frames slower than the playhead drop
// the positions in between. Before the first frame, and without a compositor, picture or camera,
// it shows the preview's clear colour.
//
// Static-fallback mode (for snapshots) renders a 1440 x 900 still synchronously on each update
// and shows it at 720 x 450 logical pixels' density, scaled proportionally to fit; when a render
// yields nothing, the previous still stays. The mode is fixed at construction.
//
// Frames are clipped to a rounded rectangle of `cornerRadius` (0: square).
class PreviewView : public QWidget {
    Q_OBJECT

public:
    explicit PreviewView(bool staticFallback = false, QWidget* parent = nullptr);
    ~PreviewView() override;

    bool staticFallback() const { return staticFallback_; }
    void setInputs(PreviewInputs inputs);
    void setCornerRadius(double radius);

    // Frames drawn through the compositor since construction.
    std::uint64_t renderCount() const;
    // The frame on screen (live mode: the last frame that came back; static mode: the still).
    const QImage& displayedImage() const { return image_; }

signals:
    // A new frame has been painted on screen for the first time.
    void framePresented();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRender();
    void submit();
    void renderStill();
    QSize pixelSize() const;

    const bool staticFallback_;
    PreviewInputs inputs_;
    std::unique_ptr<PreviewRenderer> renderer_;
    QImage image_;
    std::uint64_t serial_ = 0;
    std::uint64_t stillRenders_ = 0;
    QSize requestedSize_;
    bool renderScheduled_ = false;
    bool unpresented_ = false;
    double cornerRadius_ = 0;
};

}  // namespace lumaquill
