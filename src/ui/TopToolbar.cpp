/*
 * Lays out and paints the studio's top bar. On the left is a compare picker with one button per
 * mode. Presets, Record and Export buttons, plus Cancel Export while exporting, are placed from
 * the right edge inwards. The project title sits centred, with status text between. refresh
 * rebuilds every button face from StudioViewModel and calls relayout, which computes the button
 * geometry and pickerRect_, titleRect_ and statusRect_ for paintEvent to draw. A half-second timer
 * re-runs refresh while recording so the elapsed time on Stop advances. Snapshot mode builds no
 * menus, shows no export state, never starts the timer and adds three window dots.
 */
#include "ui/TopToolbar.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "engine/model/AspectPreset.h"
#include "studio/StudioRecordingSession.h"
#include "studio/StudioViewModel.h"
#include "ui/RecordingPreferences.h"
#include "ui/StudioActions.h"
#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"
#include "ui/StudioWorkspaceLayout.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;

constexpr double kRowSpacing = 10;
constexpr double kDotSize = 11;
constexpr double kDotSpacing = 7;
constexpr double kDotsPaddingLeft = 4;
constexpr double kPickerPadding = 3;
constexpr double kSegmentSpacing = 2;
constexpr double kStatusPaddingRight = 4;

// Passes the explicit length, so the view needs no terminating NUL.
QString text(std::string_view raw) {
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

QFont statusFont() { return StudioTheme::font(11.5, Weight::medium); }
QFont titleFont() { return StudioTheme::font(13, Weight::medium); }

// "Export MP4 (16:10 · 60fps)"; in a compare mode "Export A/B Split MP4 (16:10 · 60fps)".
QString exportMP4Title(PreviewCompareMode mode, AspectPreset preset) {
    QString title = exportCommandTitle(mode, false);
    title.chop(1);  // the ellipsis
    return title + QStringLiteral(" (") + text(rawValue(preset)) + QStringLiteral(" · 60fps)");
}
QString export4KTitle(PreviewCompareMode mode, AspectPreset preset) {
    QString title = exportCommandTitle(mode, true);
    title.chop(1);
    return title + QStringLiteral(" (") + text(rawValue(preset)) + QStringLiteral(")");
}

QSize sized(const StudioButton* button) { return button->sizeHint(); }

// "0:07", "12:30", "1:02:03".
QString elapsedText(double seconds) {
    // Fractions are truncated and negatives become 0. For example, 3723.9 → 3723 = 1 h 2 min 3 s →
    // "1:02:03", and 450 → "7:30".
    const long long whole = std::max(0LL, static_cast<long long>(seconds));
    const long long hours = whole / 3600;
    const long long minutes = whole / 60 % 60;
    const long long rest = whole % 60;
    if (hours > 0) return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, rest);
    return QString::asprintf("%lld:%02lld", minutes, rest);
}

}  // namespace

TopToolbar::TopToolbar(StudioViewModel& studio, bool staticSnapshotMode, QWidget* parent)
    : QWidget(parent), studio_(studio), snapshot_(staticSnapshotMode) {
    // segments_[i] belongs to allPreviewCompareModes[i]. compareSegment looks a button up by
    // casting the mode to an index, so the enum's values must match these positions.
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const PreviewCompareMode mode = allPreviewCompareModes[i];
        segments_[i] = new StudioButton(this);
        segments_[i]->setAccessibleName(text(rawValue(mode)));
        // The mode is captured by value, so each button selects its own mode.
        connect(segments_[i], &StudioButton::clicked, this, [this, mode] { studio_.setCompareMode(mode); });
    }
    presets_ = new StudioButton(this);
    presets_->setAccessibleName(QStringLiteral("Presets"));
    record_ = new StudioButton(this);
    export_ = new StudioButton(this);
    export_->setAccessibleName(QStringLiteral("Export"));
    cancelExport_ = new StudioButton(this);
    cancelExport_->setAccessibleName(QStringLiteral("Cancel Export"));
    cancelExport_->setToolTip(QStringLiteral("Cancel Export"));
    cancelExport_->hide();

    // The Record tooltip is composed once here, from the stop and pause shortcuts as they are at
    // construction.
    const RecordingPreferences preferences;
    record_->setToolTip(
        QStringLiteral("Start or stop recording. While recording, %1 stops it and %2 pauses it "
                       "from anywhere")
            .arg(preferences.stopShortcut().toString(QKeySequence::NativeText),
                 preferences.pauseShortcut().toString(QKeySequence::NativeText)));
    elapsed_ = new QTimer(this);
    // A 500 ms interval means the whole-second display never lags the recording by more than half
    // a second.
    elapsed_->setInterval(500);
    connect(elapsed_, &QTimer::timeout, this, &TopToolbar::refresh);

    const StudioActions& actions = StudioActions::of(studio_);
    // Record and Cancel Export act through the studio's shared actions. Presets and Export instead
    // open their menus from buildMenus.
    StudioActions::bind(record_, actions.action(StudioAction::toggleRecording));
    StudioActions::bind(cancelExport_, actions.action(StudioAction::cancelExport));

    // buildMenus must run before the first refresh, because refresh calls refreshExportMenuTitles,
    // which indexes the export menu. In snapshot mode exportMenu_ stays null, and that function
    // checks for it.
    if (!snapshot_) buildMenus();
    refresh();
}

StudioButton* TopToolbar::compareSegment(PreviewCompareMode mode) const {
    return segments_[static_cast<std::size_t>(mode)];
}

void TopToolbar::buildMenus() {
    presetsMenu_ = new QMenu(this);
    presetsMenu_->addAction(QStringLiteral("Import Video…"), this, &TopToolbar::importVideoRequested);
    presetsMenu_->addSeparator();
    for (const QString& title : presetNames()) {
        presetsMenu_->addAction(title, this, [this, title] { studio_.edit(edits::ApplyPreset{title}); });
    }
    presetsMenu_->addSeparator();
    presetsMenu_->addAction(QStringLiteral("Contact Support…"), this,
                            [this] { studio_.setShowSupportSheet(true); });

    exportMenu_ = new QMenu(this);
    // The export menu names the commands with their sizes; each item stands for the studio's one
    // action of that command (enabled with it, triggering it).
    const auto addExport = [this](const QString& title, StudioAction which) {
        QAction* shared = StudioActions::of(studio_).action(which);
        // The item is disabled whenever the shared action is, and it also checks isEnabled at
        // trigger time, so a disabled command never runs from the menu.
        QAction* item = exportMenu_->addAction(title, shared, [shared] {
            if (shared->isEnabled()) shared->trigger();
        });
        const auto follow = [item, shared] {
            item->setEnabled(shared->isEnabled());
            item->setToolTip(shared->isEnabled() ? item->text() : shared->toolTip());
        };
        // follow re-runs on every change of the shared action. When enabled, the item's tooltip is
        // its own title; otherwise it takes the shared action's tooltip.
        connect(shared, &QAction::changed, item, follow);
        follow();
        return item;
    };
    // The MP4 and 4K items must stay first and second, because refreshExportMenuTitles rewrites
    // actions[0] and actions[1] by position.
    addExport(exportMP4Title(studio_.compareMode(), studio_.aspectPreset()), StudioAction::exportMP4);
    addExport(export4KTitle(studio_.compareMode(), studio_.aspectPreset()), StudioAction::export4KMP4);
    addExport(QStringLiteral("Export As…"), StudioAction::exportAs);
    exportMenu_->addSeparator();
    addExport(QStringLiteral("Export All 9 Languages (Batch)"), StudioAction::exportAllNineLanguages);
    addExport(QStringLiteral("Export Visual SOP Guide (HTML + MD)"), StudioAction::exportSOPGuide);

    presetsMenu_->setStyleSheet(StudioTheme::menuStyleSheet());
    exportMenu_->setStyleSheet(StudioTheme::menuStyleSheet());
    // Menus open under their button; the export menu, at the window's right end, opens leftwards
    // so it stays over the window.
    const auto popUnder = [](StudioButton* button, QMenu* menu, bool alignRight) {
        connect(button, &StudioButton::clicked, menu, [button, menu, alignRight] {
            // Right alignment lines up the menu's right edge with the button's. For example, a 90
            // px button and a 240 px menu give x = −150. The menu opens 4 px below the button.
            const int x = alignRight ? button->width() - menu->sizeHint().width() : 0;
            menu->popup(button->mapToGlobal(QPoint(x, button->height() + 4)));
        });
    };
    popUnder(presets_, presetsMenu_, false);
    popUnder(export_, exportMenu_, true);
}

void TopToolbar::refreshExportMenuTitles() {
    if (!exportMenu_) return;
    const QList<QAction*> actions = exportMenu_->actions();
    actions[0]->setText(exportMP4Title(studio_.compareMode(), studio_.aspectPreset()));
    actions[1]->setText(export4KTitle(studio_.compareMode(), studio_.aspectPreset()));
}

QString exportProgressText(double progress, std::optional<double> secondsLeft) {
    // Progress is clamped to 0..1 and floored, so 0.999 shows 99%, never 100%, before the end.
    const int percent = static_cast<int>(std::floor(std::clamp(progress, 0.0, 1.0) * 100));
    QString line = QStringLiteral("Exporting %1%").arg(percent);
    if (secondsLeft && std::isfinite(*secondsLeft) && *secondsLeft >= 0) {
        // Seconds left are rounded up, so 74.2 → 75 → "1:15 left". Minutes are not folded into
        // hours: 3700 s reads "61:40 left".
        const long long whole = std::llround(std::ceil(*secondsLeft));
        line += QStringLiteral(" · %1:%2 left").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    }
    return line;
}

QString TopToolbar::exportingTitle() {
    // The clock starts at the first progress title of an export. refresh invalidates it whenever
    // no export runs, so the next export times from zero.
    if (!exportClock_.isValid()) exportClock_.start();
    const double progress = studio_.exportProgress();
    const double elapsed = exportClock_.elapsed() / 1000.0;
    // Too early a guess jumps about: wait for 2% and a second of work.
    std::optional<double> left;
    // The estimate assumes a constant rate: 10 s of work at 25% gives 10 × 0.75 / 0.25 = 30 s
    // left.
    if (progress >= 0.02 && progress < 1 && elapsed >= 1) left = elapsed * (1 - progress) / progress;
    return exportProgressText(progress, left);
}

void TopToolbar::refresh() {
    using Face = StudioButton::Face;
    // Only the selected mode's segment is semibold, in primary ink, with a control fill. The other
    // segments stay transparent and muted.
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const PreviewCompareMode mode = allPreviewCompareModes[i];
        const bool selected = studio_.compareMode() == mode;
        Face face;
        face.text = text(rawValue(mode));
        face.textSize = 11;
        face.textWeight = selected ? Weight::semibold : Weight::medium;
        face.ink = selected ? StudioTheme::inkPrimary() : StudioTheme::inkMuted();
        face.paddingH = 9;
        face.height = 24;
        face.radius = 5;
        face.fillTop = face.fillBottom = selected ? StudioTheme::controlBg() : QColor(Qt::transparent);
        segments_[i]->setFace(face);
    }

    Face presets;
    presets.text = QStringLiteral("Presets");
    presets.trailing = StudioButton::Symbol{StudioSymbol::chevronDown, 9.5, Weight::semibold};
    presets.spacing = 5;
    presets.ink = StudioTheme::inkSecondary();
    presets.paddingH = 11;
    presets.fillTop = presets.fillBottom = StudioTheme::surfaceBg();
    presets.border = StudioTheme::hairline();
    presets_->setFace(presets);

    const bool recording = studio_.isRecording();
    Face record;
    record.dot = recording ? QColor(Qt::white) : StudioTheme::crimson();
    record.text =
        recording ? QStringLiteral("Stop %1").arg(elapsedText(studio_.recordingSession().elapsedSeconds()))
                  : QStringLiteral("Record");
    record.ink = recording ? QColor(Qt::white) : StudioTheme::inkPrimary();
    record.fillTop = record.fillBottom = recording ? StudioTheme::crimson() : StudioTheme::surfaceBg();
    record.border = StudioTheme::hairline();
    record_->setFace(record);
    record_->setAccessibleName(recording ? QStringLiteral("Stop") : QStringLiteral("Record"));
    // The timer is started only when idle, so a refresh while recording does not restart its
    // interval. It stops as soon as recording ends.
    if (recording && !snapshot_ && !elapsed_->isActive()) elapsed_->start();
    if (!recording) elapsed_->stop();

    // Snapshot mode treats export as idle, so the button never shows progress there.
    const bool exporting = studio_.isExporting() && !snapshot_;
    if (!exporting) exportClock_.invalidate();
    Face exportFace;
    exportFace.leading = StudioButton::Symbol{StudioSymbol::squareAndArrowUp, 11.5, Weight::semibold};
    // In a compare mode the button names the picture the export will have.
    const QString idleTitle = studio_.compareMode() == PreviewCompareMode::quilled
                                  ? QStringLiteral("Export")
                                  : exportCommandTitle(studio_.compareMode(), false);
    exportFace.text = exporting ? exportingTitle() : idleTitle;
    exportFace.textWeight = Weight::semibold;
    exportFace.ink = Qt::white;
    exportFace.paddingH = 14;
    exportFace.fillTop = StudioTheme::indigoLight();
    exportFace.fillBottom = StudioTheme::indigo();
    exportFace.border = StudioTheme::withOpacity(Qt::white, 0.18);
    if (exporting) exportFace.progress = studio_.exportProgress();
    export_->setFace(exportFace);

    Face cancel;
    cancel.leading = StudioButton::Symbol{StudioSymbol::xmark, 10, Weight::semibold};
    cancel.ink = StudioTheme::inkSecondary();
    cancel.paddingH = 8;
    cancel.fillTop = cancel.fillBottom = StudioTheme::surfaceBg();
    cancel.border = StudioTheme::hairline();
    cancelExport_->setFace(cancel);
    // Visibility is set before relayout, which reserves space for Cancel Export only when it is
    // visible.
    cancelExport_->setVisible(exporting);

    refreshExportMenuTitles();
    // relayout follows the face updates because it places each button by its sizeHint, read after
    // the new faces are set.
    relayout();
    update();
}

void TopToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every position is derived from the width and height, so each resize repeats the whole
    // layout.
    relayout();
}

void TopToolbar::relayout() {
    const double left = StudioWorkspaceLayout::toolbarPaddingH;
    const double right = width() - StudioWorkspaceLayout::toolbarPaddingH;
    const double cy = height() / 2.0;
    const auto place = [cy](QWidget* widget, double x, QSize size) {
        widget->setGeometry(static_cast<int>(std::lround(x)),
                            static_cast<int>(std::lround(cy - size.height() / 2.0)), size.width(),
                            size.height());
    };

    // Left: the window dots (snapshot only) and the compare picker.
    double x = left;
    // Space for the snapshot dots: 4 + 3·11 + 2·7 + 10 = 61 px.
    if (snapshot_) x += kDotsPaddingLeft + 3 * kDotSize + 2 * kDotSpacing + kRowSpacing;
    x += snapshot_ ? 12 : 4;
    const double pickerLeft = x;
    x += kPickerPadding;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (i > 0) x += kSegmentSpacing;
        const QSize size = sized(segments_[i]);
        place(segments_[i], x, size);
        x += size.width();
    }
    x += kPickerPadding;
    // The picker's height is taken from the first segment, which is valid because refresh gives
    // every segment the same height of 24.
    const double segmentHeight = sized(segments_[0]).height();
    // pickerRect_ wraps all segments with kPickerPadding on every side. paintEvent draws it as the
    // card behind them.
    pickerRect_ = QRectF(pickerLeft, cy - segmentHeight / 2 - kPickerPadding, x - pickerLeft,
                         segmentHeight + 2 * kPickerPadding);

    // Right, from the right edge inwards.
    double r = right;
    // isVisibleTo(this) checks only the button's own visibility relative to the toolbar, so the
    // space is reserved even while the toolbar itself is hidden.
    if (cancelExport_->isVisibleTo(this)) {
        const QSize size(30, 30);
        r -= size.width();
        place(cancelExport_, r, size);
        r -= kRowSpacing;
    }
    // After this loop, r is the left edge of Presets minus kRowSpacing, and it serves as the
    // status text's right bound below.
    for (StudioButton* button : {export_, record_, presets_}) {
        const QSize size = sized(button);
        r -= size.width();
        place(button, r, size);
        r -= kRowSpacing;
    }

    // The project title in the middle, elided to a third of the bar.
    titleRect_ = QRectF();
    if (!studio_.projectTitle().isEmpty()) {
        const QFontMetricsF metrics(titleFont());
        // The width is at most a third of the bar, and elidedText limits the text itself to that
        // third.
        const double titleWidth = std::min(metrics.horizontalAdvance(metrics.elidedText(
                                               studio_.projectTitle(), Qt::ElideMiddle, width() / 3)),
                                           width() / 3.0);
        // The title is centred on the whole bar, not on the free space between the picker and the
        // buttons.
        titleRect_ = QRectF((width() - titleWidth) / 2, 0, titleWidth, height());
    }

    // The status text between the title (or the picker) and the buttons on the right: a long one
    // is elided, never drawn over the title.
    statusRect_ = QRectF();
    if (!studio_.statusLabel().isEmpty()) {
        const double textWidth = QFontMetricsF(statusFont()).horizontalAdvance(studio_.statusLabel());
        // The status starts after the picker, or after the title when there is one, so it never
        // overlaps either.
        double leftBound = pickerRect_.right() + kRowSpacing;
        if (!titleRect_.isEmpty()) leftBound = std::max(leftBound, titleRect_.right() + kRowSpacing);
        const double available = r - kStatusPaddingRight - leftBound;
        // The width is the text's, cut to what fits and never below 0. For example, text 300 px
        // wide with 120 px available gets 120 px, right-aligned 4 px before Presets.
        const double width = std::max(std::min(textWidth, available), 0.0);
        statusRect_ = QRectF(r - kStatusPaddingRight - width, 0, width, height());
    }
}

void TopToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // Behind everything: the project title in the middle of the bar.
    painter.setFont(titleFont());
    painter.setPen(StudioTheme::inkMuted());
    const QString title =
        painter.fontMetrics().elidedText(studio_.projectTitle(), Qt::ElideMiddle, width() / 3);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, title);

    if (snapshot_) {
        const QColor dots[] = {QColor::fromRgbF(1.0, 0.37, 0.34), QColor::fromRgbF(0.99, 0.74, 0.18),
                               QColor::fromRgbF(0.16, 0.78, 0.25)};
        double x = StudioWorkspaceLayout::toolbarPaddingH + kDotsPaddingLeft;
        painter.setPen(Qt::NoPen);
        for (const QColor& color : dots) {
            painter.setBrush(color);
            painter.drawEllipse(QRectF(x, height() / 2.0 - kDotSize / 2, kDotSize, kDotSize));
            x += kDotSize + kDotSpacing;
        }
    }

    StudioTheme::drawCard(painter, pickerRect_, 7, StudioTheme::surfaceBg(), StudioTheme::hairline());

    if (!statusRect_.isEmpty()) {
        painter.setFont(statusFont());
        painter.setPen(StudioTheme::inkMuted());
        const QString status = painter.fontMetrics().elidedText(studio_.statusLabel(), Qt::ElideRight,
                                                                static_cast<int>(statusRect_.width()) + 1);
        painter.drawText(statusRect_, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, status);
    }
}

}  // namespace lumaquill
