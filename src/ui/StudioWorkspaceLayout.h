#pragma once

#include <QRectF>
#include <QSizeF>

namespace lumaquill {

// Where the studio workspace puts its parts, in logical pixels of the workspace:
//  - toolbar: the full width, 46 high (its contents padded 16 left and right);
//  - the row below, padded 14 left and right, 6 on top and 10 at the bottom, holding the stage
//    (all width left over) and, 12 to its right, the inspector card, 274 wide, both the row's height;
//  - the timeline deck: 112 high, padded 14 left, right and bottom;
//  - the preview: the largest rectangle of the aspect ratio that fits in the stage, centred.
struct StudioWorkspaceLayout {
    static constexpr double toolbarHeight = 46;
    static constexpr double toolbarPaddingH = 16;
    static constexpr double rowPaddingH = 14;
    static constexpr double rowPaddingTop = 6;
    static constexpr double rowPaddingBottom = 10;
    static constexpr double rowSpacing = 12;
    static constexpr double inspectorWidth = 274;
    static constexpr double deckHeight = 112;
    static constexpr double deckPaddingH = 14;
    static constexpr double deckPaddingBottom = 14;

    QRectF toolbar;
    QRectF stage;
    QRectF preview;
    QRectF inspector;
    QRectF deck;

    // aspectRatio is width / height of the output preset.
    static StudioWorkspaceLayout compute(QSizeF size, double aspectRatio);

    // The largest rectangle of the aspect ratio inside `bounds`, centred.
    static QRectF fit(const QRectF& bounds, double aspectRatio);
};

}  // namespace lumaquill
