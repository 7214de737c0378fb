/*
 * Creates the deck's three zoom actions and wires each trigger to a TimelineDeck call. Their
 * enabled states follow the deck: refresh runs on every viewChanged signal. Zoom Out multiplies by
 * the reciprocal of zoomStep, so one Zoom In followed by one Zoom Out returns to the same zoom
 * unless clamping intervened.
 */
#include "ui/TimelineZoomActions.h"

#include <QAction>

#include "ui/TimelineDeck.h"

namespace lumaquill {

TimelineZoomActions::TimelineZoomActions(TimelineDeck& deck) : QObject(&deck), deck_(deck) {
    zoomIn_ = new QAction(QStringLiteral("Zoom In Timeline"), this);
    zoomIn_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus),
                           QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)});
    connect(zoomIn_, &QAction::triggered, this, [this] { deck_.zoomTimeline(TimelineDeckView::zoomStep); });

    zoomOut_ = new QAction(QStringLiteral("Zoom Out Timeline"), this);
    zoomOut_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Minus),
                            QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus)});
    connect(zoomOut_, &QAction::triggered, this,
            [this] { deck_.zoomTimeline(1 / TimelineDeckView::zoomStep); });

    fit_ = new QAction(QStringLiteral("Fit Timeline"), this);
    fit_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_0),
                        QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_0)});
    connect(fit_, &QAction::triggered, this, [this] { deck_.fitTimeline(); });

    // Attaching the actions to the deck with WindowShortcut lets their shortcuts fire wherever
    // focus is in the deck's window, not only when the deck itself has focus.
    for (QAction* action : {zoomIn_, zoomOut_, fit_}) {
        action->setShortcutContext(Qt::WindowShortcut);
        deck_.addAction(action);
    }
    connect(&deck_, &TimelineDeck::viewChanged, this, &TimelineZoomActions::refresh);
    // Sets the initial enabled states, since no viewChanged has been emitted yet.
    refresh();
}

void TimelineZoomActions::refresh() {
    const TimelineDeckGeometry g = deck_.deckGeometry();
    // The limit depends on the current scale duration. For example, a 30 s take allows zoom up to
    // 60, so Zoom In is disabled at 60.
    zoomIn_->setEnabled(g.zoom < TimelineDeckView::maximumZoom(g.scaleDuration));
    zoomOut_->setEnabled(g.zoom > 1);
    fit_->setEnabled(g.zoom > 1);
}

}  // namespace lumaquill
