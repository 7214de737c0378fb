#pragma once

#include <QDialog>
#include <QImage>
#include <optional>
#include <vector>

#include "engine/capture/CaptureTargetInfo.h"

class QListWidget;
class QTimer;

namespace lumaquill {

// The dialog before a recording: the displays and windows of the recorder's target list, each
// with its name and a small live thumbnail (refreshed every second while the dialog shows), the
// one chosen last preselected. On Wayland the list holds the desktop's screen-sharing target,
// whose picture the desktop's own prompt shows; its tile draws a screen symbol instead.
//
// Thumbnails are read from the window system through Qt (QScreen::grabWindow): a target it cannot
// read (another platform, a window gone) keeps the symbol. Main thread only.
class RecordTargetPicker : public QDialog {
    Q_OBJECT

public:
    static constexpr int kThumbnailWidth = 176;
    static constexpr int kThumbnailHeight = 110;
    static constexpr int kRefreshMs = 1000;

    RecordTargetPicker(std::vector<CaptureTargetInfo> targets, const std::optional<QString>& preselected,
                       QWidget* parent = nullptr);

    // The selected target; none when the list is empty.
    std::optional<CaptureTargetInfo> chosen() const;
    // The name shown under a target's tile.
    static QString tileName(const CaptureTargetInfo& target);
    // The target's current picture at most `size`, kept in proportion; null when none can be read.
    static QImage thumbnailOf(const CaptureTargetInfo& target, QSize size);

    // Reads every tile's picture again (the timer calls this).
    void refreshThumbnails();

private:
    std::vector<CaptureTargetInfo> targets_;
    QListWidget* list_ = nullptr;
    QTimer* refresh_ = nullptr;
};

}  // namespace lumaquill
