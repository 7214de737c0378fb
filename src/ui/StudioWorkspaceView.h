#pragma once

#include <QWidget>

#include "ui/StudioWorkspaceLayout.h"

namespace lumaquill {

class CinemaStage;
class InspectorCard;
class StudioViewModel;
class TopToolbar;

// The content of the studio window: the top toolbar, the cinema stage with the live preview, the
// inspector card and the place of the timeline deck, on the canvas colour (StudioWorkspaceLayout
// gives every measure). It shows the studio state object and calls its commands; every change
// the state object announces is shown at once, and nothing is kept here.
//
// Dropping files: the first dropped file is imported when its extension is .mov, .mp4 or .m4v in
// any case; anything else is ignored without a message.
//
// Snapshot mode (fixed at construction, for headless screenshots): window dots in the toolbar,
// the compare picker moved right, presets and export without menus, the export label always
// "Export", the preview from the studio's rendered image, an inspector body that does not scroll.
class StudioWorkspaceView : public QWidget {
    Q_OBJECT

public:
    StudioWorkspaceView(StudioViewModel& studio, bool staticSnapshotMode = false, QWidget* parent = nullptr);

    bool staticSnapshotMode() const { return snapshot_; }
    TopToolbar* toolbar() const { return toolbar_; }
    CinemaStage* stage() const { return stage_; }
    InspectorCard* inspector() const { return inspector_; }
    // The timeline deck's place: a child widget at the deck's frame for the deck to fill.
    QWidget* timelineDeckHost() const { return deckHost_; }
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
    QWidget* deckHost_ = nullptr;
};

}  // namespace lumaquill
