/*
 * Keeps one set of QActions per StudioViewModel, created on first use as a child of it, so of()
 * finds it again and it is deleted with the studio. Each action's triggered signal calls one
 * studio command. Four studio state signals rerun refresh, which asks availability about every
 * action and writes its enabled flag, reason property and tooltip. bind mirrors an action onto a
 * custom button through the action's changed signal, so every view follows the same state.
 */
#include "ui/StudioActions.h"

#include <QAction>
#include <QApplication>

#include "studio/StudioViewModel.h"
#include "ui/ExportAsSheet.h"
#include "ui/StudioButton.h"

namespace lumaquill {

namespace {

const QString kExportRunning = QStringLiteral("An export is running");
const QString kRecording = QStringLiteral("Stop the recording first");
const QString kEngineWorking = QStringLiteral("The local engine is still working");
const QString kNoCompositor = QStringLiteral("No compositor could start on this machine");
const QString kNoTake = QStringLiteral("Import or record a video first");
// Dynamic property names: the first carries the unavailable reason from an action to its bound
// buttons, the second keeps a button's own tooltip to restore when the reason clears.
constexpr const char* kReasonProperty = "unavailableReason";
constexpr const char* kOwnToolTipProperty = "ownToolTip";

}  // namespace

QString exportCommandTitle(PreviewCompareMode mode, bool uhd) {
    QString title = QStringLiteral("Export ");
    // The default mode adds no word; any other mode inserts its raw value and a space. E.g. the
    // default mode with uhd false gives "Export MP4…".
    if (mode != PreviewCompareMode::quilled) {
        const std::string_view name = rawValue(mode);
        title += QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QLatin1Char(' ');
    }
    return title + (uhd ? QStringLiteral("4K UHD MP4…") : QStringLiteral("MP4…"));
}

StudioActions& StudioActions::of(StudioViewModel& studio) {
    // Only direct children are searched, which matches the parent the constructor sets; a second
    // call returns the same object.
    if (auto* existing = studio.findChild<StudioActions*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    return *new StudioActions(studio);
}

StudioActions::StudioActions(StudioViewModel& studio) : QObject(&studio), studio_(studio) {
    // The action's parent and the connection's context are both this object, so both end with it;
    // the action is stored at its enum value's index.
    const auto make = [this](StudioAction which, auto command) {
        auto* action = new QAction(this);
        connect(action, &QAction::triggered, this, command);
        actions_[static_cast<std::size_t>(which)] = action;
    };
    // The starter is used only to start a recording when no toggle is pending and a starter is
    // set; a stop, a pending toggle or an empty starter goes straight to the studio.
    make(StudioAction::toggleRecording, [this] {
        if (!studio_.isRecording() && !studio_.isTogglingRecording() && recordingStarter_)
            recordingStarter_();
        else
            studio_.toggleRecording();
    });
    make(StudioAction::exportMP4, [this] { studio_.exportCurrentMP4(false); });
    make(StudioAction::export4KMP4, [this] { studio_.exportCurrentMP4(true); });
    make(StudioAction::exportAs, [this] { ExportAsSheet::present(studio_, QApplication::activeWindow()); });
    make(StudioAction::exportAllNineLanguages, [this] { studio_.exportAllNineLanguages(); });
    make(StudioAction::exportSOPGuide, [this] { studio_.exportSOPMarkdown(); });
    make(StudioAction::exportCaptions, [this] { studio_.exportCaptions(); });
    make(StudioAction::cancelExport, [this] { studio_.cancelExport(); });
    make(StudioAction::runLocalAudioClean, [this] { studio_.runLocalAudioClean(); });
    make(StudioAction::transcribeVoice, [this] { studio_.transcribeVoice(); });
    make(StudioAction::generateActiveDub, [this] { studio_.generateLocalDubs(false); });
    make(StudioAction::generateAllNineDubs, [this] { studio_.generateLocalDubs(true); });

    // Availability also reads compositor() and isEmptyProject(), which are re-read only when one
    // of these four signals fires.
    for (auto signal : {&StudioViewModel::isExportingChanged, &StudioViewModel::isRecordingChanged,
                        &StudioViewModel::isProcessingAIChanged, &StudioViewModel::sourceFrameChanged}) {
        connect(&studio_, signal, this, &StudioActions::refresh);
    }
    refresh();
}

void StudioActions::trigger(StudioAction which) const {
    QAction* chosen = action(which);
    if (chosen->isEnabled()) chosen->trigger();
}

StudioActions::Availability StudioActions::availability(StudioAction which, const StudioViewModel& studio) {
    // Checks run in order and the first that fails gives the reason; e.g. exportMP4 while both
    // exporting and recording reports the running export.
    const auto no = [](const QString& reason) { return Availability{false, reason}; };
    switch (which) {
        case StudioAction::toggleRecording:
            if (studio.isExporting()) return no(kExportRunning);
            return {};
        case StudioAction::exportMP4:
        case StudioAction::export4KMP4:
        case StudioAction::exportAs:
        case StudioAction::exportAllNineLanguages:
            if (studio.isExporting()) return no(kExportRunning);
            if (studio.isRecording()) return no(kRecording);
            if (!studio.compositor()) return no(kNoCompositor);
            if (studio.isEmptyProject()) return no(kNoTake);
            return {};
        case StudioAction::exportSOPGuide:
        case StudioAction::exportCaptions:
            if (studio.isRecording()) return no(kRecording);
            if (studio.isEmptyProject()) return no(kNoTake);
            return {};
        case StudioAction::cancelExport:
            if (!studio.isExporting()) return no(QStringLiteral("No export is running"));
            return {};
        case StudioAction::runLocalAudioClean:
        case StudioAction::transcribeVoice:
        case StudioAction::generateActiveDub:
        case StudioAction::generateAllNineDubs:
            if (studio.isProcessingAI()) return no(kEngineWorking);
            if (studio.isRecording()) return no(kRecording);
            if (studio.isEmptyProject()) return no(kNoTake);
            return {};
    }
    // Only a value outside the enum gets here, and it counts as enabled.
    return {};
}

void StudioActions::refresh() {
    for (StudioAction which : allStudioActions) {
        const Availability state = availability(which, studio_);
        QAction* target = action(which);
        target->setEnabled(state.enabled);
        // The reason property is set before the tooltip, so the changed signal that setToolTip
        // emits lets bound buttons read the new reason.
        target->setProperty(kReasonProperty, state.reason);
        // An enabled action's tooltip is its title (QAction's own default).
        target->setToolTip(state.reason);
    }
}

void StudioActions::bind(StudioButton* button, QAction* action) {
    // The button's tooltip is saved once here; follow overwrites it afterwards, so a tooltip meant
    // for the button has to be set before binding.
    button->setProperty(kOwnToolTipProperty, button->toolTip());
    const auto follow = [button, action] {
        button->setEnabled(action->isEnabled());
        const QString reason = action->property(kReasonProperty).toString();
        button->setToolTip(reason.isEmpty() ? button->property(kOwnToolTipProperty).toString() : reason);
    };
    connect(action, &QAction::changed, button, follow);
    // A click is ignored while the action is disabled.
    connect(button, &StudioButton::clicked, action, [action] {
        if (action->isEnabled()) action->trigger();
    });
    // Copies the current state once, since changed fires only on later changes.
    follow();
}

}  // namespace lumaquill
