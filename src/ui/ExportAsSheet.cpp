/*
 * Builds and runs the Export As dialog: the constructor lays out a header and a body of chip rows,
 * and each chip click or width edit makes a new ExportChoice that choose() stores in choice_ and
 * refresh() redraws from. Chip faces, the width field and both estimate labels are recomputed from
 * choice_, the fixed preset_ and seconds_ on every refresh. After construction, only the
 * frame-rate row is rebuilt, by rebuildRates() when the format switches kind. present() sends the
 * accepted choice to the studio's exportAs.
 */
#include "ui/ExportAsSheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "studio/StudioViewModel.h"
#include "ui/FocusChain.h"
#include "ui/InspectorParts.h"
#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;
namespace parts = inspector_parts;

// Indexed by the ExportFormat and ExportQuality values, so these entries must stay in the enums'
// order and match the sizes of formats_ (6) and qualities_ (3).
constexpr std::array kFormatTitles{"MP4 H.264", "MP4 HEVC", "WebM VP9", "AV1", "GIF", "WebP"};
constexpr std::array kQualityTitles{"High", "Medium", "Small"};

QString sizeText(PixelSize size) { return QStringLiteral("%1×%2").arg(size.width).arg(size.height); }

// Rounds to whole seconds after clamping negatives to zero: 75.4 gives 75, shown as "1:15"; -3
// gives "0:00".
QString lengthText(double seconds) {
    const long long whole = std::llround(std::max(seconds, 0.0));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Selected chips get a white semibold label on indigo with an indigoLight border; the others get
// inkSecondary on elevatedBg with a hairline border.
StudioButton::Face chipFace(const QString& text, bool selected) {
    StudioButton::Face chip;
    chip.text = text;
    chip.textSize = 11.5;
    chip.textWeight = selected ? Weight::semibold : Weight::medium;
    chip.ink = selected ? QColor(Qt::white) : StudioTheme::inkSecondary();
    chip.fillTop = chip.fillBottom = selected ? StudioTheme::indigo() : StudioTheme::elevatedBg();
    chip.border = selected ? StudioTheme::indigoLight() : StudioTheme::hairline();
    chip.radius = 6;
    chip.paddingH = 10;
    chip.height = 28;
    return chip;
}

// The chip has no face until refresh() gives it one.
StudioButton* makeChip(QWidget* parent, const QString& name) {
    auto* chip = new StudioButton(parent);
    chip->setAccessibleName(name);
    return chip;
}

// A caption over a row of chips.
QWidget* section(const QString& title, QLayout* row, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(parts::label(title, 11.5, Weight::medium, StudioTheme::inkMuted()));
    column->addLayout(row);
    return box;
}

QHBoxLayout* chipRow() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    return row;
}

// A rounded rectangle filled `elevatedBg` with a `hairline` border behind its children; the focus
// ring while the keyboard focus is in one of them.
class Card : public QWidget {
public:
    // Repaints whenever the focus moves into or out of one of its descendants, so the ring drawn
    // in paintEvent appears and disappears.
    explicit Card(QWidget* parent) : QWidget(parent) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (isAncestorOf(old) || isAncestorOf(now)) update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        StudioTheme::drawCard(painter, rect(), 8, StudioTheme::elevatedBg(), StudioTheme::hairline());
        if (isAncestorOf(QApplication::focusWidget())) StudioTheme::drawFocusRing(painter, rect(), 8);
    }
};

class Header : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // Only a one-pixel hairline along the bottom edge, separating the header from the body.
        QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), StudioTheme::hairline());
    }
};

}  // namespace

QString estimatedSizeText(double bytes) {
    const auto scaled = [](double value, const char* unit) {
        return QStringLiteral("About %1 %2")
            .arg(value < 10 ? QString::number(value, 'f', 1) : QString::number(std::llround(value)))
            .arg(QLatin1String(unit));
    };
    if (bytes < 1e6)
        return QStringLiteral("About %1 KB").arg(std::max<long long>(1, std::llround(bytes / 1e3)));
    if (bytes < 1e9) return scaled(bytes / 1e6, "MB");
    return scaled(bytes / 1e9, "GB");
}

ExportAsSheet::ExportAsSheet(const ExportChoice& initial, AspectPreset preset, double seconds,
                             QWidget* parent)
    : QDialog(parent), choice_(initial), preset_(preset), seconds_(seconds) {
    setWindowTitle(QStringLiteral("Export As"));
    setPalette(StudioTheme::darkPalette());
    setAutoFillBackground(false);
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(buildBody());
    // The rate chips must exist and have faces before the height is measured.
    rebuildRates();
    refresh();
    // As high as the content at the sheet's width.
    layout->activate();
    // The subtitle wraps, so the height depends on the width. Asking heightForWidth at sheetWidth
    // gives the height the wrapped text needs.
    setFixedHeight(layout->hasHeightForWidth() ? layout->heightForWidth(sheetWidth)
                                               : layout->sizeHint().height());
}

ExportAsSheet* ExportAsSheet::present(StudioViewModel& studio, QWidget* host) {
    auto* sheet = new ExportAsSheet(studio.exportChoice(), studio.aspectPreset(),
                                    studio.timeline().effectiveDuration(), host ? host->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    QPointer<StudioViewModel> target(&studio);
    // The choice is copied before the deferred call because WA_DeleteOnClose may delete the sheet
    // first. The connection's context is the studio, so it goes away with the studio.
    connect(sheet, &QDialog::accepted, &studio, [target, sheet] {
        const ExportChoice choice = sheet->choice();
        // The save panel opens once the sheet has closed.
        QTimer::singleShot(0, target, [target, choice] {
            // Checked again because the studio may be destroyed between acceptance and the
            // deferred call.
            if (target) target->exportAs(choice);
        });
    });
    sheet->show();
    return sheet;
}

QWidget* ExportAsSheet::buildHeader() {
    auto* header = new Header(this);
    auto* titles = new QVBoxLayout(header);
    titles->setContentsMargins(16, 16, 16, 16);
    titles->setSpacing(2);
    titles->addWidget(
        parts::label(QStringLiteral("Export As"), 16, Weight::semibold, StudioTheme::inkPrimary()));
    QLabel* subtitle =
        parts::label(QStringLiteral("Format, frame rate, quality and size, remembered for this project."), 12,
                     Weight::regular, StudioTheme::inkMuted());
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    return header;
}

QWidget* ExportAsSheet::buildBody() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    QHBoxLayout* formats = chipRow();
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        const auto format = static_cast<ExportFormat>(i);
        formats_[i] = makeChip(body, QString::fromLatin1(kFormatTitles[i]));
        connect(formats_[i], &StudioButton::clicked, this, [this, format] {
            // Rates are rebuilt only when the format crosses between animated-image and other
            // kinds. choose() already refreshed before the rebuild, so refresh runs again to give
            // the new rate chips their faces.
            const bool kindChanged = isAnimatedImageFormat(format) != isAnimatedImageFormat(choice_.format);
            choose(withFormat(choice_, format));
            if (kindChanged) rebuildRates();
            refresh();
        });
        formats->addWidget(formats_[i]);
    }
    formats->addStretch(1);
    column->addWidget(section(QStringLiteral("Format"), formats, body));

    QHBoxLayout* rates = chipRow();
    rateRow_ = section(QStringLiteral("Frame Rate"), rates, body);
    column->addWidget(rateRow_);

    QHBoxLayout* qualities = chipRow();
    for (std::size_t i = 0; i < qualities_.size(); ++i) {
        const auto quality = static_cast<ExportQuality>(i);
        qualities_[i] = makeChip(body, QString::fromLatin1(kQualityTitles[i]));
        connect(qualities_[i], &StudioButton::clicked, this, [this, quality] {
            ExportChoice next = choice_;
            next.quality = quality;
            choose(next);
        });
        qualities->addWidget(qualities_[i]);
    }
    qualities->addStretch(1);
    column->addWidget(section(QStringLiteral("Quality"), qualities, body));

    QHBoxLayout* sizes = chipRow();
    for (std::size_t i = 0; i < sizes_.size(); ++i) {
        // Index i is used as the ExportSizeChoice value, while refresh styles sizes_[0], [1] and
        // [2] as preset, uhd4K and width. The enum's first three values must therefore be in that
        // order.
        const auto size = static_cast<ExportSizeChoice>(i);
        sizes_[i] = makeChip(body, QString());
        connect(sizes_[i], &StudioButton::clicked, this, [this, size] {
            ExportChoice next = choice_;
            next.size = size;
            choose(next);
        });
        sizes->addWidget(sizes_[i]);
    }
    // The chips are created with empty names because their text comes from the preset's sizes in
    // refresh. These fixed names are set afterwards.
    sizes_[0]->setAccessibleName(QStringLiteral("Preset Size"));
    sizes_[1]->setAccessibleName(QStringLiteral("4K UHD"));
    sizes_[2]->setAccessibleName(QStringLiteral("Width"));
    auto* widthFrame = new Card(body);
    widthFrame->setFixedSize(96, 28);
    auto* widthLayout = new QHBoxLayout(widthFrame);
    widthLayout->setContentsMargins(8, 0, 8, 0);
    width_ = new QSpinBox(widthFrame);
    // The spin box steps by 2. Odd values can still be typed; the handler below evens them.
    width_->setRange(ExportChoice::minWidth, ExportChoice::maxWidth);
    width_->setSingleStep(2);
    width_->setSuffix(QStringLiteral(" px"));
    width_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    width_->setFrame(false);
    width_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    width_->setFont(StudioTheme::font(12, Weight::regular, true));
    width_->setAccessibleName(QStringLiteral("Width in pixels"));
    width_->setFocusPolicy(Qt::StrongFocus);
    QPalette field = width_->palette();
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::Text, StudioTheme::inkPrimary());
    width_->setPalette(field);
    width_->setValue(choice_.width);
    widthLayout->addWidget(width_);
    connect(width_, &QSpinBox::valueChanged, this, [this](int value) {
        ExportChoice next = choice_;
        // An odd entry is rounded down: typing 1281 stores 1280. refresh then sees the field
        // (1281) differs from choice_.width (1280) and resets it without signals.
        next.width = value - value % 2;  // 4:2:0 pictures are an even number of pixels across
        // Editing the width always selects the Width chip, whichever size was chosen before.
        next.size = ExportSizeChoice::width;
        choose(next);
    });
    sizes->addWidget(widthFrame);
    sizes->addStretch(1);
    column->addWidget(section(QStringLiteral("Size"), sizes, body));

    auto* card = new Card(body);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 10, 12, 10);
    cardColumn->setSpacing(2);
    cardColumn->addWidget(
        parts::label(QStringLiteral("Estimated File Size"), 11, Weight::medium, StudioTheme::inkMuted()));
    estimate_ = parts::label(QString(), 18, Weight::semibold, StudioTheme::inkPrimary());
    cardColumn->addWidget(estimate_);
    estimateDetail_ = parts::label(QString(), 11.5, Weight::regular, StudioTheme::inkSecondary(), true);
    cardColumn->addWidget(estimateDetail_);
    column->addWidget(card);

    auto* buttons = chipRow();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new StudioButton(body);
    StudioButton::Face cancel;
    cancel.text = QStringLiteral("Cancel");
    cancel.textSize = 12.5;
    cancel.textWeight = Weight::medium;
    cancel.ink = StudioTheme::inkSecondary();
    cancel.fillTop = cancel.fillBottom = StudioTheme::controlBg();
    cancel.radius = 7;
    cancel.paddingH = 14;
    cancel.height = 30;
    cancel_->setFace(cancel);
    // Cancel rejects and "Export…" accepts; present() acts only on accepted.
    connect(cancel_, &StudioButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_);
    export_ = new StudioButton(body);
    StudioButton::Face go;
    go.text = QStringLiteral("Export…");
    go.textSize = 12.5;
    go.textWeight = Weight::semibold;
    go.ink = Qt::white;
    go.fillTop = StudioTheme::indigoLight();
    go.fillBottom = StudioTheme::indigo();
    go.radius = 7;
    go.paddingH = 16;
    go.height = 30;
    export_->setFace(go);
    connect(export_, &StudioButton::clicked, this, &QDialog::accept);
    buttons->addWidget(export_);
    column->addSpacing(2);
    column->addLayout(buttons);
    return body;
}

// Every change goes through here, so choice_ and the widgets never disagree for longer than one
// call.
void ExportAsSheet::choose(const ExportChoice& choice) {
    choice_ = choice;
    refresh();
}

void ExportAsSheet::rebuildRates() {
    // Item 1 of the section's column is the chip row (item 0 is the caption).
    auto* row = static_cast<QHBoxLayout*>(rateRow_->layout()->itemAt(1)->layout());
    for (StudioButton* chip : rates_) {
        row->removeWidget(chip);
        delete chip;
    }
    rates_.clear();
    while (row->count() > 0) delete row->takeAt(0);
    for (const int fps : offeredFrameRates(choice_.format)) {
        // The new chips are parented to rateRow_ and deleted here on the next rebuild.
        auto* chip = makeChip(rateRow_, QStringLiteral("%1 fps").arg(fps));
        connect(chip, &StudioButton::clicked, this, [this, fps] {
            ExportChoice next = choice_;
            next.fps = fps;
            choose(next);
        });
        row->addWidget(chip);
        rates_.push_back(chip);
    }
    row->addStretch(1);
    // Qt appends newly made widgets at the end of the focus chain. This puts the new rate chips
    // back in page order for Tab.
    orderFocusChain(this);
}

void ExportAsSheet::refresh() {
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        formats_[i]->setFace(
            chipFace(QString::fromLatin1(kFormatTitles[i]), i == static_cast<std::size_t>(choice_.format)));
    }
    const std::vector<int> offered = offeredFrameRates(choice_.format);
    // The chip marked is the one equal to exportFrameRate(choice_), the rate the export writes,
    // rather than choice_.fps as stored. The same value appears in the detail line.
    const int written = exportFrameRate(choice_);
    // Bounded by both sizes in case the chips and the offered list differ in length.
    for (std::size_t i = 0; i < rates_.size() && i < offered.size(); ++i)
        rates_[i]->setFace(chipFace(QStringLiteral("%1 fps").arg(offered[i]), offered[i] == written));
    for (std::size_t i = 0; i < qualities_.size(); ++i) {
        qualities_[i]->setFace(
            chipFace(QString::fromLatin1(kQualityTitles[i]), i == static_cast<std::size_t>(choice_.quality)));
    }
    // The two size chips show the preset's own and 4K dimensions, so their labels change with the
    // aspect preset.
    const PixelSize standard = exportSize(preset_, false);
    const PixelSize uhd = exportSize(preset_, true);
    sizes_[0]->setFace(chipFace(sizeText(standard), choice_.size == ExportSizeChoice::preset));
    sizes_[1]->setFace(
        chipFace(QStringLiteral("4K ") + sizeText(uhd), choice_.size == ExportSizeChoice::uhd4K));
    sizes_[2]->setFace(chipFace(QStringLiteral("Width"), choice_.size == ExportSizeChoice::width));
    if (width_->value() != choice_.width) {
        // Blocks the field's signals so setting its value here does not re-enter the valueChanged
        // handler and call choose() again.
        const QSignalBlocker quiet(width_);
        width_->setValue(choice_.width);
    }

    const PixelSize size = exportPixelSize(choice_, preset_);
    // The estimate and the "W×H · fps · m:ss" line are rebuilt on every refresh from the current
    // choice, the preset and the fixed length.
    estimate_->setText(estimatedSizeText(estimatedExportBytes(choice_, preset_, seconds_)));
    estimateDetail_->setText(
        QStringLiteral("%1 · %2 fps · %3").arg(sizeText(size)).arg(written).arg(lengthText(seconds_)));
}

// Auto-fill is off in the constructor, so this fill with surfaceBg is the only background the
// sheet paints.
void ExportAsSheet::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), StudioTheme::surfaceBg()); }

}  // namespace lumaquill
