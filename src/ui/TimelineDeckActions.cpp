#include "ui/TimelineDeckActions.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <algorithm>

#include "studio/StudioViewModel.h"
#include "ui/TimelineDeck.h"

namespace lumaquill {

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
    std::vector<double> speeds(SpeedRange::choices.begin(), SpeedRange::choices.end());
    speeds.push_back(1);
    for (double speed : speeds) {
        if (speed == 1) speedMenu_->addSeparator();
        QAction* action = speedMenu_->addAction(speedTitle(speed));
        action->setData(speed);
        connect(action, &QAction::triggered, this, [this, speed] {
            if (const auto& range = deck_.selection())
                studio_.edit(edits::SetSpeed{range->first, range->second, speed});
        });
        speeds_.push_back(action);
    }
    speedMenu_->addSeparator();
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

    for (auto signal : {&StudioViewModel::currentTimeChanged, &StudioViewModel::durationChanged,
                        &StudioViewModel::speedRangesChanged, &StudioViewModel::speedSoundChanged,
                        &StudioViewModel::splitsChanged}) {
        connect(&studio_, signal, this, &TimelineDeckActions::refresh);
    }
    refresh();
}

QAction* TimelineDeckActions::speedAction(double speed) const {
    const auto hit = std::find_if(speeds_.begin(), speeds_.end(),
                                  [&](const QAction* action) { return action->data().toDouble() == speed; });
    return hit == speeds_.end() ? nullptr : *hit;
}

void TimelineDeckActions::refresh() {
    const double t = studio_.currentTime();
    split_->setEnabled(t > 0 && t < studio_.duration());
    const auto& range = deck_.selection();
    const bool overlapsSpeed =
        range &&
        std::any_of(studio_.speedRanges().begin(), studio_.speedRanges().end(), [&](const SpeedRange& s) {
            return s.startTime < range->second && range->first < s.endTime;
        });
    for (QAction* action : speeds_)
        action->setEnabled(action->data().toDouble() == 1 ? overlapsSpeed : range.has_value());
    keepPitch_->setChecked(studio_.speedSound() == SpeedSound::keepPitch);
    muteAbove2x_->setChecked(studio_.speedSound() == SpeedSound::muteAbove2x);
}

}  // namespace lumaquill
