#include "ui/FocusChain.h"

#include <QLayout>
#include <QList>
#include <QSet>
#include <QWidget>

namespace lumaquill {

namespace {

class FocusOrderWalk {
public:
    QList<QWidget*> order;

    void holdings(QWidget* widget) {
        if (QLayout* layout = widget->layout()) items(layout);
        for (QObject* child : widget->children()) {
            auto* inner = qobject_cast<QWidget*>(child);
            if (inner && !inner->isWindow()) visit(inner);
        }
    }

private:
    void items(QLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* widget = item->widget()) {
                if (!widget->isWindow()) visit(widget);
            } else if (QLayout* inner = item->layout()) {
                items(inner);
            }
        }
    }

    void visit(QWidget* widget) {
        if (seen_.contains(widget)) return;
        seen_.insert(widget);
        if (widget->focusPolicy() & Qt::TabFocus) order << widget;
        QWidget* proxy = widget->focusProxy();
        if (proxy && widget->isAncestorOf(proxy)) return;
        holdings(widget);
    }

    QSet<QWidget*> seen_;
};

}  // namespace

void orderFocusChain(QWidget* container) {
    FocusOrderWalk walk;
    walk.holdings(container);
    if (walk.order.isEmpty()) return;
    // The chain is a ring through the window; the run goes after the nearest widget before the
    // container that Tab reaches, if there is one before the ring comes round to the window.
    QWidget* previous = nullptr;
    for (QWidget* w = container->previousInFocusChain(); w && w != container && !w->isWindow();
         w = w->previousInFocusChain()) {
        if (!container->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
            previous = w;
            break;
        }
    }
    for (QWidget* widget : walk.order) {
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

}  // namespace lumaquill
