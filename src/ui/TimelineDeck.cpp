/*
 * Draws one take as a strip (ruler, gold clip lane with its waveform, filler-cut bands, speed
 * bands, splits, manual cuts, trims, selection, zoom lane, playhead and scroll bar) and turns
 * mouse, wheel, key and context-menu input into scrubs and edits on the StudioViewModel. Every
 * painter and handler maps between pixels and seconds through a TimelineDeckGeometry built by
 * deckGeometry() from the width, the take's duration and view_, which holds the zoom and scroll. A
 * left press records its gesture in drag_; dragTo and mouseReleaseEvent then act on that gesture.
 * The deck keeps its own time range, selection_, and clears it whenever the studio selects a zoom
 * block, and the reverse. The listed studio signals all lead to refresh, which restyles the
 * buttons, lays them out again and repaints.
 */
#include "ui/TimelineDeck.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "studio/StudioViewModel.h"
#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"
#include "ui/TimelineDeckActions.h"
#include "ui/TimelineZoomActions.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;
using G = TimelineDeckGeometry;

constexpr double kChipSize = 24;
constexpr double kChipSpacing = 5;
constexpr double kTransportSpacing = 8;
// The x at which the "Clip" label starts, in pixels from the deck's left edge.
constexpr double kClipLabelInset = 330;
constexpr double kHandleWidth = 6;
constexpr double kEdgeGrab = 6;       // how near an edge a press takes hold of it, in pixels
constexpr double kSelectMinimum = 3;  // the least drag that makes a selection, in pixels
// One frame at the studio rate: the arrow keys' unshifted step, and how far before the kept end
// the End key lands.
constexpr double kFrame = 1.0 / CameraTimeline::studioFps;
// The cap on J/L shuttle doubling: 1, 2, 4, 8, then it stays at 8.
constexpr double kMaxShuttleRate = 8;
constexpr double kTickMarksLeft = 156;        // zoomed ruler marks start right of the status text
constexpr double kTickMarksRightInset = 172;  // and end left of the language chips
constexpr double kWheelNotch = 120;           // a wheel's angle delta per notch

// Builds the capsule face shared by the language chips and the "+4" button. A selected chip is
// indigo with white ink. A height of kChipSize and zero side padding fit it to the 24 by 24 box
// that relayout gives it.
StudioButton::Face chipFace(const QString& text, bool selected) {
    StudioButton::Face face;
    face.text = text;
    face.textSize = 9.5;
    face.textWeight = Weight::semibold;
    face.ink = selected ? QColor(Qt::white) : StudioTheme::inkSecondary();
    face.fillTop = face.fillBottom = selected ? StudioTheme::indigo() : StudioTheme::surfaceBg();
    face.border = selected ? StudioTheme::indigoLight() : StudioTheme::hairlineStrong();
    face.capsule = true;
    face.paddingH = 0;
    face.height = kChipSize;
    return face;
}

// One line of text drawn with its box's vertical middle at `cy`.
void drawTextAt(QPainter& painter, const QFont& font, const QColor& color, double x, double cy,
                const QString& text) {
    // Placing the baseline half a cap height below cy centres the capitals on cy. For example,
    // with a cap height of 7 and cy at 12, the baseline sits at 15.5.
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(x, cy + metrics.capHeight() / 2), text);
}

}  // namespace

TimelineDeck::TimelineDeck(StudioViewModel& studio, QWidget* parent)
    : QWidget(parent), studio_(studio), zoomLane_(studio) {
    // Qt does not clear the widget before paintEvent, so where the deck paints nothing, what lies
    // beneath it shows through.
    setAttribute(Qt::WA_NoSystemBackground, true);
    setCursor(Qt::ArrowCursor);
    // Keyboard focus is needed for the keys in keyPressEvent and for the focus ring drawn in
    // paintEdits.
    setFocusPolicy(Qt::StrongFocus);

    play_ = new StudioButton(this);
    play_->setAccessibleName(QStringLiteral("Play"));
    connect(play_, &StudioButton::clicked, &studio_, &StudioViewModel::togglePlayback);
    // The filter lets presses and drags that start on a button also scrub the playhead (see
    // eventFilter).
    play_->installEventFilter(this);
    // One chip per entry of quickLanguageIDs. Each lambda captures its own id by value, so each
    // chip switches to its own language.
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const QString id = QString::fromLatin1(quickLanguageIDs[i]);
        chips_[i] = new StudioButton(this);
        chips_[i]->setAccessibleName(id.toUpper());
        connect(chips_[i], &StudioButton::clicked, this,
                [this, id] { studio_.edit(edits::SetActiveLanguage{id}); });
        chips_[i]->installEventFilter(this);
    }
    // Its face is set once here and is not restyled in refresh, because it is never drawn as
    // selected. A tap opens the dubs tab of the inspector.
    more_ = new StudioButton(this);
    more_->setAccessibleName(QStringLiteral("+4"));
    more_->setToolTip(QStringLiteral("Show all 9 dub languages"));
    more_->setFace(chipFace(QStringLiteral("+4"), false));
    connect(more_, &StudioButton::clicked, this, [this] { studio_.setInspectorTab(InspectorTab::dubs); });
    more_->installEventFilter(this);

    // Any change to what the deck draws or styles comes back through refresh: new button faces, a
    // new layout and a repaint.
    for (auto signal :
         {&StudioViewModel::currentTimeChanged, &StudioViewModel::durationChanged,
          &StudioViewModel::isPlayingChanged, &StudioViewModel::proofChanged,
          &StudioViewModel::autoCutFillersChanged, &StudioViewModel::fillerCutsChanged,
          &StudioViewModel::waveformPeaksChanged, &StudioViewModel::zoomSegmentsChanged,
          &StudioViewModel::timelineChanged, &StudioViewModel::activeLanguageIDChanged,
          &StudioViewModel::manualCutsChanged, &StudioViewModel::trimChanged, &StudioViewModel::splitsChanged,
          &StudioViewModel::speedRangesChanged, &StudioViewModel::selectedZoomBlockChanged}) {
        connect(&studio_, signal, this, &TimelineDeck::refresh);
    }
    // A selected zoom block and a selected range exclude each other.
    connect(&studio_, &StudioViewModel::selectedZoomBlockChanged, this, [this] {
        // setSelection(nullopt) clears the range. Clearing the zoom block from setSelection does
        // not loop back here, because by then selectedZoomBlock() is empty.
        if (studio_.selectedZoomBlock()) setSelection(std::nullopt);
    });
    // Playback (or a step) that leaves the visible part pages the view along; a drag on the
    // scroll bar moves the view itself.
    connect(&studio_, &StudioViewModel::currentTimeChanged, this, [this] {
        // reveal returns true only when it moved the view. The check is skipped while the scroll
        // thumb is dragged, so paging does not fight the user's drag.
        if (drag_ != Drag::scroll && view_.reveal(studio_.currentTime(), deckGeometry().scaleDuration))
            viewMoved();
    });
    // A new duration, an opened project or a finished import returns the view to fit and drops the
    // selection.
    for (auto signal : {&StudioViewModel::durationChanged, &StudioViewModel::projectOpened,
                        &StudioViewModel::importFinished}) {
        connect(&studio_, signal, this, &TimelineDeck::resetView);
    }
    // The action objects are created last. setSelection checks actions_ for null, so it can run
    // before they exist.
    actions_ = new TimelineDeckActions(studio_, *this);
    zoomActions_ = new TimelineZoomActions(*this);
    // Sets the button faces and geometry before the first paint.
    refresh();
}

// Rebuilt on each call from the current width, duration and view. Handlers take one copy per
// event, so all their positions agree.
TimelineDeckGeometry TimelineDeck::deckGeometry() const {
    return G::make(width(), studio_.duration(), view_);
}

// Callers invoke this only after view_ reports that it changed. It tells listeners and repaints.
void TimelineDeck::viewMoved() {
    emit viewChanged();
    update();
}

void TimelineDeck::resetView() {
    // Another take: a range selected on the last one means nothing here.
    setSelection(std::nullopt);
    view_.fit();
    viewMoved();
}

// Zooms about the playhead when it is visible, otherwise about the lane's middle. For example,
// with the playhead at x 300, its time stays at x 300 after zooming. view_ is settled against the
// scale duration first, as in wheelEvent and dragTo.
void TimelineDeck::zoomTimeline(double factor) {
    const TimelineDeckGeometry g = deckGeometry();
    const double t = studio_.currentTime();
    const double x = g.inView(t) ? g.position(t) : g.laneWidth / 2;
    view_.settle(g.scaleDuration);
    if (view_.zoomBy(factor, t, x, g.laneWidth, g.scaleDuration)) viewMoved();
}

void TimelineDeck::fitTimeline() {
    if (view_.fit()) viewMoved();
}

void TimelineDeck::wheelEvent(QWheelEvent* event) {
    const TimelineDeckGeometry g = deckGeometry();
    view_.settle(g.scaleDuration);
    const QPoint angle = event->angleDelta();
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Zoom about the time under the pointer; a notch is one zoom step, a touchpad's finer
        // deltas a part of one.
        if (angle.y() == 0) return event->ignore();
        const double x = event->position().x();
        // The factor is zoomStep raised to delta/120. One +120 notch gives one zoom step, a +60
        // touchpad delta gives its square root, and a negative delta zooms out.
        const double factor = std::pow(TimelineDeckView::zoomStep, angle.y() / kWheelNotch);
        if (view_.zoomBy(factor, g.scrubTime(x), x, g.laneWidth, g.scaleDuration)) viewMoved();
        return event->accept();
    }
    // Unzoomed there is nothing to scroll, so the event goes to the parent.
    if (!view_.zoomed()) return event->ignore();
    // Scrolling: sideways, or the wheel (with or without Shift); down and right go later.
    double seconds = 0;
    // A touchpad's pixel delta is turned into seconds at the current scale. For example, 50 px on
    // an 800 px lane showing 10 s is 0.625 s. The sign is flipped so that a downward or rightward
    // motion, whose delta is negative, moves later.
    if (const QPoint pixels = event->pixelDelta(); !pixels.isNull()) {
        seconds = -(pixels.x() != 0 ? pixels.x() : pixels.y()) * g.visibleSpan() / g.laneWidth;
    } else {
        const int delta = angle.x() != 0 ? angle.x() : angle.y();
        // One notch scrolls by wheelPage times the visible span, which is the same share of the
        // view at any zoom.
        seconds = -delta / kWheelNotch * TimelineDeckView::wheelPage * g.visibleSpan();
    }
    if (view_.scrollBy(seconds, g.scaleDuration)) viewMoved();
    event->accept();
}

// Reads as the current time, then the export length to one decimal with "s export".
QString TimelineDeck::statusText() const {
    return formatShortTime(studio_.currentTime()) + QStringLiteral(" · ") +
           QString::number(studio_.effectiveDuration(), 'f', 1) + QStringLiteral("s export");
}

void TimelineDeck::refresh() {
    StudioButton::Face play;
    play.leading = StudioButton::Symbol{
        studio_.isPlaying() ? StudioSymbol::pauseFill : StudioSymbol::playFill, 10, Weight::semibold};
    play.ink = StudioTheme::inkSecondary();
    play.fillTop = play.fillBottom = StudioTheme::surfaceBg();
    play.radius = 5;
    play.paddingH = 0;
    play.height = 22;
    play_->setFace(play);
    play_->setAccessibleName(studio_.isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const QString id = QString::fromLatin1(quickLanguageIDs[i]);
        // Each chip is drawn as selected only when its id equals the active language.
        chips_[i]->setFace(chipFace(id.toUpper(), studio_.activeLanguageID() == id));
    }
    relayout();
    update();
}

void TimelineDeck::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Right-aligns the chips and the "+4" button to the lane's width. With n chips, x starts at w −
// (n+1)·24 − n·5 and each chip advances 29, so the "+4" button ends exactly at w. For example,
// with four chips and w at 800, the chips sit at 660, 689, 718 and 747, and the "+4" button at
// 776.
void TimelineDeck::relayout() {
    const double w = deckGeometry().laneWidth;
    const int chip = static_cast<int>(kChipSize);
    // The play button is pinned to the left, one pixel down, matching its 22 px face.
    play_->setGeometry(0, 1, 24, 22);
    double x = w - (chips_.size() + 1) * kChipSize - chips_.size() * kChipSpacing;
    for (StudioButton* button : chips_) {
        button->setGeometry(static_cast<int>(std::lround(x)), 0, chip, chip);
        x += kChipSize + kChipSpacing;
    }
    more_->setGeometry(static_cast<int>(std::lround(x)), 0, chip, chip);
}

// The call order is the stacking order. Later layers draw over earlier ones, so trims and the
// selection shade over speed bands, and only the scroll bar lies above the playhead.
void TimelineDeck::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const TimelineDeckGeometry g = deckGeometry();
    paintRuler(painter, g);
    paintClip(painter, g);
    paintSpeedsAndSplits(painter, g);
    paintEdits(painter, g);
    zoomLane_.paint(painter, g);
    paintPlayhead(painter, g);
    paintScrollBar(painter, g);
}

void TimelineDeck::paintRuler(QPainter& painter, const TimelineDeckGeometry& g) {
    const double cy = G::rulerHeight / 2;
    // The status text begins right of the 24 px play button plus the 8 px transport gap, at x 32.
    drawTextAt(painter, StudioTheme::font(10.5, Weight::medium, true), StudioTheme::inkSecondary(),
               24 + kTransportSpacing, cy, statusText());
    const QFont tickFont = StudioTheme::font(10, Weight::medium, true);
    // Unzoomed: fixed tick times with text only, each label shifted 14 px left of its time.
    if (g.zoom <= 1) {
        for (double t : G::tickTimes) {
            if (!g.tickVisible(t)) continue;
            drawTextAt(painter, tickFont, StudioTheme::inkMuted(), g.position(t) - 14, cy,
                       formatShortTime(t));
        }
        return;
    }
    // Zoomed: a mark at every tick along the ruler's foot, taller at the labelled ones, and the
    // labels centred over their marks.
    const QFontMetricsF metrics(tickFont);
    const double step = g.tickStep().seconds;
    painter.setPen(Qt::NoPen);
    painter.setBrush(StudioTheme::withOpacity(StudioTheme::inkMuted(), 0.7));
    const auto mark = [&](double t, double height) {
        const double x = g.position(t);
        // Marks appear only between the status text and the language chips, and never past the
        // take's end.
        if (x < kTickMarksLeft || x > g.laneWidth - kTickMarksRightInset || t > g.duration) return;
        painter.drawRect(QRectF(x - 0.5, G::rulerHeight - height, 1, height));
    };
    // Minor marks are 3 px tall and labelled marks 6 px tall. A labelled tick still gets its mark
    // when its label is hidden.
    for (double t : g.minorTicks()) mark(t, 3);
    for (double t : g.labelTicks()) {
        mark(t, 6);
        if (!g.tickVisible(t)) continue;
        // The label's format depends on the tick step, so finer steps can show finer times.
        const QString label = formatTickTime(t, step);
        drawTextAt(painter, tickFont, StudioTheme::inkMuted(),
                   g.position(t) - metrics.horizontalAdvance(label) / 2, cy - 2, label);
    }
}

void TimelineDeck::paintClip(QPainter& painter, const TimelineDeckGeometry& g) {
    const double top = G::clipTop, bottom = G::clipTop + G::clipHeight;
    // The take's whole length (zoomed in, its ends lie off the lane and are clipped).
    const double left = g.position(0);
    // The lane spans time 0 to scaleDuration in view coordinates. When zoomed it runs past the
    // widget, and the painter clips the parts outside.
    const QRectF lane(left, top, g.position(g.scaleDuration) - left, G::clipHeight);

    QLinearGradient gold(lane.topLeft(), lane.bottomLeft());
    gold.setColorAt(0, StudioTheme::clipGoldTop());
    gold.setColorAt(1, StudioTheme::clipGoldBot());
    StudioTheme::drawCard(painter, lane, 8, gold,
                          StudioTheme::withOpacity(StudioTheme::clipGoldBorder(), 0.85));

    const bool showCuts = studio_.autoCutFillers();
    painter.setPen(Qt::NoPen);
    // Enabled filler cuts in view are drawn as dark 40 px bands, centred vertically in the clip
    // and under the waveform.
    if (showCuts) {
        painter.setBrush(StudioTheme::withOpacity(Qt::black, 0.32));
        for (const FillerCutRegion& cut : studio_.fillerCuts()) {
            if (!cut.enabled || !g.overlapsView(cut.startTime, cut.endTime)) continue;
            const double x0 = g.position(cut.startTime);
            const double width = g.cutBandWidth(x0, cut.duration());
            painter.drawRect(QRectF(x0, top + (G::clipHeight - 40) / 2, width, 40));
        }
    }
    paintWaveform(painter, g);

    // The label: "Clip" and "· 14.5s", their common middle 6 above the lane's bottom edge.
    const QFont clipFont = StudioTheme::font(10.5, Weight::semibold);
    const QFont lengthFont = StudioTheme::font(10, Weight::medium, true);
    // labelMiddle is the label's text middle, so the line box's bottom sits 6 px above the lane's
    // bottom.
    const double labelMiddle = bottom - 6 - QFontMetricsF(clipFont).height() / 2;
    const QString clip = QStringLiteral("Clip");
    drawTextAt(painter, clipFont, StudioTheme::withOpacity(Qt::white, 0.94), kClipLabelInset, labelMiddle,
               clip);
    drawTextAt(
        painter, lengthFont, StudioTheme::withOpacity(Qt::white, 0.82),
        kClipLabelInset + QFontMetricsF(clipFont).horizontalAdvance(clip) + 5, labelMiddle,
        QStringLiteral("· ") + QString::number(studio_.effectiveDuration(), 'f', 1) + QStringLiteral("s"));

    // Badges are drawn after the waveform and the label so they sit on top. Each one starts 10 px
    // above the clip's top.
    if (showCuts) {
        // Badges straddle the clip's top edge.
        const QFont badgeFont = StudioTheme::font(9.5, Weight::bold);
        const QFontMetricsF metrics(badgeFont);
        for (const FillerCutRegion& cut : studio_.fillerCuts()) {
            if (!cut.enabled || !g.overlapsView(cut.startTime, cut.endTime)) continue;
            const QString badge = QString::fromStdString(cut.shortBadge());
            const QRectF box(g.cutBadgeLeft(g.position(cut.startTime)), top - 10,
                             metrics.horizontalAdvance(badge) + 12, std::ceil(metrics.height()) + 4);
            StudioTheme::drawCard(painter, box, 4, StudioTheme::cutBadgeBg(), Qt::transparent);
            drawTextAt(painter, badgeFont, StudioTheme::cutBadgeInk(), box.left() + 6, box.center().y(),
                       badge);
        }
    }
}

void TimelineDeck::paintWaveform(QPainter& painter, const TimelineDeckGeometry& g) {
    // Equal bars 2 apart across the lane less 6 at each side, standing on the clip's bottom.
    const std::vector<float>& peaks = studio_.waveformPeaks();
    if (peaks.empty()) return;
    const double bottom = G::clipTop + G::clipHeight;
    const double count = static_cast<double>(peaks.size());
    // Bars and 2 px gaps fill the lane less 6 px at each side. For example, 100 peaks on an 800 px
    // lane gives (800 − 12 − 198) / 100 = 5.9 px. With too many peaks the width clamps to 0.
    const double barWidth = std::max((g.laneWidth - 12 - 2 * (count - 1)) / count, 0.0);
    const auto bar = [&](double x, double peak) {
        // A peak of 1 stands 26 px tall, and every bar is at least 3 px, so silent stretches still
        // show.
        const double height = std::max(peak * 26, 3.0);
        painter.drawRoundedRect(QRectF(x, bottom - height, barWidth, height), 1, 1);
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(StudioTheme::withOpacity(Qt::black, 0.22));
    // Unzoomed: one bar per peak, from x 6, stepping barWidth + 2.
    if (g.zoom <= 1) {
        double x = 6;
        for (float peak : peaks) {
            bar(x, static_cast<double>(peak));
            x += barWidth + 2;
        }
        return;
    }
    // Zoomed: bars as wide as at zoom 1, each at a fixed time of the take (so they scroll with
    // it), as tall as the peaks' curve at its middle: the peaks stand at the middles of equal
    // parts of the take, and the curve runs straight between them.
    const double barTime = (barWidth + 2) * g.visibleSpan() / g.laneWidth;
    // The negated test also rejects a NaN stride, and a zero or NaN stride would stop the loop
    // below from advancing.
    if (!(barTime > 0)) return;
    const auto curve = [&](double t) {
        // Peak i stands for the time (i + 0.5)/count of scaleDuration, and u places t on that
        // index scale. With 100 peaks over 10 s, t = 0.25 gives u = 2, which is peaks[2], and t =
        // 0.3 gives u = 2.5, halfway between peaks[2] and peaks[3]. The clamp keeps both ends
        // flat.
        const double u = std::clamp(t / g.scaleDuration * count - 0.5, 0.0, count - 1);
        const auto i = static_cast<std::size_t>(u);
        const std::size_t next = std::min(i + 1, peaks.size() - 1);
        const double f = u - static_cast<double>(i);
        return static_cast<double>(peaks[i]) * (1 - f) + static_cast<double>(peaks[next]) * f;
    };
    // Bars sit at whole multiples of barTime, so they keep their times as the view scrolls.
    // Drawing starts at the bar at or before the view's start, never below 0, and stops at the
    // visible end or the take's end, whichever comes first.
    const auto first = static_cast<long long>(std::floor(g.viewStart / barTime));
    for (long long k = std::max(first, 0LL); k * barTime < std::min(g.visibleEnd(), g.scaleDuration); ++k) {
        const double t = static_cast<double>(k) * barTime;
        bar(g.position(t), curve(t + barTime / 2));
    }
}

void TimelineDeck::paintScrollBar(QPainter& painter, const TimelineDeckGeometry& g) {
    // The bar exists only when zoomed.
    if (g.zoom <= 1) return;
    const auto [left, width] = g.scrollThumb();
    const double radius = G::scrollBarHeight / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(StudioTheme::withOpacity(Qt::white, 0.07));
    painter.drawRoundedRect(QRectF(0, G::scrollBarTop, g.laneWidth, G::scrollBarHeight), radius, radius);
    // The thumb is brighter during a scroll drag. mouseReleaseEvent repaints so it dims again.
    painter.setBrush(StudioTheme::withOpacity(Qt::white, drag_ == Drag::scroll ? 0.5 : 0.32));
    painter.drawRoundedRect(QRectF(left, G::scrollBarTop, width, G::scrollBarHeight), radius, radius);
}

void TimelineDeck::paintPlayhead(QPainter& painter, const TimelineDeckGeometry& g) {
    if (!g.inView(studio_.currentTime())) return;
    // A round knob with a thin bar hanging below it, centred under the knob.
    const double left = g.playheadLeft(studio_.currentTime());
    painter.setPen(Qt::NoPen);
    painter.setBrush(StudioTheme::indigoLight());
    painter.drawEllipse(QRectF(left, G::playheadTop, G::playheadKnob, G::playheadKnob));
    painter.drawRect(QRectF(left + (G::playheadKnob - G::playheadBarWidth) / 2,
                            G::playheadTop + G::playheadKnob, G::playheadBarWidth, G::playheadBarHeight));
}

void TimelineDeck::scrubAt(double x) { studio_.scrub(deckGeometry().scrubTime(x)); }

// The end of the kept part: the trim's end when one is set, otherwise the full duration.
double TimelineDeck::keptEnd() const { return studio_.trim().endTime.value_or(studio_.duration()); }

// Sets or clears the selection. The range is sorted first, so (5, 3) becomes (3, 5). An unchanged
// range returns early, without refreshing the actions or repainting. A non-empty range clears the
// studio's zoom-block selection.
void TimelineDeck::setSelection(std::optional<std::pair<double, double>> range) {
    if (range && range->second < range->first) std::swap(range->first, range->second);
    if (selection_ == range) return;
    selection_ = range;
    if (range) studio_.setSelectedZoomBlock(std::nullopt);
    if (actions_) actions_->refresh();
    update();
}

// Finds the part between the splits nearest to t on each side, bounded by the kept range. With a
// trim of 1 to 9 and splits at 3 and 6, t = 4 gives (3, 6) and t = 7 gives (6, 9). t = 0.5 gives
// nothing, and so does any t when there are no splits.
std::optional<std::pair<double, double>> TimelineDeck::partAt(double t) const {
    const std::vector<double>& splits = studio_.splits();
    const double keptStart = studio_.trim().startTime;
    const double end = keptEnd();
    if (splits.empty() || !(t >= keptStart && t < end)) return std::nullopt;
    double from = keptStart;
    double to = end;
    for (double split : splits) {
        if (split <= t) from = std::max(from, split);
        if (split > t) to = std::min(to, split);
    }
    if (!(to > from)) return std::nullopt;
    return std::pair{from, to};
}

// Turns the selection into an enabled manual cut under a fresh id. The selection is cleared before
// the edit is made. The result is false when nothing is selected, so Delete can pass the key on.
bool TimelineDeck::cutSelection() {
    if (!selection_) return false;
    const auto [start, end] = *selection_;
    setSelection(std::nullopt);
    return studio_.edit(edits::AddManualCut{ManualCut{Uuid::random(), start, end, true}});
}

void TimelineDeck::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const double x = event->position().x();
    const double y = event->position().y();
    const TimelineDeckGeometry g = deckGeometry();
    // Below the content, when zoomed, is the scroll bar.
    if (g.zoom > 1 && y >= G::contentHeight) {
        // The scroll bar: the thumb is held where it was pressed, the track brings the thumb's
        // middle there.
        drag_ = Drag::scroll;
        const auto [left, width] = g.scrollThumb();
        // The grab offset inside the thumb. With the thumb at 200 and 100 wide, a press at 230
        // holds it 30 px in. A press on the track at 500 uses 50, so the thumb's middle jumps to
        // 500.
        thumbGrab_ = x >= left && x <= left + width ? x - left : width / 2;
        dragTo(x);
        return event->accept();
    }
    // A scrub is the fallback for a press anywhere else.
    drag_ = Drag::scrub;
    if (y >= G::zoomLaneTop && y < G::zoomLaneTop + G::zoomLaneHeight) {
        // A press on a block selects it and takes hold of it; the playhead still goes to the press.
        if (zoomLane_.press(g, x)) drag_ = Drag::zoomBlock;
    } else if (y >= G::clipTop && y < G::clipTop + G::clipHeight) {
        // Within 6 px of an edge. Selection edges are tested before trim handles, so where they
        // coincide, the selection edge wins.
        const auto near = [&](double t) { return std::abs(g.position(t) - x) <= kEdgeGrab; };
        if (selection_ && near(selection_->first)) {
            drag_ = Drag::selectionStart;
        } else if (selection_ && near(selection_->second)) {
            drag_ = Drag::selectionEnd;
        } else if (near(studio_.trim().startTime)) {
            drag_ = Drag::trimStart;
        } else if (near(keptEnd())) {
            drag_ = Drag::trimEnd;
        } else {
            // A plain press in the clip remembers where it began and drops any old selection. A
            // new one appears only once the drag passes 3 px.
            drag_ = Drag::select;
            anchorX_ = x;
            setSelection(std::nullopt);
        }
    }
    // A handle's drag is one undo step however many edits it makes; the press itself only scrubs.
    if (drag_ == Drag::trimStart || drag_ == Drag::trimEnd) studio_.beginEditGesture();
    // Every press moves the playhead, whatever gesture it started.
    scrubAt(x);
    event->accept();
}

void TimelineDeck::mouseMoveEvent(QMouseEvent* event) {
    // Only drags with the left button held move anything.
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    dragTo(event->position().x());
    event->accept();
}

void TimelineDeck::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    if (drag_ == Drag::trimStart || drag_ == Drag::trimEnd) studio_.endEditGesture();
    if (drag_ == Drag::zoomBlock) zoomLane_.release();
    // A click on a split clip selects the part it falls in.
    if (drag_ == Drag::select && !selection_) setSelection(partAt(deckGeometry().scrubTime(anchorX_)));
    if (drag_ == Drag::scroll) update();
    // The gesture ends here, so a later move without a fresh press does nothing.
    drag_ = Drag::none;
    event->accept();
}

void TimelineDeck::dragTo(double x) {
    const TimelineDeckGeometry g = deckGeometry();
    if (drag_ == Drag::zoomBlock) {
        // The playhead stays where the press put it while the block moves.
        zoomLane_.dragTo(g, x);
        return;
    }
    if (drag_ == Drag::scroll) {
        view_.settle(g.scaleDuration);
        // The thumb's left edge is the pointer less the grab offset, converted to a view start
        // time.
        if (view_.scrollTo(g.startForThumb(x - thumbGrab_), g.scaleDuration)) viewMoved();
        return;
    }
    const double t = g.scrubTime(x);
    switch (drag_) {
        case Drag::trimStart:
            studio_.edit(edits::TrimStartTo{t});
            break;
        case Drag::trimEnd:
            studio_.edit(edits::TrimEndTo{t});
            break;
        case Drag::select:
            // The range runs from the anchor's time to the pointer. setSelection sorts it, so
            // dragging leftward works too.
            if (std::abs(x - anchorX_) >= kSelectMinimum) setSelection(std::pair{g.scrubTime(anchorX_), t});
            break;
        case Drag::selectionStart:
            if (selection_) setSelection(std::pair{t, selection_->second});
            break;
        case Drag::selectionEnd:
            if (selection_) setSelection(std::pair{selection_->first, t});
            break;
        case Drag::scrub:
        case Drag::scroll:
        case Drag::none:
        case Drag::zoomBlock:
            break;
    }
    // The playhead follows whatever is dragged, so the preview shows the frame at the edge.
    studio_.scrub(t);
}

void TimelineDeck::keyPressEvent(QKeyEvent* event) {
    // The zoom lane gets keys first, but only when no range is selected, so Delete and Escape act
    // on the range.
    if (!selection_ && zoomLane_.key(event->key())) {
        event->accept();
        return;
    }
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    // Shift steps by one second, otherwise by one frame.
    const double step = shift ? 1.0 : kFrame;
    switch (event->key()) {
        case Qt::Key_Left:
            studio_.scrub(studio_.currentTime() - step);
            break;
        case Qt::Key_Right:
            studio_.scrub(studio_.currentTime() + step);
            break;
        case Qt::Key_Home:
            // Home goes to the first kept time at or after 0.
            studio_.scrub(studio_.timeline().keptTimeFrom(0));
            break;
        case Qt::Key_End:
            // End lands one frame before the kept end, on its last frame.
            studio_.scrub(keptEnd() - kFrame);
            break;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (!cutSelection()) return QWidget::keyPressEvent(event);
            break;
        case Qt::Key_Escape:
            if (!selection_) return QWidget::keyPressEvent(event);
            setSelection(std::nullopt);
            break;
        case Qt::Key_Z:
            // Normally the Add Zoom action's own shortcut; here when that did not take the key.
            if (event->modifiers() != Qt::NoModifier) return QWidget::keyPressEvent(event);
            actions_->addZoomAtPlayhead();
            break;
        case Qt::Key_K:
            // K stops playback and resets the rate to normal.
            if (studio_.isPlaying()) studio_.togglePlayback();
            studio_.setPlaybackRate(1);
            break;
        case Qt::Key_J:
        case Qt::Key_L: {
            const double direction = event->key() == Qt::Key_L ? 1.0 : -1.0;
            const double rate = studio_.playbackRate();
            // Again in the same direction while playing doubles the speed; otherwise normal speed.
            const bool faster = studio_.isPlaying() && rate * direction > 0;
            studio_.setPlaybackRate(faster ? direction * std::min(std::abs(rate) * 2, kMaxShuttleRate)
                                           : direction);
            if (!studio_.isPlaying()) studio_.togglePlayback();
            break;
        }
        default:
            return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void TimelineDeck::contextMenuEvent(QContextMenuEvent* event) {
    const double y = event->pos().y();
    if (y >= G::zoomLaneTop && y < G::zoomLaneTop + G::zoomLaneHeight) {
        // The zoom commands, for the block under the pointer (selected first) or the playhead.
        const std::optional<SpringZoomSegment> block = zoomLane_.blockAt(deckGeometry(), event->pos().x());
        // The block under the pointer becomes the selected block, or the selection is cleared when
        // there is none, so the commands target it or the playhead.
        studio_.setSelectedZoomBlock(block ? std::optional<Uuid>(block->id) : std::nullopt);
        QMenu menu(this);
        menu.setStyleSheet(StudioTheme::menuStyleSheet());
        actions_->addZoomCommands(menu);
        menu.exec(event->globalPos());
        event->accept();
        return;
    }
    // Outside the zoom lane and the clip, the menu is left to the parent.
    if (y < G::clipTop || y >= G::clipTop + G::clipHeight) return QWidget::contextMenuEvent(event);
    // The menu acts on the selection; a right-click outside it selects the part or the sped-up
    // range under the pointer first.
    const double t = deckGeometry().scrubTime(event->pos().x());
    // The part under the pointer wins. Otherwise the first speed range containing t is used. When
    // neither applies, the selection is cleared.
    if (!selection_ || t < selection_->first || t > selection_->second) {
        std::optional<std::pair<double, double>> under = partAt(t);
        for (const SpeedRange& range : studio_.speedRanges()) {
            if (!under && range.contains(t)) under = std::pair{range.startTime, range.endTime};
        }
        setSelection(under);
    }
    QMenu menu(this);
    menu.setStyleSheet(StudioTheme::menuStyleSheet());
    menu.addAction(actions_->splitAction());
    menu.addSeparator();
    // The speed submenu's own QAction objects are added here, so this menu and the speed menu
    // share their state.
    for (QAction* action : actions_->speedMenu()->actions()) menu.addAction(action);
    menu.exec(event->globalPos());
    event->accept();
}

void TimelineDeck::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repaints so paintEdits draws or drops the focus ring.
    update();
}

void TimelineDeck::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TimelineDeck::paintSpeedsAndSplits(QPainter& painter, const TimelineDeckGeometry& g) {
    const double top = G::clipTop;
    const double right = g.laneWidth;
    const QColor tint(56, 212, 200);  // teal: apart from the gold clip, the red cuts and the indigo selection
    const QFont labelFont = StudioTheme::font(9.5, Weight::bold);
    const QFontMetricsF metrics(labelFont);
    for (const SpeedRange& range : studio_.speedRanges()) {
        // Both ends are clamped to the lane. A band lying wholly off view collapses to one edge
        // and is skipped.
        const double x0 = std::clamp(g.position(range.startTime), 0.0, right);
        const double x1 = std::clamp(g.position(range.endTime), 0.0, right);
        if (x1 <= x0) continue;
        // At least 2 px wide, with a solid 3 px strip along its top.
        const QRectF band(x0, top, std::max(x1 - x0, 2.0), G::clipHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(StudioTheme::withOpacity(tint, 0.55));
        painter.drawRect(band);
        painter.setBrush(tint);
        painter.drawRect(QRectF(x0, top, band.width(), 3));
        // The speed on a pill at the band's top left, when the band has room for it.
        const QString label = TimelineDeckActions::speedTitle(range.speed);
        const double width = metrics.horizontalAdvance(label) + 10;
        // The pill is drawn only if the band is at least 4 px wider than it.
        if (band.width() < width + 4) continue;
        const QRectF pill(x0 + 4, top + 6, width, std::ceil(metrics.height()) + 2);
        StudioTheme::drawCard(painter, pill, 4, StudioTheme::withOpacity(Qt::black, 0.55), Qt::transparent);
        drawTextAt(painter, labelFont, tint.lighter(130), pill.left() + 5, pill.center().y(), label);
    }
    painter.setPen(Qt::NoPen);
    // Each split in view gets a 2 px white line with a downward notch, 10 wide and 6 tall, at the
    // clip's top.
    for (double split : studio_.splits()) {
        const double x = g.position(split);
        if (x < 0 || x > right) continue;
        painter.setBrush(StudioTheme::withOpacity(Qt::white, 0.95));
        painter.drawRect(QRectF(x - 1, top, 2, G::clipHeight));
        QPolygonF notch;
        notch << QPointF(x - 5, top) << QPointF(x + 5, top) << QPointF(x, top + 6);
        painter.drawPolygon(notch);
    }
}

void TimelineDeck::paintEdits(QPainter& painter, const TimelineDeckGeometry& g) {
    const double top = G::clipTop;
    const double right = g.laneWidth;
    painter.setPen(Qt::NoPen);
    // The user's cuts, whatever auto-cut says; switched-off ones are not drawn.
    painter.setBrush(StudioTheme::withOpacity(QColor(220, 50, 60), 0.55));
    // Enabled manual cuts in view are drawn in red, at least 2 px wide and clamped to the lane.
    for (const ManualCut& cut : studio_.manualCuts()) {
        if (!cut.enabled || !g.overlapsView(cut.startTime, cut.endTime)) continue;
        const double x0 = std::clamp(g.position(cut.startTime), 0.0, right);
        const double x1 = std::clamp(g.position(cut.endTime), 0.0, right);
        painter.drawRect(QRectF(x0, top, std::max(x1 - x0, 2.0), G::clipHeight));
    }
    // Trimmed-off ends shaded, a handle at each end of the kept part.
    const double keptLeft = std::clamp(g.position(studio_.trim().startTime), 0.0, right);
    const double keptRight = std::clamp(g.position(keptEnd()), 0.0, right);
    painter.setBrush(StudioTheme::withOpacity(Qt::black, 0.6));
    // Shades the trimmed-off stretch on each side, where one is visible.
    if (keptLeft > 0) painter.drawRect(QRectF(0, top, keptLeft, G::clipHeight));
    if (keptRight < right) painter.drawRect(QRectF(keptRight, top, right - keptRight, G::clipHeight));
    // The handles where their ends are (clipped off the lane when zoomed in away from them).
    const double startHandle =
        g.inView(studio_.trim().startTime) ? keptLeft : g.position(studio_.trim().startTime);
    const double endHandle = g.inView(keptEnd()) ? keptRight : g.position(keptEnd());
    painter.setBrush(StudioTheme::withOpacity(Qt::white, 0.92));
    painter.drawRoundedRect(QRectF(startHandle, top, kHandleWidth, G::clipHeight), 2, 2);
    painter.drawRoundedRect(QRectF(endHandle - kHandleWidth, top, kHandleWidth, G::clipHeight), 2, 2);

    if (selection_ && g.overlapsView(selection_->first, selection_->second)) {
        const double x0 = std::clamp(g.position(selection_->first), 0.0, right);
        const double x1 = std::clamp(g.position(selection_->second), 0.0, right);
        // At least 1 px wide, filled and outlined in indigo.
        const QRectF range(x0, top, std::max(x1 - x0, 1.0), G::clipHeight);
        painter.setBrush(StudioTheme::withOpacity(StudioTheme::indigoLight(), 0.35));
        painter.setPen(QPen(StudioTheme::indigoLight(), 2));
        painter.drawRect(range);
        painter.setPen(Qt::NoPen);
    }
    // A 2 px rounded ring around the clip while the deck has keyboard focus.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(StudioTheme::indigoLight(), 2));
        painter.drawRoundedRect(QRectF(1, top - 1, right - 2, G::clipHeight + 2), 8, 8);
        painter.setPen(Qt::NoPen);
    }
}

// Converts a press or left-drag on a button into deck coordinates and scrubs there. It returns the
// base filter's result, so the button still receives the event. Releases are not handled and drag_
// is untouched, so a button can never start a trim or a selection.
bool TimelineDeck::eventFilter(QObject* watched, QEvent* event) {
    // The deck's buttons take part in the scrub: their presses and drags move the playhead too,
    // and the button still gets the event for its own tap.
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool move = event->type() == QEvent::MouseMove;
    if ((press || move) && watched->isWidgetType()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool left =
            press ? mouse->button() == Qt::LeftButton : (mouse->buttons() & Qt::LeftButton) != 0;
        if (left) scrubAt(static_cast<QWidget*>(watched)->mapTo(this, mouse->position()).x());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace lumaquill
