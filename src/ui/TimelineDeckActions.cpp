/*
 * Builds the deck's editing actions once and keeps their enabled and checked states in step with
 * the studio through refresh, which runs on each listed studio signal and once at the end of
 * construction. A triggered action becomes a studio edit (split, speed, speed sound, reset zooms)
 * or a call on the deck's zoom lane. The speed items read the deck's selection when they fire, not
 * when the menu opened.
 */
#include "ui/TimelineDeckActions.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <algorithm>
#include <cmath>

#include "studio/StudioViewModel.h"
#include "studio/ZoomBlocks.h"
#include "ui/StudioTheme.h"
#include "ui/TimelineDeck.h"

namespace lumaquill {

// The comparison is exact, so only 1 itself reads "Normal Speed". QString::number's default format
// drops trailing zeros: 1.5 gives "1.5×" and 2 gives "2×".
QString TimelineDeckActions::speedTitle(double speed) {
    if (speed == 1) return QStringLiteral("Normal Speed");
    return QString::number(speed) + QStringLiteral("×");
}

TimelineDeckActions::TimelineDeckActions(StudioViewModel& studio, TimelineDeck& deck)
    : QObject(&deck), studio_(studio), deck_(deck) {
    split_ = new QAction(QStringLiteral("Split at Playhead"), this);
    split_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(split_, &QAction::triggered, this,
            [this] { studio_.edit(edits::SplitClip{studio_.currentTime()}); });

    speedMenu_ = new QMenu(QStringLiteral("Speed"), &deck_);
    speedMenu_->setStyleSheet(StudioTheme::menuStyleSheet());
    // Normal Speed goes after the choices, so it is last both in speeds_ and in the menu, behind
    // its own separator.
    std::vector<double> speeds(SpeedRange::choices.begin(), SpeedRange::choices.end());
    speeds.push_back(1);
    for (double speed : speeds) {
        if (speed == 1) speedMenu_->addSeparator();
        QAction* action = speedMenu_->addAction(speedTitle(speed));
        action->setData(speed);
        connect(action, &QAction::triggered, this, [this, speed] {
            // With no selection at trigger time the item does nothing. The speed is captured by
            // value per item.
            if (const auto& range = deck_.selection())
                studio_.edit(edits::SetSpeed{range->first, range->second, speed});
        });
        speeds_.push_back(action);
    }
    speedMenu_->addSeparator();
    // The group is exclusive, so checking one sound item unchecks the other; refresh then sets
    // both from the studio's choice.
    auto* sound = new QActionGroup(this);
    keepPitch_ = speedMenu_->addAction(QStringLiteral("Keep Sound Pitch"));
    muteAbove2x_ = speedMenu_->addAction(QStringLiteral("Mute Sound Above 2×"));
    for (auto [action, choice] :
         {std::pair{keepPitch_, SpeedSound::keepPitch}, std::pair{muteAbove2x_, SpeedSound::muteAbove2x}}) {
        action->setCheckable(true);
        sound->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, choice] { studio_.edit(edits::SetSpeedSound{choice}); });
    }

    addZoom_ = new QAction(QStringLiteral("Add Zoom at Playhead"), this);
    addZoom_->setShortcut(QKeySequence(Qt::Key_Z));
    // Z is a plain letter: it adds a zoom only while the deck has the keyboard.
    addZoom_->setShortcutContext(Qt::WidgetShortcut);
    // A WidgetShortcut is only heard on a widget the action has been added to, so without this Z
    // would never fire.
    deck_.addAction(addZoom_);
    connect(addZoom_, &QAction::triggered, this, &TimelineDeckActions::addZoomAtPlayhead);
    deleteZoom_ = new QAction(QStringLiteral("Delete Zoom"), this);
    connect(deleteZoom_, &QAction::triggered, this, [this] { deck_.zoomLane().deleteSelected(); });
    zoomDepthMenu_ = new QMenu(QStringLiteral("Zoom Depth"), &deck_);
    zoomDepthMenu_->setStyleSheet(StudioTheme::menuStyleSheet());
    for (double depth : TimelineZoomLane::depthChoices) {
        QAction* action = zoomDepthMenu_->addAction(QString::number(depth) + QStringLiteral("×"));
        action->setCheckable(true);
        action->setData(depth);
        connect(action, &QAction::triggered, this,
                [this, depth] { deck_.zoomLane().setSelectedDepth(depth); });
    }
    resetZooms_ = new QAction(QStringLiteral("Reset Zooms to Automatic"), this);
    connect(resetZooms_, &QAction::triggered, this, [this] { studio_.edit(edits::ResetZoomsToAutomatic{}); });

    // The deck's own selection is not among these signals, so a changed selection reaches refresh
    // only through another call.
    for (auto signal : {&StudioViewModel::currentTimeChanged, &StudioViewModel::durationChanged,
                        &StudioViewModel::speedRangesChanged, &StudioViewModel::speedSoundChanged,
                        &StudioViewModel::splitsChanged, &StudioViewModel::zoomBlocksChanged,
                        &StudioViewModel::zoomSegmentsChanged, &StudioViewModel::selectedZoomBlockChanged}) {
        connect(&studio_, signal, this, &TimelineDeckActions::refresh);
    }
    refresh();
}

QAction* TimelineDeckActions::speedAction(double speed) const {
    // Exact equality on the stored data, which holds the same doubles used to build the items; the
    // first match wins.
    const auto hit = std::find_if(speeds_.begin(), speeds_.end(),
                                  [&](const QAction* action) { return action->data().toDouble() == speed; });
    return hit == speeds_.end() ? nullptr : *hit;
}

void TimelineDeckActions::addZoomCommands(QMenu& menu) const {
    menu.addAction(addZoom_);
    menu.addAction(deleteZoom_);
    menu.addMenu(zoomDepthMenu_);
    menu.addSeparator();
    menu.addAction(resetZooms_);
}

// A user block containing the playhead (start inclusive, end exclusive) is selected instead of
// adding an overlapping one. With a block from 2 to 5 s, t = 5 falls outside it and adds a new
// block.
void TimelineDeckActions::addZoomAtPlayhead() {
    const double t = studio_.currentTime();
    for (const SpringZoomSegment& own : studio_.zoomBlocks()) {
        if (own.startTime <= t && t < own.endTime) {
            studio_.setSelectedZoomBlock(own.id);
            return;
        }
    }
    const CameraFrameState camera = studio_.currentCameraState();
    const SpringZoomSegment block = zoom_blocks::blockAt(
        t, studio_.duration(), studio_.zoomSettings().maxZoom, camera.cursorX, camera.cursorY);
    // The new block is selected only when the studio accepted the edit.
    if (studio_.edit(edits::AddZoomBlock{block})) studio_.setSelectedZoomBlock(block.id);
}

void TimelineDeckActions::refresh() {
    const double t = studio_.currentTime();
    // Enabled strictly inside the take: at t = 0 or t = duration it is off, and with duration 0 it
    // is never on.
    split_->setEnabled(t > 0 && t < studio_.duration());
    const auto& range = deck_.selection();
    // Both comparisons are strict, so a speed range that only touches the selection's edge (its
    // end equal to the selection's start) does not count as overlapping.
    const bool overlapsSpeed =
        range &&
        std::any_of(studio_.speedRanges().begin(), studio_.speedRanges().end(), [&](const SpeedRange& s) {
            return s.startTime < range->second && range->first < s.endTime;
        });
    for (QAction* action : speeds_)
        action->setEnabled(action->data().toDouble() == 1 ? overlapsSpeed : range.has_value());
    keepPitch_->setChecked(studio_.speedSound() == SpeedSound::keepPitch);
    muteAbove2x_->setChecked(studio_.speedSound() == SpeedSound::muteAbove2x);
    const std::optional<SpringZoomSegment> block = studio_.selectedZoomSegment();
    addZoom_->setEnabled(studio_.duration() > 0);
    deleteZoom_->setEnabled(block.has_value());
    zoomDepthMenu_->setEnabled(block.has_value());
    for (QAction* action : zoomDepthMenu_->actions())
        action->setChecked(block && std::abs(block->targetZoom - action->data().toDouble()) < 0.005);
    // Enabled while the user has blocks of their own or has hidden automatic ones.
    resetZooms_->setEnabled(!studio_.zoomBlocks().empty() || !studio_.hiddenAutoZooms().empty());
}

}  // namespace lumaquill
