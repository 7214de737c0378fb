#pragma once

#include <QObject>

class QAction;

namespace lumaquill {

class TimelineDeck;

// The timeline deck's zoom commands as actions, for the View menu: "Zoom In Timeline" (Ctrl+=,
// Ctrl++, Ctrl and the keypad's +), "Zoom Out Timeline" (Ctrl+-) and "Fit Timeline" (Ctrl+0). Keyboard
// zooms keep the playhead where it is on the deck (or bring it to the middle when it was out of
// view). The actions sit on the deck with window-wide shortcuts; Zoom In is enabled below the
// deepest zoom, Zoom Out and Fit while zoomed in. Main thread only; the deck owns it.
class TimelineZoomActions : public QObject {
    Q_OBJECT

public:
    explicit TimelineZoomActions(TimelineDeck& deck);

    QAction* zoomInAction() const { return zoomIn_; }
    QAction* zoomOutAction() const { return zoomOut_; }
    QAction* fitAction() const { return fit_; }

    // Enables the items from the deck's view.
    void refresh();

private:
    TimelineDeck& deck_;
    QAction* zoomIn_ = nullptr;
    QAction* zoomOut_ = nullptr;
    QAction* fit_ = nullptr;
};

}  // namespace lumaquill
