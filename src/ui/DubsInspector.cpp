/*
 * Builds the Dubs page once and then keeps it in step with the studio through its signals. A
 * change to the dub language list rebuilds the tile grid, a change to the guide steps rebuilds the
 * step rows, and a change to the active language, engine activity or English dub setting re-runs
 * refresh to restyle what is already there. Both rebuilds reuse the widgets they already have and
 * only add or drop the difference. refreshLanguages ends with refresh so that new tiles come up
 * with the right active mark.
 */
#include "ui/DubsInspector.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "studio/StudioViewModel.h"
#include "ui/FocusChain.h"
#include "ui/GuideStepRow.h"
#include "ui/IndigoToggleRow.h"
#include "ui/InspectorParts.h"
#include "ui/LanguageTile.h"
#include "ui/StudioActions.h"
#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;
namespace parts = inspector_parts;

// The tile grid's column count, used both for the column stretches and for turning a tile's index
// into a grid cell.
constexpr int kColumns = 3;

// Removes the widgets past `count` (deleted later: one of them may be handling its own tap) and
// adds new ones made by `make` up to `count`.
template <typename Row, typename Make>
void resizeRows(std::vector<Row*>& rows, std::size_t count, Make make) {
    while (rows.size() > count) {
        // Rows are dropped from the back, so the ones kept are reused in place: with 5 rows and a
        // count of 3, rows 3 and 4 go; with a count of 7, make is called with 5 and then 6.
        Row* row = rows.back();
        rows.pop_back();
        row->hide();
        // Hiding the row and taking it out of its parent removes it from the page at once, even
        // though it is only deleted later.
        row->setParent(nullptr);
        row->deleteLater();
    }
    while (rows.size() < count) rows.push_back(make(rows.size()));
}

}  // namespace

DubsInspector::DubsInspector(StudioViewModel& studio, bool staticSnapshotMode, QWidget* parent)
    : QWidget(parent), studio_(studio) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);

    page->addWidget(parts::label(QStringLiteral("9-Language Local Dubs"), 13, Weight::semibold,
                                 StudioTheme::inkPrimary()));

    grid_ = new QWidget;
    auto* grid = new QGridLayout(grid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Equal stretch on every column, so the three tiles of a row share the width evenly.
    for (int column = 0; column < kColumns; ++column) grid->setColumnStretch(column, 1);
    page->addWidget(grid_);

    // In snapshot mode neither dub button is made; both pointers stay null, which is how refresh
    // knows to stop early.
    if (!staticSnapshotMode) {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        dubActive_ = new StudioButton;
        dubAll_ = new StudioButton;
        for (StudioButton* button : {dubActive_, dubAll_}) {
            // An ignored horizontal size hint with stretch 1 gives the two buttons equal halves of
            // the row whatever their labels, so "Working…" and "Dub FR" keep the same width.
            button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            buttons->addWidget(button, 1);
        }
        dubAll_->setAccessibleName(QStringLiteral("All 9 Local"));
        const StudioActions& actions = StudioActions::of(studio_);
        StudioActions::bind(dubActive_, actions.action(StudioAction::generateActiveDub));
        StudioActions::bind(dubAll_, actions.action(StudioAction::generateAllNineDubs));
        page->addLayout(buttons);
    }

    englishDub_ = new IndigoToggleRow(QStringLiteral("Use English Dub"));
    // The switch only sends the edit; its shown state comes back through useEnglishDubChanged and
    // refresh.
    connect(englishDub_, &IndigoToggleRow::flipped, this,
            [this](bool on) { studio_.edit(edits::SetUseEnglishDub{on}); });
    page->addWidget(englishDub_);
    englishVoiceNote_ = parts::label(QString(), 10.5, Weight::medium, StudioTheme::inkMuted());
    englishVoiceNote_->setWordWrap(true);
    page->addWidget(englishVoiceNote_);

    page->addWidget(parts::divider());

    exportGuide_ = new StudioButton;
    exportGuide_->setFace(parts::textButtonFace(QStringLiteral("Export Guide"), 11.5, Weight::semibold,
                                                StudioTheme::indigoLight()));
    exportGuide_->setAccessibleName(QStringLiteral("Export Guide"));
    StudioActions::bind(exportGuide_, StudioActions::of(studio_).action(StudioAction::exportSOPGuide));
    page->addLayout(parts::spacedRow(
        parts::label(QStringLiteral("Step Guide"), 13, Weight::semibold, StudioTheme::inkPrimary()),
        exportGuide_));

    stepList_ = new QWidget;
    auto* steps = new QVBoxLayout(stepList_);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(6);
    page->addWidget(stepList_);

    connect(&studio_, &StudioViewModel::activeLanguageIDChanged, this, &DubsInspector::refresh);
    connect(&studio_, &StudioViewModel::isProcessingAIChanged, this, &DubsInspector::refresh);
    connect(&studio_, &StudioViewModel::useEnglishDubChanged, this, &DubsInspector::refresh);
    connect(&studio_, &StudioViewModel::dubLanguagesChanged, this, &DubsInspector::refreshLanguages);
    connect(&studio_, &StudioViewModel::sopStepsChanged, this, &DubsInspector::refreshSteps);
    refreshLanguages();
    refreshSteps();
}

void DubsInspector::refreshLanguages() {
    const std::vector<DubLanguage>& languages = studio_.dubLanguages();
    auto* grid = static_cast<QGridLayout*>(grid_->layout());
    resizeRows(tiles_, languages.size(), [this, grid](std::size_t index) {
        auto* tile = new LanguageTile;
        // The language is read from the tile at click time, so a reused tile that later gets
        // another language selects that new one.
        connect(tile, &LanguageTile::clicked, this, [this, tile] {
            studio_.edit(edits::SetActiveLanguage{QString::fromStdString(tile->language().id)});
        });
        // Index to cell with three columns: tile 4 goes to row 1, column 1, and tile 6 to row 2,
        // column 0.
        grid->addWidget(tile, static_cast<int>(index) / kColumns, static_cast<int>(index) % kColumns);
        return tile;
    });
    // Tile i always shows language i, whether it was just made or reused.
    for (std::size_t i = 0; i < languages.size(); ++i) tiles_[i]->setLanguage(languages[i]);
    grid_->setVisible(!languages.empty());
    // Tiles may have been added or removed, so the tab order is rebuilt.
    orderFocusChain(this);
    refresh();
}

void DubsInspector::refreshSteps() {
    const std::vector<SOPStep>& steps = studio_.sopSteps();
    auto* layout = static_cast<QVBoxLayout*>(stepList_->layout());
    resizeRows(stepRows_, steps.size(), [this, layout](std::size_t) {
        auto* row = new GuideStepRow;
        connect(row, &GuideStepRow::clicked, this,
                [this, row] { studio_.setCurrentTime(row->step().timestamp); });
        layout->addWidget(row);
        return row;
    });
    for (std::size_t i = 0; i < steps.size(); ++i) stepRows_[i]->setStep(steps[i]);
    stepList_->setVisible(!steps.empty());
    orderFocusChain(this);
}

void DubsInspector::refresh() {
    const QString active = studio_.activeLanguageID();
    // A tile is marked active only when its language id matches the studio's active id exactly.
    for (LanguageTile* tile : tiles_) tile->setActive(QString::fromStdString(tile->language().id) == active);
    englishDub_->setOn(studio_.useEnglishDub());
    englishVoiceNote_->setText(studio_.useEnglishDub()
                                   ? QStringLiteral("English exports speak the English dub.")
                                   : QStringLiteral("English exports speak your own voice."));
    if (!dubActive_) return;

    const bool busy = studio_.isProcessingAI();
    // The label follows the active id, for example "fr" gives "Dub FR", and reads "Working…" while
    // an engine action runs; both faces are rebuilt on each refresh.
    StudioButton::Face left = parts::actionFace(
        busy ? QStringLiteral("Working…") : QStringLiteral("Dub ") + active.toUpper(), 30, 7,
        StudioTheme::inkPrimary(), StudioTheme::controlBg(), StudioTheme::hairlineStrong());
    left.textSize = 11.5;
    left.textWeight = Weight::semibold;
    dubActive_->setFace(left);
    // The accessible name follows the label, so it also changes to "Working…" while busy.
    dubActive_->setAccessibleName(left.text);
    StudioButton::Face right = parts::actionFace(QStringLiteral("All 9 Local"), 30, 7, Qt::white,
                                                 StudioTheme::indigo(), StudioTheme::indigoLight());
    right.textSize = 11.5;
    right.textWeight = Weight::semibold;
    dubAll_->setFace(right);
}

}  // namespace lumaquill
