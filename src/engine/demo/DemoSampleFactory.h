#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "engine/model/FillerCutRegion.h"
#include "engine/model/InteractionEvent.h"
#include "engine/model/QuillProofMetrics.h"
#include "engine/model/SOPStep.h"

class QPainter;

namespace lumaquill {

// The project the studio shows before anything has been recorded or imported: a synthetic
// screenshot of a release dashboard ("Quaymark"), a 19.1 s timeline of interactions over it, proposed
// cuts, guide steps, proof figures and a waveform. Stateless: every call builds new values, and
// apart from the random record ids (and a caller's own picture) every sample is the same.
//
// Drawing needs a QGuiApplication (fonts); without a display, the offscreen platform serves.
class DemoSampleFactory {
public:
    DemoSampleFactory() = delete;

    struct SampleBundle {
        QImage sourceImage;
        double duration = 0;
        std::vector<InteractionEvent> events;
        std::vector<FillerCutRegion> fillerCuts;
        std::vector<SOPStep> sopSteps;
        QuillProofMetrics proof;
        std::vector<float> waveformPeaks;
    };

    static constexpr double sampleDuration = 19.1;
    static constexpr int waveformPeakCount = 180;
    static constexpr int screenshotWidth = 2560;
    static constexpr int screenshotHeight = 1600;

    // The sample; its picture is customImage when one is given (a null QImage counts as none),
    // else renderRealisticMacAppUI(2560, 1600).
    static SampleBundle makeLivingSample(const std::optional<QImage>& customImage = std::nullopt);

    // 180 peaks over the sample duration: a speech-like curve outside the cuts, a low wobble inside
    // filler cuts and near-silence inside any other cut (first matching region, ends included).
    static std::vector<float> waveformPeaks(const std::vector<FillerCutRegion>& cuts);

    // The dashboard screenshot, exactly width x height pixels, RGBA 8 bits per sample
    // (QImage::Format_RGBA8888_Premultiplied, fully opaque). A null image for a non-positive size.
    static QImage renderRealisticMacAppUI(int width, int height);

    enum class Weight { medium, semibold, bold };

    // Drawing routines of the screenshot. Text is placed by the top-left corner of its line box
    // (baseline = y + ascent), in Inter at the given pixel size, else the system sans-serif.
    static void drawText(QPainter& painter, const QString& text, QPointF at, double size, Weight weight,
                         const QColor& color);
    static void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
    static void strokeRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                              double lineWidth);

    // The font drawText uses.
    static QFont font(double size, Weight weight);
};

}  // namespace lumaquill
