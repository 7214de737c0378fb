#pragma once

#include <QWidget>
#include <vector>

class QLabel;

namespace lumaquill {

class CaptionsPanel;
class FillerCutRow;
class IndigoToggleRow;
class StudioButton;
class StudioViewModel;

// The inspector's "Audio" page, top to bottom: the "Auto-Cut Pauses" switch, one row per proposed
// cut (a tap turns that cut on or off), then one row per cut the user made by hand, badged "cut"
// (a tap turns it on or off; auto-cut does not apply to them), a rule, the "Studio Voice" and "Show Captions"
// switches, outside snapshot mode the buttons that run the local clean and cut and the
// transcription, a rule and the "Captions" list (CaptionsPanel).
//
// What rebuilds the timeline: the auto-cut and studio-voice switches and every cut row. "Show
// Captions" does not. The clean button is disabled while an engine action runs, and whenever the
// studio offers no local clean command.
class AudioInspector : public QWidget {
    Q_OBJECT

public:
    AudioInspector(StudioViewModel& studio, bool staticSnapshotMode, QWidget* parent = nullptr);

    IndigoToggleRow* autoCutRow() const { return autoCut_; }
    IndigoToggleRow* studioVoiceRow() const { return studioVoice_; }
    IndigoToggleRow* captionsRow() const { return captions_; }
    const std::vector<FillerCutRow*>& cutRows() const { return cutRows_; }
    const std::vector<FillerCutRow*>& manualCutRows() const { return manualRows_; }
    // None in snapshot mode.
    StudioButton* cleanButton() const { return clean_; }
    // "Transcribe Voice": the English captions from the cleaned voice alone.
    StudioButton* transcribeButton() const { return transcribe_; }
    // The "Captions" list of the active language.
    CaptionsPanel* captionList() const { return captionList_; }

    void refresh();

private:
    void refreshCuts();
    void flipCut(FillerCutRow* row);
    void refreshManualCuts();

    StudioViewModel& studio_;
    IndigoToggleRow* autoCut_ = nullptr;
    QWidget* cutList_ = nullptr;
    std::vector<FillerCutRow*> cutRows_;
    QWidget* manualList_ = nullptr;
    std::vector<FillerCutRow*> manualRows_;
    IndigoToggleRow* studioVoice_ = nullptr;
    IndigoToggleRow* captions_ = nullptr;
    QLabel* figures_ = nullptr;
    StudioButton* clean_ = nullptr;
    StudioButton* transcribe_ = nullptr;
    CaptionsPanel* captionList_ = nullptr;
};

}  // namespace lumaquill
