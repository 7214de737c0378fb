/*
 * Checks StudioWorkspaceLayout::compute against formulas built from the window size and the
 * preset's aspect ratio, then against one worked default-size example. It then checks that a shown
 * StudioWorkspaceView places its widgets on the computed rectangles, its toolbar controls and its
 * inspector tabs. kCases feeds the same sizes and presets to both the pure computation and the
 * widget test.
 */
#include <QRect>

#include "engine/model/AspectPreset.h"
#include "ui/CinemaStage.h"
#include "ui/InspectorCard.h"
#include "ui/PreviewView.h"
#include "ui/StudioButton.h"
#include "ui/StudioWorkspaceView.h"
#include "ui/TimelineDeck.h"
#include "ui/TopToolbar.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

struct LayoutCase {
    int width, height;
    AspectPreset preset;
};

// The sizes include 1180 x 713 with a vertical preset, where the stage is short and the preview is
// bounded by its height.
const LayoutCase kCases[] = {
    {1440, 900, AspectPreset::mac16x10},  {1440, 900, AspectPreset::vertical9x16},
    {1440, 900, AspectPreset::square1x1}, {1180, 740, AspectPreset::mac16x10},
    {1180, 740, AspectPreset::wide16x9},  {1180, 713, AspectPreset::vertical9x16},
};

TEST(WorkspaceLayout, MeasuresFollowTheWindowSize) {
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << rawValue(c.preset));
        const double w = c.width, h = c.height;
        const auto layout = StudioWorkspaceLayout::compute(QSizeF(w, h), aspectRatio(c.preset));

        EXPECT_EQ(layout.toolbar, QRectF(0, 0, w, 46));
        // The row: padding 14 left and right, 6 on top, 10 at the bottom, spacing 12.
        EXPECT_EQ(layout.inspector, QRectF(w - 14 - 274, 52, 274, h - 46 - 6 - 10 - 126));
        // Stage width is what the inspector, the spacing and both paddings leave: at 1440 this is
        // 1440 - 14 - 274 - 12 - 14 = 1126.
        EXPECT_EQ(layout.stage, QRectF(14, 52, w - 14 - 274 - 12 - 14, layout.inspector.height()));
        // The deck: 112 high, 14 from the left, right and bottom edges.
        EXPECT_EQ(layout.deck, QRectF(14, h - 14 - 112, w - 28, 112));

        // The preview keeps the preset's aspect, touches two opposite sides of the stage and is
        // centred in it.
        const QRectF p = layout.preview;
        EXPECT_NEAR(p.width() / p.height(), aspectRatio(c.preset), 1e-9);
        // The preview is fitted, not stretched: one of its sides equals the stage's side, and the
        // next two checks keep it inside the stage.
        EXPECT_TRUE(std::abs(p.width() - layout.stage.width()) < 1e-9 ||
                    std::abs(p.height() - layout.stage.height()) < 1e-9);
        EXPECT_LE(p.width(), layout.stage.width() + 1e-9);
        EXPECT_LE(p.height(), layout.stage.height() + 1e-9);
        EXPECT_NEAR(p.center().x(), layout.stage.center().x(), 1e-9);
        EXPECT_NEAR(p.center().y(), layout.stage.center().y(), 1e-9);
    }
}

TEST(WorkspaceLayout, AtTheDefaultSize) {
    // 16:10 in a 1126 x 712 stage is as wide as the stage.
    const auto layout = StudioWorkspaceLayout::compute(QSizeF(1440, 900), 16.0 / 10.0);
    EXPECT_EQ(layout.stage, QRectF(14, 52, 1126, 712));
    // 1126 / 1.6 = 703.75 high, so the preview is as wide as the stage and sits (712 - 703.75) / 2
    // = 4.125 below its top.
    EXPECT_EQ(layout.preview, QRectF(14, 52 + (712 - 703.75) / 2, 1126, 703.75));
    EXPECT_EQ(layout.inspector, QRectF(1152, 52, 274, 712));
    // The deck starts at 900 - 14 - 112 = 774 and is 1440 - 28 = 1412 wide.
    EXPECT_EQ(layout.deck, QRectF(14, 774, 1412, 112));
}

TEST(WorkspaceLayout, WidgetsSitWhereTheLayoutSays) {
    auto studio = test::makeStudio();
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << rawValue(c.preset));
        studio->setAspectPreset(c.preset);
        StudioWorkspaceView view(*studio);
        view.resize(c.width, c.height);
        view.show();
        const auto layout = view.currentLayout();
        // Widgets get integer geometry from fractional rectangles, so the position may be off by
        // half a pixel and the size by one.
        const auto near = [](const QRect& actual, const QRectF& expected) {
            return std::abs(actual.x() - expected.x()) <= 0.5 && std::abs(actual.y() - expected.y()) <= 0.5 &&
                   std::abs(actual.width() - expected.width()) <= 1.0 &&
                   std::abs(actual.height() - expected.height()) <= 1.0;
        };
        EXPECT_TRUE(near(view.toolbar()->geometry(), layout.toolbar));
        EXPECT_TRUE(near(view.stage()->geometry(), layout.stage));
        EXPECT_TRUE(near(view.inspector()->geometry(), layout.inspector));
        EXPECT_TRUE(near(view.timelineDeck()->geometry(),
                         layout.deck.adjusted(0, -1, 0, 1 + TimelineDeckGeometry::scrollBarSpace)));
        // The preview is a child of the stage, so its geometry is moved by the stage's position
        // into the view's coordinates.
        const QRect preview = view.stage()->preview()->geometry().translated(view.stage()->pos());
        EXPECT_TRUE(near(preview, layout.preview))
            << preview.x() << "," << preview.y() << " " << preview.width() << "x" << preview.height();

        // Toolbar: 16 in from both sides, every control centred on the bar's middle line.
        const TopToolbar* bar = view.toolbar();
        EXPECT_EQ(bar->compareSegment(PreviewCompareMode::quilled)->x(), 16 + 4 + 3);
        EXPECT_EQ(bar->exportButton()->geometry().right() + 1, c.width - 16);
        for (const QWidget* control : {static_cast<const QWidget*>(bar->presetsButton()),
                                       static_cast<const QWidget*>(bar->recordButton()),
                                       static_cast<const QWidget*>(bar->exportButton())}) {
            EXPECT_EQ(control->height(), 30);
            EXPECT_EQ(control->geometry().center().y(), 22);
        }
        EXPECT_EQ(bar->compareSegment(PreviewCompareMode::split)->height(), 24);
        // Right to left: export, record, presets, 10 apart.
        EXPECT_EQ(bar->exportButton()->x() - 10, bar->recordButton()->geometry().right() + 1);
        EXPECT_EQ(bar->recordButton()->x() - 10, bar->presetsButton()->geometry().right() + 1);

        // Inspector tabs: three equal shares of the card's width less padding 6 and spacing 2.
        const InspectorCard* card = view.inspector();
        for (InspectorTab tab : allInspectorTabs) {
            // (274 - 12 - 4) / 3 = 86 per tab: two paddings of 6 and two spacings of 2 are shared
            // among three tabs.
            EXPECT_NEAR(card->tab(tab)->width(), (274 - 12 - 4) / 3.0, 1.0);
            EXPECT_EQ(card->tab(tab)->height(), 30);
            EXPECT_EQ(card->tab(tab)->y(), 6);
        }
        // The body starts at 42: the top padding, the 30-high tab row, then another 6.
        EXPECT_EQ(card->bodyRect().top(), 6 + 30 + 6);
    }
}

}  // namespace
}  // namespace lumaquill
