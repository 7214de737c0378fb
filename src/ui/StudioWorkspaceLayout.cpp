/*
 * Splits the window into a full-width toolbar, a deck pinned to the bottom, and a row between them
 * that holds a stage taking the leftover width and a fixed-width inspector. It then fits the
 * preview inside the stage.
 */
#include "ui/StudioWorkspaceLayout.h"

#include <algorithm>

namespace lumaquill {

StudioWorkspaceLayout StudioWorkspaceLayout::compute(QSizeF size, double aspectRatio) {
    StudioWorkspaceLayout layout;
    const double w = size.width(), h = size.height();
    layout.toolbar = QRectF(0, 0, w, toolbarHeight);

    const double deckBlock = deckHeight + deckPaddingBottom;
    const double rowTop = toolbarHeight + rowPaddingTop;
    // Clamped at zero so a window that is too small gives empty rectangles rather than negative
    // sizes; for example, 1280 x 800 yields a 612-high row and a 966-wide stage.
    const double rowHeight = std::max(h - toolbarHeight - deckBlock - rowPaddingTop - rowPaddingBottom, 0.0);
    const double stageWidth = std::max(w - 2 * rowPaddingH - rowSpacing - inspectorWidth, 0.0);
    layout.stage = QRectF(rowPaddingH, rowTop, stageWidth, rowHeight);
    layout.inspector = QRectF(rowPaddingH + stageWidth + rowSpacing, rowTop, inspectorWidth, rowHeight);
    layout.deck = QRectF(deckPaddingH, h - deckBlock, std::max(w - 2 * deckPaddingH, 0.0), deckHeight);

    layout.preview = fit(layout.stage, aspectRatio);
    return layout;
}

QRectF StudioWorkspaceLayout::fit(const QRectF& bounds, double aspectRatio) {
    const double w = bounds.width(), h = bounds.height();
    QSizeF fitted(w, h);
    // With a non-positive ratio or an empty stage the bounds come back unchanged.
    if (aspectRatio > 0 && w > 0 && h > 0) {
        // A stage wider than the ratio is limited by its height; a 966 x 612 stage at 16/9 (1.578
        // < 1.778) is limited by its width, to 966 x 543.375.
        fitted = w / h > aspectRatio ? QSizeF(h * aspectRatio, h) : QSizeF(w, w / aspectRatio);
    }
    return QRectF(bounds.center().x() - fitted.width() / 2, bounds.center().y() - fitted.height() / 2,
                  fitted.width(), fitted.height());
}

}  // namespace lumaquill
