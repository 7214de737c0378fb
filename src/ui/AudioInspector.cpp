/*
 * Builds the Audio inspector page over a StudioViewModel and keeps it in step with it. Every
 * switch and cut row only asks the view model for an edit. The view model's change signals then
 * call refresh, refreshCuts or refreshManualCuts, which reread its state and set the widgets, so
 * the widgets show what the model holds rather than what was clicked. Each of the two cut lists
 * keeps a pool of rows that grows or shrinks with the number of cuts and is refilled in place.
 */
#include "ui/AudioInspector.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "studio/ProofFigures.h"
#include "studio/StudioViewModel.h"
#include "ui/CaptionsPanel.h"
#include "ui/FillerCutRow.h"
#include "ui/FocusChain.h"
#include "ui/IndigoToggleRow.h"
#include "ui/InspectorParts.h"
#include "ui/StudioActions.h"
#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;
namespace parts = inspector_parts;

}  // namespace

AudioInspector::AudioInspector(StudioViewModel& studio, bool staticSnapshotMode, QWidget* parent)
    : QWidget(parent), studio_(studio) {
    // The page paints no background of its own, so whatever lies beneath shows through.
    setAttribute(Qt::WA_NoSystemBackground, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);

    autoCut_ = new IndigoToggleRow(QStringLiteral("Auto-Cut Pauses"));
    connect(autoCut_, &IndigoToggleRow::flipped, this,
            [this](bool on) { studio_.edit(edits::SetAutoCutFillers{on}); });
    page->addWidget(autoCut_);

    // Proposed cuts and hand-made cuts live in separate containers, so each list can be hidden as
    // a whole when it is empty.
    cutList_ = new QWidget;
    auto* cuts = new QVBoxLayout(cutList_);
    cuts->setContentsMargins(0, 0, 0, 0);
    cuts->setSpacing(6);
    page->addWidget(cutList_);
    manualList_ = new QWidget;
    auto* manual = new QVBoxLayout(manualList_);
    manual->setContentsMargins(0, 0, 0, 0);
    manual->setSpacing(6);
    page->addWidget(manualList_);

    page->addWidget(parts::divider());

    studioVoice_ = new IndigoToggleRow(QStringLiteral("Studio Voice"));
    connect(studioVoice_, &IndigoToggleRow::flipped, this,
            [this](bool on) { studio_.edit(edits::SetStudioVoice{on}); });
    page->addWidget(studioVoice_);
    // What the engine measured when it cleaned the voice ("—" for what it has not measured).
    figures_ = parts::label(QString(), 10.5, Weight::medium, StudioTheme::inkMuted());
    figures_->setWordWrap(true);
    page->addWidget(figures_);

    captions_ = new IndigoToggleRow(QStringLiteral("Show Captions"));
    connect(captions_, &IndigoToggleRow::flipped, this,
            [this](bool on) { studio_.edit(edits::SetShowCaptions{on}); });
    page->addWidget(captions_);

    // In snapshot mode clean_ and transcribe_ stay null, and refresh checks for that before
    // touching them.
    if (!staticSnapshotMode) {
        clean_ = new StudioButton;
        clean_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        clean_->setAccessibleName(QStringLiteral("Run Local Clean & Cut"));
        // Clicks go through the studio's shared runLocalAudioClean action; this page sets only the
        // button's face, in refresh.
        StudioActions::bind(clean_, StudioActions::of(studio_).action(StudioAction::runLocalAudioClean));
        page->addWidget(clean_);

        transcribe_ = new StudioButton;
        transcribe_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        transcribe_->setAccessibleName(QStringLiteral("Transcribe Voice"));
        StudioActions::bind(transcribe_, StudioActions::of(studio_).action(StudioAction::transcribeVoice));
        page->addWidget(transcribe_);
    }

    page->addWidget(parts::divider());
    captionList_ = new CaptionsPanel(studio_);
    page->addWidget(captionList_);

    // Any of these five signals redraws the switches, the figures and the buttons. The cut lists
    // are rebuilt only on their own two signals.
    for (auto signal : {&StudioViewModel::autoCutFillersChanged, &StudioViewModel::deepFilterEnabledChanged,
                        &StudioViewModel::showCaptionsChanged, &StudioViewModel::isProcessingAIChanged,
                        &StudioViewModel::proofChanged}) {
        connect(&studio_, signal, this, &AudioInspector::refresh);
    }
    connect(&studio_, &StudioViewModel::fillerCutsChanged, this, &AudioInspector::refreshCuts);
    connect(&studio_, &StudioViewModel::manualCutsChanged, this, &AudioInspector::refreshManualCuts);
    // Runs once so the page matches the model before any signal arrives.
    refresh();
    refreshCuts();
    refreshManualCuts();
}

void AudioInspector::refresh() {
    autoCut_->setOn(studio_.autoCutFillers());
    studioVoice_->setOn(studio_.deepFilterEnabled());
    captions_->setOn(studio_.showCaptions());
    figures_->setText(proofFiguresText(studio_.proof()));
    if (clean_) {
        const bool busy = studio_.isProcessingAI();
        // The face is rebuilt on every refresh because its text follows isProcessingAI: while
        // busy, the button reads "Cleaning Audio…".
        StudioButton::Face face = parts::actionFace(
            busy ? QStringLiteral("Cleaning Audio…") : QStringLiteral("Run Local Clean & Cut"), 32, 8,
            StudioTheme::inkPrimary(), StudioTheme::controlBg(), StudioTheme::hairlineStrong());
        face.textSize = 12;
        face.textWeight = Weight::semibold;
        face.leading = StudioButton::Symbol{StudioSymbol::wandAndStars, 11.5, Weight::semibold};
        clean_->setFace(face);
    }
    if (transcribe_) {
        StudioButton::Face face =
            parts::actionFace(QStringLiteral("Transcribe Voice"), 28, 8, StudioTheme::inkSecondary(),
                              StudioTheme::controlBg(), StudioTheme::hairline());
        face.textSize = 11.5;
        face.textWeight = Weight::medium;
        transcribe_->setFace(face);
    }
}

void AudioInspector::refreshCuts() {
    const std::vector<FillerCutRegion>& cuts = studio_.fillerCuts();
    auto* layout = static_cast<QVBoxLayout*>(cutList_->layout());
    // Rows are kept and refilled; only a change in the number of cuts adds or removes rows. A row
    // that goes is deleted later, since it may be the one whose tap is being handled.
    while (cutRows_.size() > cuts.size()) {
        FillerCutRow* row = cutRows_.back();
        cutRows_.pop_back();
        layout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    while (cutRows_.size() < cuts.size()) {
        auto* row = new FillerCutRow;
        // The lambda captures the row rather than an index, so flipCut finds the row's current
        // position at tap time and a reused row stays correct.
        connect(row, &FillerCutRow::clicked, this, [this, row] { flipCut(row); });
        layout->addWidget(row);
        cutRows_.push_back(row);
    }
    // Row i always shows cut i; a reused row just takes the new values.
    for (std::size_t i = 0; i < cuts.size(); ++i) cutRows_[i]->setCut(cuts[i]);
    cutList_->setVisible(!cuts.empty());
    // Runs after every rebuild, because rows may have been added or removed above.
    orderFocusChain(this);
}

void AudioInspector::flipCut(FillerCutRow* row) {
    const auto found = std::find(cutRows_.begin(), cutRows_.end(), row);
    // A row that has already been taken out of cutRows_ and is waiting for deletion is not found,
    // so a tap from it does nothing.
    if (found == cutRows_.end()) return;
    const auto index = static_cast<std::size_t>(found - cutRows_.begin());
    const std::vector<FillerCutRegion>& cuts = studio_.fillerCuts();
    // Guards against fillerCuts having shrunk before refreshCuts ran. Otherwise the edit flips
    // that cut: if cut 2 is enabled, this sends SetCutEnabled{2, false}.
    if (index >= cuts.size()) return;
    studio_.edit(edits::SetCutEnabled{index, !cuts[index].enabled});
}

void AudioInspector::refreshManualCuts() {
    const std::vector<ManualCut>& cuts = studio_.manualCuts();
    auto* layout = static_cast<QVBoxLayout*>(manualList_->layout());
    while (manualRows_.size() > cuts.size()) {
        FillerCutRow* row = manualRows_.back();
        manualRows_.pop_back();
        layout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    while (manualRows_.size() < cuts.size()) {
        auto* row = new FillerCutRow;
        connect(row, &FillerCutRow::clicked, this, [this, row] {
            const auto found = std::find(manualRows_.begin(), manualRows_.end(), row);
            const auto index = static_cast<std::size_t>(found - manualRows_.begin());
            const std::vector<ManualCut>& current = studio_.manualCuts();
            if (index >= current.size()) return;
            // Manual cuts are switched by their id, not by their position.
            studio_.edit(edits::SetManualCutEnabled{current[index].id, !current[index].enabled});
        });
        layout->addWidget(row);
        manualRows_.push_back(row);
    }
    // A manual cut is drawn as a proposed one is, with "cut" as its badge.
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        // The row is always filled with CutReason::filler; only the id, the times and the enabled
        // flag come from the manual cut.
        manualRows_[i]->setCut(FillerCutRegion{cuts[i].id, cuts[i].startTime, cuts[i].endTime, "cut",
                                               CutReason::filler, cuts[i].enabled});
        // Every manual row gets the same accessible name.
        manualRows_[i]->setAccessibleName(QStringLiteral("Manual cut"));
    }
    manualList_->setVisible(!cuts.empty());
    orderFocusChain(this);
}

}  // namespace lumaquill
