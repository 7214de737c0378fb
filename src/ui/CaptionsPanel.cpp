/*
 * Builds the captions page: a header with the language menu, a hint shown when there are no
 * captions, one CaptionSegmentRow per segment of the active language, and four action buttons.
 * Studio changes to captions or languages run refresh, which restyles the language button and
 * calls refreshRows, which ends in refreshPlayhead. A playhead move runs only refreshPlayhead. A
 * row's reports become studio edits addressed by the active language ID and the row's position in
 * rows_, which mirrors the segment order.
 */
#include "ui/CaptionsPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>

#include "studio/StudioViewModel.h"
#include "ui/CaptionSegmentRow.h"
#include "ui/FocusChain.h"
#include "ui/InspectorParts.h"
#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;
namespace parts = inspector_parts;

StudioButton::Face smallActionFace(const QString& text) {
    // The shared action face, then a smaller semibold label so the longer labels fit two to a row.
    StudioButton::Face face = parts::actionFace(text, 28, 7, StudioTheme::inkPrimary(),
                                                StudioTheme::controlBg(), StudioTheme::hairlineStrong());
    face.textSize = 11.5;
    face.textWeight = Weight::semibold;
    return face;
}

StudioButton* addButton(QHBoxLayout* row, const QString& text) {
    auto* button = new StudioButton;
    // The size hint is ignored horizontally and each button has stretch 1, so both buttons in a
    // row get equal width whatever their labels.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setFace(smallActionFace(text));
    button->setAccessibleName(text);
    row->addWidget(button, 1);
    return button;
}

}  // namespace

CaptionsPanel::CaptionsPanel(StudioViewModel& studio, QWidget* parent) : QWidget(parent), studio_(studio) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(10);

    language_ = new StudioButton;
    connect(language_, &StudioButton::clicked, this, &CaptionsPanel::chooseLanguage);
    page->addLayout(parts::spacedRow(
        parts::label(QStringLiteral("Captions"), 13, Weight::semibold, StudioTheme::inkPrimary()),
        language_));

    hint_ = parts::label(QString(), 11, Weight::medium, StudioTheme::inkMuted());
    hint_->setWordWrap(true);
    hint_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    page->addWidget(hint_);

    list_ = new QWidget;
    auto* list = new QVBoxLayout(list_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    page->addWidget(list_);

    auto* segmentEdits = new QHBoxLayout;
    segmentEdits->setSpacing(6);
    split_ = addButton(segmentEdits, QStringLiteral("Split at Playhead"));
    join_ = addButton(segmentEdits, QStringLiteral("Join with Next"));
    page->addLayout(segmentEdits);
    auto* scripts = new QHBoxLayout;
    scripts->setSpacing(6);
    copyEnglish_ = addButton(scripts, QStringLiteral("Copy English"));
    import_ = addButton(scripts, QStringLiteral("Import Captions…"));
    page->addLayout(scripts);

    connect(split_, &StudioButton::clicked, this, [this] {
        // Split and join act on the segment under the playhead. Without one they do nothing, as
        // refreshPlayhead also keeps them disabled.
        if (const auto index = segmentAtPlayhead())
            studio_.edit(edits::SplitCaption{lang(), *index, studio_.currentTime()});
    });
    connect(join_, &StudioButton::clicked, this, [this] {
        if (const auto index = segmentAtPlayhead()) studio_.edit(edits::JoinCaptions{lang(), *index});
    });
    connect(copyEnglish_, &StudioButton::clicked, this,
            [this] { studio_.edit(edits::CopyEnglishCaptions{lang()}); });
    connect(import_, &StudioButton::clicked, this, [this] { studio_.importCaptions(); });

    for (auto signal : {&StudioViewModel::captionsChanged, &StudioViewModel::activeLanguageIDChanged,
                        &StudioViewModel::dubLanguagesChanged}) {
        connect(&studio_, signal, this, &CaptionsPanel::refresh);
    }
    connect(&studio_, &StudioViewModel::currentTimeChanged, this, &CaptionsPanel::refreshPlayhead);
    // Fills the header, rows and hint before the first studio signal arrives.
    refresh();
}

std::string CaptionsPanel::lang() const { return studio_.activeLanguageID().toStdString(); }

std::optional<std::size_t> CaptionsPanel::segmentAtPlayhead() const {
    const auto found = studio_.captions().find(lang());
    if (found == studio_.captions().end()) return std::nullopt;
    const double t = studio_.currentTime();
    const std::vector<CaptionSegment>& segments = found->second;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Intervals are half-open and the first match wins. With segments 0–2 and 2–4, t = 2 gives
        // index 1 and t = 4 gives none.
        if (segments[i].startTime <= t && t < segments[i].endTime) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> CaptionsPanel::indexOf(const CaptionSegmentRow* row) const {
    const auto found = std::find(rows_.begin(), rows_.end(), row);
    if (found == rows_.end()) return std::nullopt;
    // A row already removed from rows_ gives none, so its late reports are ignored.
    return static_cast<std::size_t>(found - rows_.begin());
}

void CaptionsPanel::refresh() {
    const DubLanguage language = studio_.activeLanguage();
    StudioButton::Face face = parts::textButtonFace(QString::fromStdString(language.name), 11.5,
                                                    Weight::semibold, StudioTheme::indigoLight());
    face.trailing = StudioButton::Symbol{StudioSymbol::chevronDown, 9, Weight::semibold};
    face.spacing = 4;
    language_->setFace(face);
    language_->setAccessibleName(QStringLiteral("Caption language"));
    refreshRows();
}

void CaptionsPanel::refreshRows() {
    const auto found = studio_.captions().find(lang());
    // A language with no captions entry is treated as an empty list.
    static const std::vector<CaptionSegment> none;
    const std::vector<CaptionSegment>& segments = found != studio_.captions().end() ? found->second : none;
    auto* layout = static_cast<QVBoxLayout*>(list_->layout());
    // Rows are kept and refilled; a row that goes is deleted later, as it may be reporting an edit.
    while (rows_.size() > segments.size()) {
        CaptionSegmentRow* row = rows_.back();
        rows_.pop_back();
        layout->removeWidget(row);
        row->hide();
        // Detaching the row takes it out of the panel and its focus order at once, while its
        // deletion waits.
        row->setParent(nullptr);
        row->deleteLater();
    }
    while (rows_.size() < segments.size()) {
        auto* row = new CaptionSegmentRow;
        connect(row, &CaptionSegmentRow::pressed, this, [this, row] {
            // Each report looks up the row's current index instead of capturing one, since rows
            // are reused as segments shift.
            if (indexOf(row)) studio_.setCurrentTime(row->segment().startTime);
        });
        connect(row, &CaptionSegmentRow::textEdited, this, [this, row](const QString& text) {
            if (const auto index = indexOf(row))
                studio_.edit(edits::SetCaptionText{lang(), *index, text.toStdString()});
        });
        connect(row, &CaptionSegmentRow::timesEdited, this, [this, row](double start, double end) {
            if (const auto index = indexOf(row))
                studio_.edit(edits::SetCaptionTimes{lang(), *index, start, end});
        });
        layout->addWidget(row);
        rows_.push_back(row);
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Only changed segments are refilled. setSegment closes any open editor, so rows whose
        // segment stayed the same keep their edit.
        if (rows_[i]->segment() != segments[i]) rows_[i]->setSegment(segments[i]);
    }
    list_->setVisible(!segments.empty());
    // Called after rows are added or removed so that the panel's focus order is set again.
    orderFocusChain(this);

    const bool english = lang() == "en";
    const auto englishSegments = studio_.captions().find("en");
    const bool hasEnglish = englishSegments != studio_.captions().end() && !englishSegments->second.empty();
    // The hint text only matters while it is visible, so it is set only for an empty list.
    if (segments.empty()) {
        hint_->setText(
            english
                ? QStringLiteral("No captions yet: run Clean & Cut or Transcribe Voice")
                : QStringLiteral("No script for ") + QString::fromStdString(studio_.activeLanguage().name) +
                      QStringLiteral(" yet: copy the English captions to translate them, or import a "
                                     "caption file"));
    }
    hint_->setVisible(segments.empty());
    // Copying is allowed only into a non-English language that has no captions, while English has
    // at least one segment.
    copyEnglish_->setEnabled(!english && segments.empty() && hasEnglish);
    // The tooltip names the first condition that blocks copying, and is empty when the button is
    // enabled.
    copyEnglish_->setToolTip(english             ? QStringLiteral("These are the English captions")
                             : !segments.empty() ? QStringLiteral("This language has its own captions")
                             : !hasEnglish       ? QStringLiteral("No English captions yet")
                                                 : QString());
    refreshPlayhead();
}

void CaptionsPanel::refreshPlayhead() {
    const std::optional<std::size_t> index = segmentAtPlayhead();
    // Exactly the row under the playhead is marked active, or none.
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->setActive(index == i);
    const auto found = studio_.captions().find(lang());
    const double t = studio_.currentTime();
    // Split needs the playhead strictly after the segment's start. For a segment from 1.0 to 3.0,
    // t = 1.0 keeps it disabled and t = 1.5 enables it.
    split_->setEnabled(index && t > found->second[*index].startTime);
    // Join needs a following segment to join with.
    join_->setEnabled(index && *index + 1 < found->second.size());
}

void CaptionsPanel::chooseLanguage() {
    QMenu menu(this);
    for (const DubLanguage& language : studio_.dubLanguages()) {
        QAction* action = menu.addAction(QString::fromStdString(language.name + " · " + language.nativeName));
        action->setCheckable(true);
        // A check mark shows the active language.
        action->setChecked(QString::fromStdString(language.id) == studio_.activeLanguageID());
        const QString id = QString::fromStdString(language.id);
        connect(action, &QAction::triggered, this,
                [this, id] { studio_.edit(edits::SetActiveLanguage{id}); });
    }
    // Opens modally just below the language button. The menu and its actions are destroyed when
    // this returns.
    menu.exec(language_->mapToGlobal(QPoint(0, language_->height())));
}

}  // namespace lumaquill
