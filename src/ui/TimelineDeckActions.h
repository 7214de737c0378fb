#pragma once

#include <QObject>
#include <QString>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;

namespace lumaquill {

class StudioViewModel;
class TimelineDeck;

// The deck's editing commands as actions, shared by the Edit menu and the deck's context menu:
// "Split at Playhead" (Ctrl+B) and the Speed menu, whose items play the deck's selected range at
// 1.5×, 2×, 4× or 8× or at "Normal Speed", and whose last two items choose what the sound of ranges
// above 2× does ("Keep Sound Pitch" or "Mute Sound Above 2×", one choice for the project).
//
// The zoom commands: "Add Zoom at Playhead" (key Z while the deck has focus) adds a block of the
// user's there (zoom_blocks::blockAt: the Zoom Depth, onto the pointer's place at the playhead) and
// selects it, or selects the user's block the playhead is already in; "Delete Zoom" and the "Zoom
// Depth" menu act on the selected block; "Reset Zooms to Automatic" removes the user's blocks and
// brings back every automatic one.
//
// The speeds are enabled while the deck has a selection ("Normal Speed" while it overlaps a
// sped-up range); "Split at Playhead" while the playhead is inside the take; "Delete Zoom" and the
// depths while a zoom block is selected; the reset while the user has changed the zooms. Main
// thread only; the deck owns it.
class TimelineDeckActions : public QObject {
    Q_OBJECT

public:
    TimelineDeckActions(StudioViewModel& studio, TimelineDeck& deck);

    QAction* splitAction() const { return split_; }
    // The Speed menu ("Speed").
    QMenu* speedMenu() const { return speedMenu_; }
    // The item that plays the selection at `speed` (1 for "Normal Speed"); null for another speed.
    QAction* speedAction(double speed) const;
    QAction* keepPitchAction() const { return keepPitch_; }
    QAction* muteAboveDoubleAction() const { return muteAbove2x_; }
    QAction* addZoomAction() const { return addZoom_; }
    QAction* deleteZoomAction() const { return deleteZoom_; }
    QMenu* zoomDepthMenu() const { return zoomDepthMenu_; }
    QAction* resetZoomsAction() const { return resetZooms_; }
    // The zoom commands, in menu order, added to `menu`.
    void addZoomCommands(QMenu& menu) const;
    // What "Add Zoom at Playhead" does.
    void addZoomAtPlayhead();

    // The title of a speed: "1.5×", "2×"; 1 reads "Normal Speed".
    static QString speedTitle(double speed);

    // Enables the items from the studio's and the deck's state.
    void refresh();

private:
    StudioViewModel& studio_;
    TimelineDeck& deck_;
    QAction* split_ = nullptr;
    QMenu* speedMenu_ = nullptr;
    std::vector<QAction*> speeds_;  // SpeedRange::choices in order, then "Normal Speed"
    QAction* keepPitch_ = nullptr;
    QAction* muteAbove2x_ = nullptr;
    QAction* addZoom_ = nullptr;
    QAction* deleteZoom_ = nullptr;
    QMenu* zoomDepthMenu_ = nullptr;
    QAction* resetZooms_ = nullptr;
};

}  // namespace lumaquill
