#include "ui/TimelineDeckGeometry.h"

#include <algorithm>
#include <cmath>

namespace lumaquill {

QString formatShortTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("0:00");
    // Beyond a billion seconds the text stops being useful; keep the arithmetic in range.
    const auto whole = static_cast<long long>(std::round(std::min(seconds, 1e12)));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

TimelineDeckGeometry TimelineDeckGeometry::make(double offeredWidth, double duration) {
    TimelineDeckGeometry geometry;
    geometry.laneWidth =
        std::isnan(offeredWidth) ? minimumLaneWidth : std::max(offeredWidth, minimumLaneWidth);
    geometry.scaleDuration =
        std::isnan(duration) ? minimumScaleDuration : std::max(duration, minimumScaleDuration);
    geometry.duration = duration;
    return geometry;
}

double TimelineDeckGeometry::position(double t) const { return laneWidth * t / scaleDuration; }

bool TimelineDeckGeometry::tickVisible(double t) const {
    const double x = position(t);
    return t < duration - 0.3 && x > 160 && x < laneWidth - 210;
}

double TimelineDeckGeometry::cutBandWidth(double x0, double cutDuration) const {
    const double scaled = std::max(laneWidth * cutDuration / scaleDuration, minimumCutBandWidth);
    return std::max(std::min(scaled, laneWidth - x0), 0.0);
}

double TimelineDeckGeometry::cutBadgeLeft(double x0) const {
    return std::max(std::min(x0, laneWidth - 50), 8.0);
}

double TimelineDeckGeometry::zoomBlockWidth(double x0, double span) const {
    const double scaled = std::max(laneWidth * span / scaleDuration, minimumZoomBlockWidth);
    return std::max(std::min(scaled, laneWidth - x0), 0.0);
}

double TimelineDeckGeometry::playheadLeft(double currentTime) const {
    return std::max(std::min(position(currentTime), laneWidth - 6), 4.0) - 4;
}

double TimelineDeckGeometry::scrubTime(double x) const {
    double f = x / laneWidth;
    if (std::isnan(f) || f < 0) f = 0;
    return std::min(f, 1.0) * duration;
}

}  // namespace lumaquill
