/*
 * Paints one dub-language button from two pieces of state. setLanguage stores the language and
 * derives the button text (the id in upper case) and the accessible name (the native name) from
 * it. setActive switches between the indigo and neutral colour schemes. paintEvent draws
 * everything from that state: the card, a pressed shade, the two centred lines and the focus ring.
 * Both setters end in update(), so a change shows on the next paint; setActive skips the repaint
 * when the state does not change.
 */
#include "ui/LanguageTile.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;

constexpr double kRadius = 8;
constexpr double kLineSpacing = 2;

}  // namespace

LanguageTile::LanguageTile(QWidget* parent) : StudioControl(parent) {
    // The fixed vertical policy together with sizeHint's height keeps every tile at tileHeight,
    // while the expanding horizontal policy lets the width follow the grid column.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LanguageTile::setLanguage(DubLanguage language) {
    language_ = std::move(language);
    // The id becomes the button text, so "en" shows as "EN". paintEvent reads text() back, so the
    // upper line always matches the last setLanguage.
    setText(QString::fromStdString(language_.id).toUpper());
    setAccessibleName(QString::fromStdString(language_.nativeName));
    update();
}

void LanguageTile::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    update();
}

QSize LanguageTile::sizeHint() const { return {76, static_cast<int>(tileHeight)}; }

// A minimum width of 10 lets a narrow column squeeze the tile; the name line is elided to fit
// whatever width is left.
QSize LanguageTile::minimumSizeHint() const { return {10, static_cast<int>(tileHeight)}; }

void LanguageTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF bounds = rect();
    StudioTheme::drawCard(painter, bounds, kRadius,
                          active_ ? StudioTheme::indigo() : StudioTheme::elevatedBg(),
                          active_ ? StudioTheme::indigoLight() : StudioTheme::hairline());
    // While the button is held down, a translucent black layer in the same rounded shape darkens
    // the card.
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawPath(StudioTheme::roundedRect(bounds, kRadius));
    }

    const QFont idFont = StudioTheme::font(11, Weight::bold);
    const QFont nameFont = StudioTheme::font(10, Weight::medium);
    const QFontMetricsF idMetrics(idFont), nameMetrics(nameFont);
    // The two lines, measured by their cap height and descent-free ink, centred as a block.
    const double idHeight = idMetrics.ascent() + idMetrics.descent();
    const double nameHeight = nameMetrics.ascent() + nameMetrics.descent();
    const double top = bounds.center().y() - (idHeight + kLineSpacing + nameHeight) / 2;

    painter.setFont(idFont);
    painter.setPen(active_ ? QColor(Qt::white) : StudioTheme::inkPrimary());
    const QString id = text();
    painter.drawText(
        QPointF(bounds.center().x() - idMetrics.horizontalAdvance(id) / 2, top + idMetrics.ascent()), id);

    painter.setFont(nameFont);
    painter.setPen(active_ ? StudioTheme::withOpacity(Qt::white, 0.85) : StudioTheme::inkMuted());
    // Elides the name to the tile width minus 8, leaving 4 px on each side. It is clamped at 0 so
    // a tile narrower than 8 px never passes a negative width.
    const QString name = nameMetrics.elidedText(QString::fromStdString(language_.nativeName), Qt::ElideRight,
                                                std::max(bounds.width() - 8, 0.0));
    painter.drawText(QPointF(bounds.center().x() - nameMetrics.horizontalAdvance(name) / 2,
                             top + idHeight + kLineSpacing + nameMetrics.ascent()),
                     name);
    // The focus ring is drawn last so it lies over the card and both lines of text.
    if (hasFocus()) StudioTheme::drawFocusRing(painter, bounds, kRadius);
}

}  // namespace lumaquill
