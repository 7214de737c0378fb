#pragma once

#include <QWidget>

#include "ui/StudioWorkspaceLayout.h"

namespace lumaquill {

class CinemaStage;
class InspectorCard;
class StudioViewModel;
class TimelineDeck;
class TopToolbar;

// The content of the studio window: the top toolbar, the cinema stage with the live preview, the
// inspector card with its three pages and the timeline deck, on the canvas colour (StudioWorkspaceLayout
// gives every measure). It shows the studio state object and calls its commands; every change
// the state object announces is shown at once, and nothing is kept here.
//
// Dropping files: the first dropped file is imported when its extension is .mov, .mp4 or .m4v in
// any case; anything else is ignored without a message.
//
// Snapshot mode (fixed at construction, for headless screenshots): window dots in the toolbar,
// the compare picker moved right, presets and export without menus, the export label always
// "Export", the preview from the studio's rendered image, an inspector body that does not scroll,
// and no engine-action buttons on the inspector pages.
class StudioWorkspaceView : public QWidget {
    Q_OBJECT

public:
    StudioWorkspaceView(StudioViewModel& studio, bool staticSnapshotMode = false, QWidget* parent = nullptr);

    bool staticSnapshotMode() const { return snapshot_; }
    TopToolbar* toolbar() const { return toolbar_; }
    CinemaStage* stage() const { return stage_; }
    InspectorCard* inspector() const { return inspector_; }
    // The timeline deck: centred on the layout's deck frame, as high as its lanes.
    TimelineDeck* timelineDeck() const { return deck_; }
    StudioWorkspaceLayout currentLayout() const;

public slots:
    // Shows the open panel for a movie (File ▸ Import Video…, Presets ▸ Import Video…).
    void openImportVideoPanel();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void relayout();

    StudioViewModel& studio_;
    const bool snapshot_;
    TopToolbar* toolbar_ = nullptr;
    CinemaStage* stage_ = nullptr;
    InspectorCard* inspector_ = nullptr;
    TimelineDeck* deck_ = nullptr;
};

}  // namespace lumaquill
