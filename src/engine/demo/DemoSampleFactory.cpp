/*
 * Builds a fixed demo data set: scripted interaction events, cut regions and steps, a synthetic
 * waveform shaped by those cuts, and a painted mock app screenshot unless the caller supplies an
 * image. makeLivingSample gathers these into one SampleBundle. waveformPeaks runs after the cuts
 * exist because it reads their times and reasons. All drawing helpers go through font(), so every
 * label uses the same family, chosen once per process.
 */
#include "engine/demo/DemoSampleFactory.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>

namespace lumaquill {

namespace {

// One scripted pointer event: time in seconds, position as 0–1 fractions like the bounds,
// accessibility role and title, and element bounds that the rows set only on clicks.
struct EventRow {
    double t, x, y;
    InteractionKind kind;
    const char* axRole;
    const char* axTitle;
    std::optional<NormalizedRect> axBounds;
    const char* appName;
    const char* windowTitle;
};

const char* const kApp = "Quaymark";
const char* const kWindow = "Release 2.4";

// Rows are in time order. Click rows carry the app and window names and bounds; move rows leave
// the names empty, except the first. Each event gets a new random Uuid, so ids differ between
// calls.
std::vector<InteractionEvent> sampleEvents() {
    using K = InteractionKind;
    const std::array<EventRow, 11> rows{{
        {0, 0.5, 0.5, K::move, "AXWindow", "Release 2.4", std::nullopt, kApp, kWindow},
        {0.9, 0.12, 0.21, K::move, "AXRow", "Overview", std::nullopt, "", ""},
        {1.4, 0.115, 0.206, K::click, "AXButton", "Overview", NormalizedRect{0.015, 0.184, 0.205, 0.048},
         kApp, kWindow},
        {4.9, 0.36, 0.3, K::move, "AXGroup", "Release 2.4", std::nullopt, "", ""},
        {5.2, 0.39, 0.31, K::click, "AXStaticText", "Metrics", NormalizedRect{0.27, 0.22, 0.28, 0.175}, kApp,
         kWindow},
        {7.0, 0.42, 0.56, K::move, "AXGroup", "Checks", std::nullopt, "", ""},
        {7.4, 0.41, 0.565, K::click, "AXButton", "Checks", NormalizedRect{0.275, 0.53, 0.24, 0.065}, kApp,
         kWindow},
        {14.8, 0.8, 0.56, K::move, "AXButton", "Publish", std::nullopt, "", ""},
        {15.2, 0.835, 0.562, K::click, "AXButton", "Publish", NormalizedRect{0.76, 0.525, 0.155, 0.072}, kApp,
         kWindow},
        {17.5, 0.56, 0.48, K::move, "AXWindow", "Release 2.4", std::nullopt, "", ""},
        {19.1, 0.56, 0.48, K::move, "AXWindow", "Release 2.4", std::nullopt, "", ""},
    }};
    std::vector<InteractionEvent> events;
    events.reserve(rows.size());
    for (const EventRow& row : rows) {
        events.push_back(InteractionEvent{Uuid::random(), row.t, row.x, row.y, row.kind, row.axRole,
                                          row.axTitle, row.axBounds, row.appName, row.windowTitle});
    }
    return events;
}

// Five regions in time order that never overlap. The silence tokens state their own lengths, for
// example 14.44 − 13.28 = 1.16 s.
std::vector<FillerCutRegion> sampleCuts() {
    struct Row {
        double start, end;
        const char* token;
        CutReason reason;
    };
    const std::array<Row, 5> rows{{
        {0, 0.62, "[silence 0.62s]", CutReason::silence},
        {3.16, 4.51, "\"Um,\"", CutReason::filler},
        {8.66, 10.43, "\"Ah,\"", CutReason::filler},
        {13.28, 14.44, "[silence 1.16s]", CutReason::silence},
        {18.16, 19.07, "[silence 0.91s]", CutReason::silence},
    }};
    std::vector<FillerCutRegion> cuts;
    cuts.reserve(rows.size());
    for (const Row& row : rows) {
        cuts.push_back(FillerCutRegion{Uuid::random(), row.start, row.end, row.token, row.reason, true});
    }
    return cuts;
}

// Step timestamps and roles match the four click rows of sampleEvents (1.4, 5.2, 7.4, 15.2 s).
std::vector<SOPStep> sampleSteps() {
    struct Row {
        std::int64_t number;
        double timestamp;
        const char* title;
        const char* role;
        const char* detail;
    };
    const std::array<Row, 4> rows{{
        {1, 1.4, "Open Overview", "AXButton", "Selects the active Release 2.4 workspace."},
        {2, 5.2, "Inspect Build Health", "AXStaticText",
         "Verifies 99.94% crash-free sessions across Mac & iOS."},
        {3, 7.4, "Verify All Checks", "AXButton", "Confirms signing, notarization, and release assets."},
        {4, 15.2, "Click Publish", "AXButton", "Ships the notarized universal build to users."},
    }};
    std::vector<SOPStep> steps;
    steps.reserve(rows.size());
    for (const Row& row : rows) {
        steps.push_back(SOPStep{Uuid::random(), row.number, row.timestamp, row.title, row.role, row.detail});
    }
    return steps;
}

// QColor takes float channels in 0–1.
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

}  // namespace

DemoSampleFactory::SampleBundle DemoSampleFactory::makeLivingSample(
    const std::optional<QImage>& customImage) {
    SampleBundle bundle;
    // A custom image is used only when present and non-null; otherwise the mock is painted at
    // screenshotWidth×screenshotHeight.
    bundle.sourceImage = customImage && !customImage->isNull()
                             ? *customImage
                             : renderRealisticMacAppUI(screenshotWidth, screenshotHeight);
    bundle.duration = sampleDuration;
    bundle.events = sampleEvents();
    bundle.fillerCuts = sampleCuts();
    bundle.sopSteps = sampleSteps();
    // This must follow the assignment of fillerCuts, since the waveform dips inside those regions.
    bundle.waveformPeaks = waveformPeaks(bundle.fillerCuts);

    // Sums the cut regions' duration(); from start to end the five rows span 0.62 + 1.35 + 1.77 +
    // 1.16 + 0.91 = 5.81 s.
    double removed = 0;
    for (const FillerCutRegion& cut : bundle.fillerCuts) removed += cut.duration();
    // Only the removed-seconds figure is computed; the other metrics are fixed.
    bundle.proof = QuillProofMetrics{60, 4, removed, -16.0, 40.4, 84.7, 9, 0};
    return bundle;
}

std::vector<float> DemoSampleFactory::waveformPeaks(const std::vector<FillerCutRegion>& cuts) {
    std::vector<float> peaks;
    peaks.reserve(waveformPeakCount);
    for (int i = 0; i < waveformPeakCount; ++i) {
        const double n = i;
        // Peak i samples time i / waveformPeakCount × sampleDuration, so t starts at 0 and stops
        // one step short of the end.
        const double t = n / waveformPeakCount * sampleDuration;
        const FillerCutRegion* region = nullptr;
        // The first region whose closed interval holds t wins; t exactly on a start or end counts
        // as inside.
        for (const FillerCutRegion& cut : cuts) {
            if (cut.startTime <= t && t <= cut.endTime) {
                region = &cut;
                break;
            }
        }
        double v;
        if (region == nullptr) {
            // For speech, the product of a cosine and a sine keeps v within 0.2–0.9, so the clamp
            // to 0.18–0.96 only bounds it.
            v = std::clamp(std::cos(0.27 * n) * std::sin(0.63 * n) * 0.35 + 0.55, 0.18, 0.96);
        } else if (region->reason == CutReason::filler) {
            // For filler words, v stays at a lower 0.14–0.34.
            v = std::sin(1.9 * n) * 0.1 + 0.24;
        } else {
            // For silence, v stays at a near-flat 0.05–0.08.
            v = std::abs(std::sin(n)) * 0.03 + 0.05;
        }
        peaks.push_back(static_cast<float>(v));
    }
    return peaks;
}

QFont DemoSampleFactory::font(double size, Weight weight) {
    // The static initializer picks the family once: Inter if installed, else the system's general
    // font.
    static const QString family = [] {
        const QString inter = QStringLiteral("Inter");
        if (QFontDatabase::families().contains(inter)) return inter;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    QFont f(family);
    f.setStyleHint(QFont::SansSerif);
    // Sizes round to whole pixels with a minimum of 1: 0.4 gives 1, 12.6 gives 13.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    // A weight not listed here keeps the font's default weight.
    switch (weight) {
        case Weight::medium:
            f.setWeight(QFont::Medium);
            break;
        case Weight::semibold:
            f.setWeight(QFont::DemiBold);
            break;
        case Weight::bold:
            f.setWeight(QFont::Bold);
            break;
    }
    f.setKerning(true);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void DemoSampleFactory::drawText(QPainter& painter, const QString& text, QPointF at, double size,
                                 Weight weight, const QColor& color) {
    const QFont f = font(size, weight);
    painter.setFont(f);
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    // `at` is the text's top-left corner; QPainter::drawText takes a baseline point, so the ascent
    // is added.
    painter.drawText(QPointF(at.x(), at.y() + QFontMetricsF(f).ascent()), text);
}

void DemoSampleFactory::fillRounded(QPainter& painter, const QRectF& rect, double radius,
                                    const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    // fillPath paints with the colour without changing the painter's brush or pen.
    painter.fillPath(path, color);
}

void DemoSampleFactory::strokeRounded(QPainter& painter, const QRectF& rect, double radius,
                                      const QColor& color, double lineWidth) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.strokePath(path, QPen(color, lineWidth));
}

QImage DemoSampleFactory::renderRealisticMacAppUI(int width, int height) {
    // Non-positive sizes give a null image, as does a failed allocation below.
    if (width <= 0 || height <= 0) return {};
    // Painting goes to the raster engine's native format; the result is handed out as RGBA bytes.
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return {};
    canvas.fill(Qt::white);

    // Vertical positions are absolute pixels (the checklist card reaches y = 1512), so a shorter
    // canvas crops the lower cards; horizontally, layout follows W and S.
    const double W = width;
    const double H = height;
    // Example: W = 2880 gives S = 691.2 and L = 767.2.
    const double S = 0.24 * W;  // sidebar width
    const double L = S + 76;    // content's left edge
    using enum Weight;

    QPainter p(&canvas);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    // Window chrome and sidebar.
    p.fillRect(QRectF(0, 0, W, H), rgb(0.992, 0.994, 0.998));
    p.fillRect(QRectF(0, 0, S, H), rgb(0.955, 0.96, 0.972));
    p.fillRect(QRectF(S, 0, 2, H), rgb(0.885, 0.895, 0.918));
    // A rule under the title bar spans the content area at y 112.
    p.fillRect(QRectF(S, 112, W - S, 2), rgb(0.905, 0.912, 0.93));

    const std::array<QColor, 3> windowButtons{rgb(1.0, 0.37, 0.34), rgb(0.99, 0.74, 0.18),
                                              rgb(0.16, 0.78, 0.25)};
    const std::array<double, 3> windowButtonX{48, 92, 136};
    p.setPen(Qt::NoPen);
    for (std::size_t k = 0; k < windowButtons.size(); ++k) {
        p.setBrush(windowButtons[k]);
        p.drawEllipse(QRectF(windowButtonX[k], 44, 26, 26));
    }

    drawText(p, QStringLiteral("WORKSPACE"), {52, 162}, 22, semibold, rgb(0.48, 0.51, 0.58));
    // The highlight (y 208–284) sits behind the first sidebar item, whose text starts at y 228.
    fillRounded(p, QRectF(32, 208, S - 64, 76), 16, rgb(0.89, 0.91, 0.97));
    const std::array<const char*, 6> sidebarItems{"Overview",        "Changelog", "Assets",
                                                  "Customer Orders", "Billing",   "Settings"};
    for (std::size_t k = 0; k < sidebarItems.size(); ++k) {
        const bool selected = k == 0;
        // Items are spaced 96 px apart, and only the first is drawn as selected.
        drawText(p, QString::fromUtf8(sidebarItems[k]), {60, 228 + 96.0 * double(k)}, 30,
                 selected ? semibold : medium, selected ? rgb(0.12, 0.22, 0.62) : rgb(0.28, 0.31, 0.38));
    }

    drawText(p, QStringLiteral("Release 2.4"), {L, 38}, 32, semibold, rgb(0.1, 0.12, 0.17));

    // Summary card.
    const QColor cardStroke = rgb(0.88, 0.9, 0.93);
    // The width W − S − 152 ends the card at W − 76, matching the 76 px gap between the sidebar
    // and L.
    const QRectF summary(L, 184, W - S - 152, 790);
    fillRounded(p, summary, 28, Qt::white);
    strokeRounded(p, summary, 28, cardStroke, 2);
    drawText(p, QStringLiteral("Release 2.4"), {L + 56, 240}, 68, bold, rgb(0.08, 0.1, 0.15));
    drawText(p, QStringLiteral("macOS & iOS Universal Build"), {L + 58, 328}, 32, medium,
             rgb(0.44, 0.47, 0.54));
    fillRounded(p, QRectF(L + 56, 408, 176, 64), 14, rgb(0.94, 0.95, 0.97));
    drawText(p, QStringLiteral("v2.4.0"), {L + 90, 422}, 30, semibold, rgb(0.18, 0.21, 0.28));

    // Three tiles plus two 24 px gaps fill the card's inner width: 3 × tileWidth + 48 = W − S −
    // 264, leaving 56 px inside each card edge.
    const double tileWidth = (W - S - 312) / 3;
    struct Tile {
        const char* label;
        const char* value;
        QColor valueColor;
    };
    const std::array<Tile, 3> tiles{{
        {"Crash-Free Sessions", "99.94%", rgb(0.08, 0.58, 0.34)},
        {"Universal Build Size", "3.8 MB", rgb(0.12, 0.42, 0.92)},
        {"Localized Tracks", "9 Languages", rgb(0.12, 0.14, 0.2)},
    }};
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        const double x = L + 56 + double(k) * (tileWidth + 24);
        const QRectF tile(x, 514, tileWidth, 224);
        fillRounded(p, tile, 22, rgb(0.972, 0.976, 0.986));
        strokeRounded(p, tile, 22, rgb(0.9, 0.91, 0.94), 2);
        drawText(p, QString::fromUtf8(tiles[k].label), {x + 32, 548}, 24, medium, rgb(0.46, 0.49, 0.56));
        drawText(p, QString::fromUtf8(tiles[k].value), {x + 32, 610}, 54, bold, tiles[k].valueColor);
    }

    // The divider spans the same inner width as the tiles.
    p.fillRect(QRectF(L + 56, 806, W - S - 264, 2), rgb(0.91, 0.92, 0.94));
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0.12, 0.66, 0.4));
    p.drawEllipse(QRectF(L + 58, 858, 42, 42));
    // A white check mark (U+2713) is drawn on the green circle.
    drawText(p, QString(QChar(0x2713)), {L + 68, 862}, 28, bold, Qt::white);
    drawText(p, QStringLiteral("All checks passed"), {L + 118, 860}, 32, medium, rgb(0.24, 0.27, 0.34));
    // The button ends at W − 132, flush with the tiles' right edge.
    fillRounded(p, QRectF(W - 436, 842, 304, 84), 18, rgb(0.14, 0.46, 0.96));
    drawText(p, QStringLiteral("Publish"), {W - 342, 864}, 34, semibold, Qt::white);

    // Checklist card.
    const QRectF checklist(L, 1020, W - S - 152, 492);
    fillRounded(p, checklist, 24, Qt::white);
    strokeRounded(p, checklist, 24, cardStroke, 2);
    drawText(p, QStringLiteral("Release Checklist"), {L + 48, 1060}, 32, semibold, rgb(0.1, 0.12, 0.17));
    const std::array<std::pair<const char*, const char*>, 3> rows{{
        {"Apple Silicon Universal Archive", "Verified"},
        {"Developer ID Notarization Ticket", "Stapled"},
        {"9-Language Release Notes & Guide", "Ready"},
    }};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double dy = 110.0 * double(k);
        // Rows are 86 px tall and 110 px apart, inset 48 px from both card edges (ending at W −
        // 124).
        fillRounded(p, QRectF(L + 48, 1146 + dy, W - S - 248, 86), 16, rgb(0.972, 0.976, 0.986));
        drawText(p, QString::fromUtf8(rows[k].first), {L + 80, 1170 + dy}, 28, medium, rgb(0.16, 0.19, 0.26));
        drawText(p, QString::fromUtf8(rows[k].second), {W - 304, 1170 + dy}, 26, semibold,
                 rgb(0.1, 0.58, 0.34));
    }
    // The painter must end before the canvas is converted, so all painting has landed.
    p.end();

    // The image is returned as RGBA bytes and stays premultiplied; it is opaque anyway after the
    // white fill.
    return canvas.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

}  // namespace lumaquill
