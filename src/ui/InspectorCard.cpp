/*
 * Builds the inspector card: a row of tab buttons across the top and a body below that holds one
 * page per tab, with only the selected page visible. A tab click only tells the view model which
 * tab to select. refresh reads the selected tab back from the view model, restyles every tab
 * button, shows the matching page and lays the card out again. The pages sit in one vertical
 * layout inside content_. content_ is either wrapped in a scroll area or, in snapshot mode, used
 * directly as the body. relayout places the tabs and the body by hand on every resize.
 */
#include "ui/InspectorCard.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "studio/StudioViewModel.h"
#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;

constexpr double kCardRadius = 12;
constexpr double kTabSpacing = 2;

// The explicit length means the view needs no terminating null.
QString text(std::string_view raw) {
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

// %1 and %2 are filled with ARGB hex colours for the handle and its hover state. The zero-height
// add-line and sub-line remove the arrow buttons.
QString scrollBarStyle() {
    return QStringLiteral(
               "QScrollArea { background: transparent; border: none; }"
               "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 2px 4px 0; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
               "QScrollBar::handle:vertical:hover { background: %2; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
        .arg(StudioTheme::hairlineStrong().name(QColor::HexArgb),
             StudioTheme::withOpacity(Qt::white, 0.28).name(QColor::HexArgb));
}

}  // namespace

InspectorCard::InspectorCard(StudioViewModel& studio, bool staticSnapshotMode, QWidget* parent)
    : QWidget(parent), studio_(studio), snapshot_(staticSnapshotMode) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    // Button i stands for allInspectorTabs[i]. tab() and page() instead index by the enum's
    // numeric value, so both rely on the two orders matching.
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const InspectorTab tab = allInspectorTabs[i];
        tabs_[i] = new StudioButton(this);
        tabs_[i]->setAccessibleName(text(rawValue(tab)));
        connect(tabs_[i], &StudioButton::clicked, this, [this, tab] { studio_.setInspectorTab(tab); });
    }

    content_ = new QWidget;
    content_->setAttribute(Qt::WA_NoSystemBackground, true);
    contentLayout_ = new QVBoxLayout(content_);
    const int padding = static_cast<int>(bodyPadding);
    contentLayout_->setContentsMargins(padding, padding, padding, padding);
    contentLayout_->setSpacing(static_cast<int>(bodySpacing));
    contentLayout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The trailing stretch keeps the pages at the top. setPage inserts each page at index 0, ahead
    // of the stretch.
    contentLayout_->addStretch(1);

    if (snapshot_) {
        // In snapshot mode content_ becomes a direct child and is the body itself. No scroll area
        // is created, so scroll_ stays null.
        content_->setParent(this);
        body_ = content_;
    } else {
        scroll_ = new QScrollArea(this);
        // A resizable widget makes content_ follow the viewport's width. The horizontal bar is
        // off, so the pages are laid out to the card's width rather than scrolling sideways.
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        // Tab passes through to the page's controls (scrolling each into view), never stops on the
        // scroll area itself.
        scroll_->setFocusPolicy(Qt::NoFocus);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll_->setStyleSheet(scrollBarStyle());
        scroll_->viewport()->setAutoFillBackground(false);
        scroll_->setWidget(content_);
        content_->setAutoFillBackground(false);
        body_ = scroll_;
        // The control the keyboard moves to is scrolled into view, however the focus came in.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && content_->isAncestorOf(now)) scroll_->ensureWidgetVisible(now, 8, 8);
        });
    }
    // Applies the view model's current tab to the buttons and pages from the start.
    refresh();
}

StudioButton* InspectorCard::tab(InspectorTab tab) const { return tabs_[static_cast<std::size_t>(tab)]; }

QWidget* InspectorCard::page(InspectorTab tab) const { return pages_[static_cast<std::size_t>(tab)]; }

QRect InspectorCard::bodyRect() const { return body_->geometry(); }

void InspectorCard::setPage(InspectorTab tab, QWidget* page) {
    QWidget*& slot = pages_[static_cast<std::size_t>(tab)];
    // Deleting the earlier page also takes it out of the layout. Passing null just clears the
    // slot.
    delete slot;
    slot = page;
    if (page) {
        contentLayout_->insertWidget(0, page);
        // A new page starts hidden. showSelectedPage reveals it only if its tab is the selected
        // one, so at most one page shows at a time.
        page->hide();
    }
    showSelectedPage();
}

void InspectorCard::showSelectedPage() {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // Tabs without a page are skipped, which leaves the body empty when such a tab is
        // selected.
        if (pages_[i]) pages_[i]->setVisible(allInspectorTabs[i] == studio_.inspectorTab());
    }
}

void InspectorCard::refresh() {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const InspectorTab tab = allInspectorTabs[i];
        const bool selected = studio_.inspectorTab() == tab;
        StudioButton::Face face;
        face.text = text(rawValue(tab));
        face.textSize = 12;
        // The selected tab gets a heavier weight, primary ink, a filled background and a strong
        // border. The others stay transparent with muted ink.
        face.textWeight = selected ? Weight::semibold : Weight::medium;
        face.ink = selected ? StudioTheme::inkPrimary() : StudioTheme::inkMuted();
        face.height = tabHeight;
        face.paddingH = 0;
        face.radius = 7;
        face.fillTop = face.fillBottom = selected ? StudioTheme::controlBg() : QColor(Qt::transparent);
        face.border = selected ? StudioTheme::hairlineStrong() : QColor(Qt::transparent);
        tabs_[i]->setFace(face);
    }
    showSelectedPage();
    // Relayout after restyling, so the buttons keep their share of the width.
    relayout();
}

void InspectorCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void InspectorCard::relayout() {
    const double inner = width() - 2 * tabBarPadding;
    // Example: a 300-wide card gives inner = 300 − 12 = 288, and tabWidth = (288 − 2 × 2) / 3 ≈
    // 94.67.
    const double tabWidth = (inner - kTabSpacing * (tabs_.size() - 1)) / tabs_.size();
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const double x = tabBarPadding + i * (tabWidth + kTabSpacing);
        const int left = static_cast<int>(std::lround(x));
        // Each edge is rounded on its own and the width is taken as their difference, so the tabs
        // keep a steady 2-pixel gap. Example: the first tab spans 6 to 101 (100.67 rounds to 101),
        // and the second starts at 6 + 96.67 = 102.67, which rounds to 103.
        const int right = static_cast<int>(std::lround(x + tabWidth));
        tabs_[i]->setGeometry(left, static_cast<int>(tabBarPadding), right - left,
                              static_cast<int>(tabHeight));
    }
    // 30 + 2 × 6 = 42 pixels, where the body begins.
    const int barHeight = static_cast<int>(tabHeight + 2 * tabBarPadding);
    // One pixel in from the card's sides and bottom, so the body stays inside the border.
    body_->setGeometry(1, barHeight, std::max(width() - 2, 0), std::max(height() - barHeight - 1, 0));
}

void InspectorCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    StudioTheme::drawCard(painter, QRectF(rect()), kCardRadius, StudioTheme::surfaceBg(),
                          StudioTheme::hairline());
    // The rule along the tab bar's bottom edge.
    const double y = tabHeight + 2 * tabBarPadding - 0.5;
    painter.setPen(QPen(StudioTheme::hairline(), 1.0));
    painter.drawLine(QPointF(1, y), QPointF(width() - 1, y));
}

}  // namespace lumaquill
