#pragma once

#include <QWidget>
#include <vector>

class QLabel;

namespace lumaquill {

class GuideStepRow;
class IndigoToggleRow;
class LanguageTile;
class StudioButton;
class StudioViewModel;

// The inspector's "Dubs" page, top to bottom: the "9-Language Local Dubs" heading, one tile per
// dub language (three columns; a tap makes it the active language), outside snapshot mode the
// "Dub XX" and "All 9 Local" buttons, the "Use English Dub" switch (off: the English export speaks
// the user's own cleaned voice; an undoable edit) with a line saying which voice English
// exports speak, a rule, the "Step Guide" row with "Export Guide", and one
// row per guide step (a tap moves the playhead to the step).
//
// The two dub buttons are disabled while an engine action runs; they and "Export Guide" are also
// disabled whenever the studio offers no command for them.
class DubsInspector : public QWidget {
    Q_OBJECT

public:
    DubsInspector(StudioViewModel& studio, bool staticSnapshotMode, QWidget* parent = nullptr);

    const std::vector<LanguageTile*>& languageTiles() const { return tiles_; }
    // None in snapshot mode.
    StudioButton* dubActiveButton() const { return dubActive_; }
    StudioButton* dubAllButton() const { return dubAll_; }
    StudioButton* exportGuideButton() const { return exportGuide_; }
    IndigoToggleRow* englishDubToggle() const { return englishDub_; }
    QLabel* englishVoiceNote() const { return englishVoiceNote_; }
    const std::vector<GuideStepRow*>& stepRows() const { return stepRows_; }

    void refresh();

private:
    void refreshLanguages();
    void refreshSteps();

    StudioViewModel& studio_;
    QWidget* grid_ = nullptr;
    std::vector<LanguageTile*> tiles_;
    StudioButton* dubActive_ = nullptr;
    StudioButton* dubAll_ = nullptr;
    StudioButton* exportGuide_ = nullptr;
    IndigoToggleRow* englishDub_ = nullptr;
    QLabel* englishVoiceNote_ = nullptr;
    QWidget* stepList_ = nullptr;
    std::vector<GuideStepRow*> stepRows_;
};

}  // namespace lumaquill
