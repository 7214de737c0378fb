/*
 * Paints the zoom blocks from the studio's segments and turns mouse presses, drags and keys into
 * studio edits. The only local state is drag_: press sets it, dragTo reads it and release clears
 * it. press opens an edit gesture and release closes it, so all SetZoomBlock edits of one drag
 * fall inside one gesture. Each drag edit is computed from the block as it was at the press plus
 * the total pointer offset, never from the previous drag step.
 */
#include "ui/TimelineZoomLane.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <Qt>
#include <algorithm>
#include <cmath>

#include "studio/EditLimits.h"
#include "studio/StudioViewModel.h"
#include "studio/ZoomBlocks.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using G = TimelineDeckGeometry;

// With 7 pixels, a press within 7 px of either end of a block grabs that end instead of the body.
constexpr double kGripPixels = 7;     // how near an end a press resizes rather than moves
constexpr double kDragThreshold = 3;  // the least movement that edits, in pixels

QColor manualTop() { return QColor(196, 120, 255); }
QColor manualBottom() { return QColor(142, 68, 224); }

}  // namespace

// The block's left edge comes from its start time on the deck's scale, and the geometry turns that
// edge and the block's duration into a width.
QRectF TimelineZoomLane::blockRect(const TimelineDeckGeometry& g, const SpringZoomSegment& block) {
    const double x0 = g.position(block.startTime);
    return QRectF(x0, G::zoomLaneTop, g.zoomBlockWidth(x0, block.endTime - block.startTime),
                  G::zoomLaneHeight);
}

void TimelineZoomLane::paint(QPainter& painter, const TimelineDeckGeometry& g) const {
    const QRectF lane(0, G::zoomLaneTop, g.laneWidth, G::zoomLaneHeight);
    StudioTheme::drawCard(painter, lane, 8, StudioTheme::surfaceBg(), Qt::transparent);

    const QFont font = StudioTheme::font(10.5, StudioTheme::Weight::semibold);
    const QFontMetricsF metrics(font);
    const std::optional<Uuid>& selected = studio_.selectedZoomBlock();
    for (const SpringZoomSegment& segment : studio_.zoomSegments()) {
        const QRectF block = blockRect(g, segment);
        // Blocks whose computed width is zero or negative are neither filled nor labelled.
        if (block.width() <= 0) continue;
        const bool manual = studio_.timeline().isManualZoom(segment.id);
        const bool isSelected = selected && *selected == segment.id;
        QLinearGradient fill(block.topLeft(), block.bottomLeft());
        fill.setColorAt(0, manual ? manualTop() : StudioTheme::indigoLight());
        fill.setColorAt(1, manual ? manualBottom() : StudioTheme::indigo());
        StudioTheme::drawCard(painter, block, 7, fill,
                              isSelected ? QColor(Qt::white) : StudioTheme::withOpacity(Qt::white, 0.16));
        if (isSelected) {
            // A second line inside the border, and a grip at each end.
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(block.adjusted(1, 1, -1, -1), 6, 6);
            painter.setPen(Qt::NoPen);
            painter.setBrush(StudioTheme::withOpacity(Qt::white, 0.95));
            // Each grip is 3 px wide, set 4 px in from the left edge and 7 px in from the right
            // edge, and inset 9 px at top and bottom.
            for (double x : {block.left() + 4, block.right() - 7})
                painter.drawRoundedRect(QRectF(x, block.top() + 9, 3, block.height() - 18), 1.5, 1.5);
        }
        const QString suffix = manual ? QStringLiteral("× Zoom") : QStringLiteral("× Auto Zoom");
        // The label is elided to the block's width less 20 px of padding, never to a negative
        // width. For example, depth 1.8 on an automatic block reads "1.8× Auto Zoom" before
        // eliding.
        const QString label = metrics.elidedText(QString::number(segment.targetZoom, 'f', 1) + suffix,
                                                 Qt::ElideRight, std::max(block.width() - 20, 0.0));
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The text is centred by its measured advance, and its baseline sits half a cap height
        // below the centre, so capitals appear vertically centred.
        painter.drawText(QPointF(block.center().x() - metrics.horizontalAdvance(label) / 2,
                                 block.center().y() + metrics.capHeight() / 2),
                         label);
    }
}

std::optional<SpringZoomSegment> TimelineZoomLane::blockAt(const TimelineDeckGeometry& g, double x) const {
    const std::vector<SpringZoomSegment>& segments = studio_.zoomSegments();
    // The search runs backwards because later segments are painted over earlier ones, so the
    // topmost drawn block wins. Both edges count as inside.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        const QRectF block = blockRect(g, *it);
        if (x >= block.left() && x <= block.right()) return *it;
    }
    return std::nullopt;
}

bool TimelineZoomLane::press(const TimelineDeckGeometry& g, double x) {
    // Any earlier drag is dropped. The selection is written even on a miss, which is how a press
    // between blocks clears it.
    drag_.reset();
    const std::optional<SpringZoomSegment> block = blockAt(g, x);
    studio_.setSelectedZoomBlock(block ? std::optional<Uuid>(block->id) : std::nullopt);
    if (!block) return false;
    const QRectF rect = blockRect(g, *block);
    Grip grip = Grip::body;
    // The start end is tested first. On a block 14 px wide or narrower, every point is therefore a
    // grip: for a 10 px block, the first 7 px resize the start and the last 3 px resize the end.
    if (x <= rect.left() + kGripPixels)
        grip = Grip::start;
    else if (x >= rect.right() - kGripPixels)
        grip = Grip::end;
    drag_ = Drag{*block, grip, x};
    // A gesture opens only when a block was grabbed, which matches release ending one only while
    // drag_ is set.
    studio_.beginEditGesture();
    return true;
}

void TimelineZoomLane::dragTo(const TimelineDeckGeometry& g, double x) {
    if (!drag_) return;
    // Until the pointer has moved 3 px from the press, a click only selects and makes no edit.
    // Once moved is set, coming back inside the threshold still edits.
    if (!drag_->moved && std::abs(x - drag_->pressX) < kDragThreshold) return;
    drag_->moved = true;
    const SpringZoomSegment& from = drag_->original;
    // Seconds per pixel from the scale itself, so a drag past the deck's edge still counts.
    const double delta = (x - drag_->pressX) / (g.position(1.0) - g.position(0.0));
    // The right limit is the take's duration, or the block's own end when the block already
    // reaches past it.
    const double end = std::max(studio_.duration(), from.endTime);
    const double least = zoom_blocks::kMinimumSeconds;
    SpringZoomSegment block = from;
    edits::ZoomBlockChange change = edits::ZoomBlockChange::resize;
    switch (drag_->grip) {
        case Grip::body: {
            // The shift is clamped so the whole block stays within 0 .. end at its original
            // length. For example, a 2–4 s block dragged by −3 s only shifts by −2 s, to 0–2 s.
            const double shift = std::clamp(delta, -from.startTime, end - from.endTime);
            block.startTime = from.startTime + shift;
            block.endTime = from.endTime + shift;
            change = edits::ZoomBlockChange::move;
            break;
        }
        case Grip::start:
            // The start stays at or after 0 and at least kMinimumSeconds before the unchanged end.
            // The end grip below mirrors this rule.
            block.startTime = std::clamp(from.startTime + delta, 0.0, from.endTime - least);
            break;
        case Grip::end:
            block.endTime = std::clamp(from.endTime + delta, from.startTime + least, end);
            break;
    }
    // Each step sends the whole block. The change kind tells the studio whether it was moved or
    // resized.
    studio_.edit(edits::SetZoomBlock{block, change});
}

void TimelineZoomLane::release() {
    if (drag_) studio_.endEditGesture();
    drag_.reset();
}

bool TimelineZoomLane::setSelectedDepth(double depth) {
    std::optional<SpringZoomSegment> block = studio_.selectedZoomSegment();
    if (!block) return false;
    // Depths outside the edit limit, whether from the keys or the menus, are clamped before the
    // edit.
    block->targetZoom = edit_limits::zoomBlockDepth.clamp(depth);
    studio_.edit(edits::SetZoomBlock{*block, edits::ZoomBlockChange::depth});
    return true;
}

bool TimelineZoomLane::deleteSelected() {
    const std::optional<Uuid> selected = studio_.selectedZoomBlock();
    if (!selected) return false;
    studio_.edit(edits::RemoveZoomBlock{*selected});
    return true;
}

bool TimelineZoomLane::key(int key) {
    // Without a selected block, every key is left unhandled. The lookup also supplies the current
    // depth for Up and Down.
    const std::optional<SpringZoomSegment> block = studio_.selectedZoomSegment();
    if (!block) return false;
    switch (key) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            return deleteSelected();
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // Each step adds ±0.1 to the current depth, for example 1.8 → 1.9. setSelectedDepth
            // then clamps the result.
            const double step = key == Qt::Key_Up ? depthStep : -depthStep;
            return setSelectedDepth(block->targetZoom + step);
        }
        case Qt::Key_Escape:
            studio_.setSelectedZoomBlock(std::nullopt);
            return true;
        default:
            return false;
    }
}

}  // namespace lumaquill
