#pragma once

#include <QWidget>
#include <array>

#include "studio/InspectorTab.h"

class QScrollArea;
class QVBoxLayout;

namespace lumaquill {

class StudioButton;
class StudioViewModel;

// The inspector card: a rounded surface card with a tab bar ("Background", "Audio", "Dubs"; one
// equal share of the width each, a hairline rule underneath) and a body that hosts the page of the
// selected tab. The body scrolls vertically; in snapshot mode it does not scroll and is pinned to
// the top of the card. Pages are given to the card with setPage; a tab without a page shows an
// empty body.
class InspectorCard : public QWidget {
    Q_OBJECT

public:
    static constexpr double tabBarPadding = 6;
    static constexpr double tabHeight = 30;
    static constexpr double bodyPadding = 16;
    static constexpr double bodySpacing = 16;

    InspectorCard(StudioViewModel& studio, bool staticSnapshotMode, QWidget* parent = nullptr);

    StudioButton* tab(InspectorTab tab) const;
    // The body's frame in the card's coordinates.
    QRect bodyRect() const;
    QWidget* page(InspectorTab tab) const;
    // Takes ownership of `page` (replacing an earlier page of that tab).
    void setPage(InspectorTab tab, QWidget* page);

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void showSelectedPage();

    StudioViewModel& studio_;
    const bool snapshot_;
    std::array<StudioButton*, 3> tabs_{};
    std::array<QWidget*, 3> pages_{};
    QWidget* body_ = nullptr;     // the scroll area (live) or a plain frame (snapshot)
    QWidget* content_ = nullptr;  // holds the pages in a vertical stack with the body's padding
    QVBoxLayout* contentLayout_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace lumaquill
