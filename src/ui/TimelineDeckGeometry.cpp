/*
 * Pure arithmetic for the deck's time scale. make floors the width and duration and clamps the
 * view's zoom and start through TimelineDeckView; every other member maps between seconds and
 * pixels using only W, D, duration, z and S of that result. At zoom 1, viewStart stays 0, so time
 * 0 sits at x 0 and D at W.
 */
#include "ui/TimelineDeckGeometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace lumaquill {

QString formatShortTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("0:00");
    // Beyond a billion seconds the text stops being useful; keep the arithmetic in range.
    const auto whole = static_cast<long long>(std::round(std::min(seconds, 1e12)));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString formatTickTime(double seconds, double step) {
    if (step >= 1 || !std::isfinite(seconds) || seconds < 0) return formatShortTime(seconds);
    // Two decimals for steps that are not whole tenths (0.25, 0.05), else one.
    const int decimals = std::abs(step * 10 - std::round(step * 10)) > 1e-9 ? 2 : 1;
    const double scale = decimals == 2 ? 100 : 10;
    // Rounding once to whole units before splitting off minutes avoids "0:60.0". With step 0.1,
    // 59.96 gives units 600, minutes 1 and rest 0, reading "1:00.0".
    const auto units = static_cast<long long>(std::round(std::min(seconds, 1e12) * scale));
    const auto perMinute = static_cast<long long>(60 * scale);
    const long long minutes = units / perMinute;
    const double rest = static_cast<double>(units % perMinute) / scale;
    // The width counts two digits, the point and the decimals, zero-padded: 3.25 with two decimals
    // gives "03.25", hence "0:03.25".
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, decimals + 3, 'f', decimals, QLatin1Char('0'));
}

TimelineDeckGeometry TimelineDeckGeometry::make(double offeredWidth, double duration,
                                                const TimelineDeckView& view) {
    TimelineDeckGeometry geometry;
    // The NaN check comes first because std::max with NaN as its first argument returns NaN.
    geometry.laneWidth =
        std::isnan(offeredWidth) ? minimumLaneWidth : std::max(offeredWidth, minimumLaneWidth);
    geometry.scaleDuration =
        std::isnan(duration) ? minimumScaleDuration : std::max(duration, minimumScaleDuration);
    // Kept unfloored: scrubTime multiplies by it, so an empty take always scrubs to 0.
    geometry.duration = duration;
    geometry.zoom = TimelineDeckView::clampedZoom(view.zoom(), geometry.scaleDuration);
    // Only a zoomed view takes a start; at zoom 1 viewStart stays 0 whatever the view holds.
    if (geometry.zoom > 1) {
        geometry.viewStart =
            TimelineDeckView::clampedStart(view.start(), geometry.zoom, geometry.scaleDuration);
    }
    return geometry;
}

bool TimelineDeckGeometry::inView(double t) const {
    return zoom <= 1 || (t >= viewStart && t <= visibleEnd());
}

bool TimelineDeckGeometry::overlapsView(double t0, double t1) const {
    return zoom <= 1 || (t1 >= viewStart && t0 <= visibleEnd());
}

double TimelineDeckGeometry::position(double t) const { return laneWidth * (t - viewStart) / visibleSpan(); }

bool TimelineDeckGeometry::tickVisible(double t) const {
    const double x = position(t);
    // With W = 800 and D = 15, t = 3 lands at x = 160, which is not beyond 160, so its label is
    // hidden.
    if (zoom <= 1) return t < duration - 0.3 && x > 160 && x < laneWidth - 210;
    return t >= 0 && t <= duration && x - tickLabelHalfWidth > 160 &&
           x + tickLabelHalfWidth < laneWidth - 180;
}

TimelineDeckGeometry::TickStep TimelineDeckGeometry::tickStep() const {
    const double perSecond = laneWidth / visibleSpan();
    for (const TickStep& step : tickSteps) {
        // With W = 800 and a 10 s span (80 px/s), steps up to 0.5 s give at most 40 px, so 1 s (80
        // px) is chosen. When no step is wide enough, the largest is used.
        if (step.seconds * perSecond >= minimumTickSpacing) return step;
    }
    return std::end(tickSteps)[-1];
}

std::vector<double> TimelineDeckGeometry::labelTicks() const {
    if (zoom <= 1) return {tickTimes.begin(), tickTimes.end()};
    std::vector<double> times;
    const double step = tickStep().seconds;
    // Multiples of the step (k * step, not a running sum, so labels stay exact).
    for (auto k = static_cast<long long>(std::ceil(viewStart / step)); k * step <= visibleEnd(); ++k) {
        times.push_back(static_cast<double>(k) * step);
    }
    return times;
}

std::vector<double> TimelineDeckGeometry::minorTicks() const {
    if (zoom <= 1) return {};
    std::vector<double> times;
    const TickStep step = tickStep();
    const double minor = step.seconds / step.minorTicks;
    for (auto k = static_cast<long long>(std::ceil(viewStart / minor)); k * minor <= visibleEnd(); ++k) {
        // Every minorTicks-th mark coincides with a label and is skipped. With step 1 and 5 minor
        // marks, marks fall every 0.2 s and the one at 1 s is dropped.
        if (k % step.minorTicks != 0) times.push_back(static_cast<double>(k) * minor);
    }
    return times;
}

double TimelineDeckGeometry::cutBandWidth(double x0, double cutDuration) const {
    const double scaled = std::max(laneWidth * cutDuration / visibleSpan(), minimumCutBandWidth);
    // The outer max keeps the width at 0 rather than negative when x0 lies beyond W.
    return std::max(std::min(scaled, laneWidth - x0), 0.0);
}

double TimelineDeckGeometry::cutBadgeLeft(double x0) const {
    return std::max(std::min(x0, laneWidth - 50), 8.0);
}

double TimelineDeckGeometry::zoomBlockWidth(double x0, double span) const {
    const double scaled = std::max(laneWidth * span / visibleSpan(), minimumZoomBlockWidth);
    return std::max(std::min(scaled, laneWidth - x0), 0.0);
}

double TimelineDeckGeometry::playheadLeft(double currentTime) const {
    // With W = 800, a position of 900 becomes 794 and then 790; a position of -10 becomes 4 and
    // then 0.
    return std::max(std::min(position(currentTime), laneWidth - 6), 4.0) - 4;
}

double TimelineDeckGeometry::scrubTime(double x) const {
    double f = 0;
    if (zoom <= 1) {
        f = x / laneWidth;
    } else if (!std::isnan(x)) {
        // f is a fraction of the whole scale. With D = 20, z = 2, S = 5, W = 800 and x = 400: 0.25
        // + 0.25 = 0.5, giving 10 s for a 20 s take.
        f = viewStart / scaleDuration + std::clamp(x, 0.0, laneWidth) / (laneWidth * zoom);
    }
    if (std::isnan(f) || f < 0) f = 0;
    return std::min(f, 1.0) * duration;
}

std::pair<double, double> TimelineDeckGeometry::scrollThumb() const {
    const double width = std::min(std::max(laneWidth / zoom, minimumThumbWidth), laneWidth);
    const double lastStart = scaleDuration - visibleSpan();
    // At zoom 1 the last start is 0, so the thumb sits at the left.
    return {lastStart > 0 ? (laneWidth - width) * viewStart / lastStart : 0, width};
}

double TimelineDeckGeometry::startForThumb(double left) const {
    const double width = scrollThumb().second;
    const double travel = laneWidth - width;
    // This is the inverse of scrollThumb. With W = 800, z = 4 and D = 20, the thumb is 200 wide
    // with 600 of travel, so left = 300 gives half of 15, a start of 7.5 s.
    return travel > 0 ? left / travel * (scaleDuration - visibleSpan()) : 0;
}

}  // namespace lumaquill
