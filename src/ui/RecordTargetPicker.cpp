/*
 * Builds the dialog for choosing a recording target. The constructor styles it, fills an icon-mode
 * list with one item per target (its name, its id under UserRole and a tooltip), selects the
 * preselected id or the first row, and starts a timer that calls refreshThumbnails. Each refresh
 * grabs every target's picture through thumbnailOf and rebuilds its tile icon with tileIcon.
 * chosen() maps the list's current row back to targets_ by index, so the list rows and targets_
 * must keep the same order.
 */
#include "ui/RecordTargetPicker.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

// Each grid cell is 24 wider and 48 taller than the thumbnail, 200 x 158, which leaves room for
// the caption under the icon.
constexpr int kTileWidth = RecordTargetPicker::kThumbnailWidth + 24;
constexpr int kTileHeight = RecordTargetPicker::kThumbnailHeight + 48;

// The screen a display target stands for: the one of its size, in the order both are listed.
QScreen* screenOf(const CaptureTargetInfo& target) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        // A match on either physical pixels or logical geometry counts. A 1440 x 900 screen at
        // ratio 2 matches a target of 2880 x 1800 or one of 1440 x 900, and the first match wins.
        const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
        if (pixels == QSize(target.width, target.height) ||
            screen->geometry().size() == QSize(target.width, target.height))
            return screen;
    }
    // With no match, the first screen stands in; the result is null only when there are no
    // screens.
    return screens.isEmpty() ? nullptr : screens.front();
}

// A tile's picture: the thumbnail centred on a dark card, or a screen symbol without one.
QIcon tileIcon(const QImage& thumbnail) {
    // The card has the thumbnail's full box size. The picture is already scaled to fit, so
    // centring it leaves margins on one axis; a 176 x 99 picture gets (110 - 99) / 2 = 5 px above
    // it.
    QPixmap card(RecordTargetPicker::kThumbnailWidth, RecordTargetPicker::kThumbnailHeight);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(card.rect()), 8, 8);
    painter.fillPath(rounded, StudioTheme::canvasBg());
    if (!thumbnail.isNull()) {
        // Clipping to the card's path rounds the picture's corners to match.
        painter.setClipPath(rounded);
        const QRect place(
            QPoint((card.width() - thumbnail.width()) / 2, (card.height() - thumbnail.height()) / 2),
            thumbnail.size());
        painter.drawImage(place, thumbnail);
    } else {
        // A monitor: a rounded screen on a small stand.
        painter.setPen(QPen(StudioTheme::inkMuted(), 2));
        painter.setBrush(Qt::NoBrush);
        // The symbol is a 60 x 38 frame centred across and set 24 above the middle, so the 8 px
        // stand below it stays near the centre.
        const QRectF screen(card.width() / 2.0 - 30, card.height() / 2.0 - 24, 60, 38);
        painter.drawRoundedRect(screen, 4, 4);
        painter.drawLine(QPointF(card.width() / 2.0, screen.bottom()),
                         QPointF(card.width() / 2.0, screen.bottom() + 8));
        painter.drawLine(QPointF(card.width() / 2.0 - 12, screen.bottom() + 8),
                         QPointF(card.width() / 2.0 + 12, screen.bottom() + 8));
    }
    // The border is drawn unclipped, over the edges of the picture.
    painter.setClipping(false);
    painter.setPen(QPen(StudioTheme::hairlineStrong(), 1));
    painter.drawPath(rounded);
    // The painter is ended before the pixmap is handed to the icon.
    painter.end();
    return QIcon(card);
}

}  // namespace

RecordTargetPicker::RecordTargetPicker(std::vector<CaptureTargetInfo> targets,
                                       const std::optional<QString>& preselected, QWidget* parent)
    : QDialog(parent), targets_(std::move(targets)) {
    // In the style sheet, %1 to %9 are filled in order from the arg list. The two translucent
    // colours use the HexArgb form so their alpha is kept.
    setWindowTitle(QStringLiteral("Choose What to Record"));
    // The list and the buttons in the studio look; whichever has the keyboard focus wears the
    // 2-pixel indigoLight ring (the list's border; a button's, inside which the face shrinks).
    setStyleSheet(
        QStringLiteral("QDialog { background: %1; } QLabel { color: %2; }"
                       "QListWidget { background: %3; border: 1px solid %4; border-radius: 8px; color: %2; }"
                       "QListWidget:focus { border: 2px solid %6; }"
                       "QListWidget::item:selected { background: %5; border-radius: 8px; }"
                       "QPushButton { background: %7; color: %2; border: 1px solid %4; border-radius: 7px;"
                       " padding: 5px 16px; min-width: 64px; }"
                       "QPushButton:default { background: %8; border-color: %6; color: white; }"
                       "QPushButton:disabled { color: %9; }"
                       "QPushButton:focus { border: 2px solid %6; padding: 4px 15px; }")
            .arg(StudioTheme::surfaceBg().name(), StudioTheme::inkPrimary().name(),
                 StudioTheme::stageBg().name(), StudioTheme::hairlineStrong().name(QColor::HexArgb),
                 StudioTheme::indigoSoft().name(QColor::HexArgb), StudioTheme::indigoLight().name(),
                 StudioTheme::controlBg().name(), StudioTheme::indigo().name(),
                 StudioTheme::inkMuted().name()));

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Choose a display or a window to record"), this);
    heading->setFont(StudioTheme::font(14, StudioTheme::Weight::semibold));
    layout->addWidget(heading);

    list_ = new QListWidget(this);
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(kThumbnailWidth, kThumbnailHeight));
    list_->setGridSize(QSize(kTileWidth, kTileHeight));
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setWordWrap(true);
    list_->setUniformItemSizes(true);
    // The minimum size fits three tiles across and two rows, with a little slack.
    list_->setMinimumSize(kTileWidth * 3 + 24, kTileHeight * 2 + 16);
    // Starts at row 0. If several targets share the preselected id, the last one wins.
    int selected = 0;
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        auto* item = new QListWidgetItem(tileName(targets_[i]), list_);
        item->setData(Qt::UserRole, QString::fromStdString(targets_[i].id));
        item->setToolTip(tileName(targets_[i]));
        if (preselected && *preselected == QString::fromStdString(targets_[i].id)) selected = int(i);
    }
    // With an empty list there is no current row, so chosen() returns none.
    if (list_->count() > 0) list_->setCurrentRow(selected);
    layout->addWidget(list_, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* record = buttons->addButton(QStringLiteral("Record"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    record->setDefault(true);
    // Record can only be pressed when there is something to record.
    record->setEnabled(list_->count() > 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click makes that item current before accepting, so chosen() returns it.
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);

    // The first refresh runs immediately, so the tiles have pictures before the first timer tick.
    refreshThumbnails();
    refresh_ = new QTimer(this);
    refresh_->setInterval(kRefreshMs);
    connect(refresh_, &QTimer::timeout, this, &RecordTargetPicker::refreshThumbnails);
    refresh_->start();
}

std::optional<CaptureTargetInfo> RecordTargetPicker::chosen() const {
    const int row = list_->currentRow();
    // currentRow is -1 when nothing is selected. The upper bound is checked too.
    if (row < 0 || row >= int(targets_.size())) return std::nullopt;
    return targets_[std::size_t(row)];
}

QString RecordTargetPicker::tileName(const CaptureTargetInfo& target) {
    const QString title = QString::fromStdString(target.title);
    // Displays, and windows whose app name is empty or equals the title, show the title alone. Any
    // other window reads "Title — App".
    if (target.isDisplay || target.appName.empty() || target.appName == target.title) return title;
    return QStringLiteral("%1 — %2").arg(title, QString::fromStdString(target.appName));
}

QImage RecordTargetPicker::thumbnailOf(const CaptureTargetInfo& target, QSize size) {
    QPixmap picture;
    // A window id takes precedence over the display flag. Windows are grabbed by id through the
    // primary screen; a display grabs its whole screen with window 0.
    if (target.windowID) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            picture = screen->grabWindow(WId(*target.windowID));
    } else if (target.isDisplay) {
        if (QScreen* screen = screenOf(target)) picture = screen->grabWindow(0);
    }
    // A picture of 1 pixel or less on either side is treated as unreadable, so the tile falls back
    // to the symbol.
    if (picture.isNull() || picture.width() <= 1 || picture.height() <= 1) return {};
    // For example, 1920 x 1080 scaled into 176 x 110 becomes 176 x 99.
    return picture.toImage().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void RecordTargetPicker::refreshThumbnails() {
    // The loop is bounded by both the list and targets_, so it never reads past either.
    for (int row = 0; row < list_->count() && row < int(targets_.size()); ++row) {
        list_->item(row)->setIcon(
            tileIcon(thumbnailOf(targets_[std::size_t(row)], QSize(kThumbnailWidth, kThumbnailHeight))));
    }
}

}  // namespace lumaquill
