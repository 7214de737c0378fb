#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "studio/PreviewCompareMode.h"

class QMenu;
class QTimer;

namespace lumaquill {

class StudioButton;
class StudioViewModel;

// The workspace's top bar: the project title centred behind a row of, left to right, the window
// dots (snapshot mode only), the compare picker, a flexible space, the status text (only when
// not empty), the presets menu, the record button, the export menu and, while an export that can
// be cancelled runs, its cancel button. It shows the studio state and calls its commands; it
// keeps nothing of its own but the clock of the running export, from which the export button
// tells the time left ("Exporting 42% · 0:12 left"; the time once a little progress is made).
// While recording, the record button shows the time recorded so far (re-read twice a second) and
// its tooltip names the global stop shortcut.
class TopToolbar : public QWidget {
    Q_OBJECT

public:
    TopToolbar(StudioViewModel& studio, bool staticSnapshotMode, QWidget* parent = nullptr);

    StudioButton* compareSegment(PreviewCompareMode mode) const;
    StudioButton* presetsButton() const { return presets_; }
    StudioButton* recordButton() const { return record_; }
    StudioButton* exportButton() const { return export_; }
    StudioButton* cancelExportButton() const { return cancelExport_; }
    QMenu* presetsMenu() const { return presetsMenu_; }
    QMenu* exportMenu() const { return exportMenu_; }
    // Where the status text is drawn; empty while there is none.
    QRectF statusRect() const { return statusRect_; }
    // Where the project title is drawn (centred); empty without a title.
    QRectF titleRect() const { return titleRect_; }

    // Re-reads the studio state (the workspace calls it on every change it announces).
    void refresh();

signals:
    // "Import Video…" was chosen in the presets menu.
    void importVideoRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();
    void relayout();
    void refreshExportMenuTitles();
    QString exportingTitle();

    StudioViewModel& studio_;
    const bool snapshot_;
    std::array<StudioButton*, 3> segments_{};
    StudioButton* presets_ = nullptr;
    StudioButton* record_ = nullptr;
    StudioButton* export_ = nullptr;
    StudioButton* cancelExport_ = nullptr;
    QMenu* presetsMenu_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    QTimer* elapsed_ = nullptr;
    QRectF pickerRect_;
    QRectF statusRect_;
    QRectF titleRect_;
    QElapsedTimer exportClock_;  // runs while an export runs
};

// The running export's button text: "Exporting 42%", with " · m:ss left" when the time left is
// known (seconds, from the time taken so far; nullopt when not yet known).
QString exportProgressText(double progress, std::optional<double> secondsLeft);

}  // namespace lumaquill
