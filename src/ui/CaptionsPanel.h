#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace lumaquill {

class CaptionSegmentRow;
class StudioButton;
class StudioViewModel;

// The "Captions" list of the Audio page: the caption segments of the active language (which is
// also that language's dub script), top to bottom:
//   - a row: "Captions" and a language button naming the active language (a tap offers the dub
//     languages; choosing one makes it the active language);
//   - one CaptionSegmentRow per segment, or a hint while the language has none;
//   - "Split at Playhead" (the segment under the playhead, at the playhead) and "Join with Next"
//     (that segment with the one after it);
//   - "Copy English" (an empty language gets the English segments to translate) and
//     "Import Captions…" (a SubRip or WebVTT file becomes the language's segments).
// A row's press moves the playhead to its segment's start; its edits of text and times go in as
// edit commands (SetCaptionText, SetCaptionTimes, SplitCaption, JoinCaptions, CopyEnglishCaptions,
// SetCaptionScript), each one undo step. The segment under the playhead is outlined.
class CaptionsPanel : public QWidget {
    Q_OBJECT

public:
    explicit CaptionsPanel(StudioViewModel& studio, QWidget* parent = nullptr);

    StudioButton* languageButton() const { return language_; }
    const std::vector<CaptionSegmentRow*>& rows() const { return rows_; }
    QLabel* hint() const { return hint_; }
    StudioButton* splitButton() const { return split_; }
    StudioButton* joinButton() const { return join_; }
    StudioButton* copyEnglishButton() const { return copyEnglish_; }
    StudioButton* importButton() const { return import_; }

    // The index of the segment under the playhead in the active language's list.
    std::optional<std::size_t> segmentAtPlayhead() const;

    void refresh();

private:
    std::string lang() const;
    void refreshRows();
    void refreshPlayhead();
    void chooseLanguage();
    std::optional<std::size_t> indexOf(const CaptionSegmentRow* row) const;

    StudioViewModel& studio_;
    StudioButton* language_ = nullptr;
    QWidget* list_ = nullptr;
    std::vector<CaptionSegmentRow*> rows_;
    QLabel* hint_ = nullptr;
    StudioButton* split_ = nullptr;
    StudioButton* join_ = nullptr;
    StudioButton* copyEnglish_ = nullptr;
    StudioButton* import_ = nullptr;
};

}  // namespace lumaquill
