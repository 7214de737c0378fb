/*
 * Builds the support chat sheet: a header with refresh and Done buttons, a scrolling thread of
 * message bubbles, and a composer with topic chips, an optional reply email, an editor, an error
 * line and a send button. A SupportFeedbackClient owned by the sheet holds the thread. Its signals
 * drive rebuildThread and refreshComposer, which rebuild widgets from the client's state instead
 * of keeping copies. The thread area is clamped between a minimum and a maximum height, and the
 * sheet fixes its own height to fit. The first show fetches the thread once.
 */
#include "ui/SupportSheetView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "support/SupportFeedbackClient.h"
#include "ui/StudioButton.h"
#include "ui/StudioTheme.h"
#include "ui/SupportMessageBubble.h"

namespace lumaquill {

namespace {

using Weight = StudioTheme::Weight;

// Bounds for the thread area's height: shorter threads leave blank room, and longer ones scroll.
constexpr int kThreadMinHeight = 180;
constexpr int kThreadMaxHeight = 260;

// Sets both WindowText and Text so that labels and text editors both take the colour.
void setInk(QWidget* widget, const QColor& ink) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Text, ink);
    widget->setPalette(palette);
}

// Text controls draw on the field frame behind them.
void hideBackground(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    widget->setPalette(palette);
    widget->setAutoFillBackground(false);
}

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& ink, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setInk(label, ink);
    return label;
}

// A rounded rectangle filled `elevatedBg` with a `hairline` border, holding one text control whose
// own background is hidden; the focus ring while that control has the keyboard focus.
class FieldFrame : public QWidget {
public:
    FieldFrame(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
        // Repaints when focus enters or leaves the framed control so the ring appears and
        // disappears; isAncestorOf gives false for a null widget.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (isAncestorOf(old) || isAncestorOf(now)) update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        StudioTheme::drawCard(painter, rect(), radius_, StudioTheme::elevatedBg(), StudioTheme::hairline());
        if (isAncestorOf(QApplication::focusWidget())) StudioTheme::drawFocusRing(painter, rect(), radius_);
    }

private:
    double radius_;
};

// A 1-pixel rule in `hairline` along the bottom of the header, or a whole divider line.
class Rule : public QWidget {
public:
    // Fixed at one pixel high; its width comes from the layout.
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), StudioTheme::hairline()); }
};

// Paints only its bottom hairline; nothing else is filled.
class Header : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), StudioTheme::hairline());
    }
};

// The studio's slim scroll bar: a soft handle on a clear track.
QString scrollBarStyle() {
    // Colours go in as ARGB hex so the translucent hover colour keeps its alpha; the zero-height
    // add and sub lines remove the arrow buttons.
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 2px 4px 0; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
               "QScrollBar::handle:vertical:hover { background: %2; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
        .arg(StudioTheme::hairlineStrong().name(QColor::HexArgb),
             StudioTheme::withOpacity(Qt::white, 0.28).name(QColor::HexArgb));
}

// Trimmed so that a draft of only spaces or newlines does not enable Send.
QString draftTrimmed(const QPlainTextEdit* editor) { return editor->toPlainText().trimmed(); }

}  // namespace

SupportSheetView::SupportSheetView(QWidget* parent)
    : QWidget(parent), client_(new SupportFeedbackClient(std::nullopt, this)) {
    setPalette(StudioTheme::darkPalette());
    setAutoFillBackground(false);
    setAttribute(Qt::WA_StyledBackground, false);
    // Only the width is fixed here; fitHeight sets the height from the content.
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes from the header's buttons to the composer
    // Resizable, so the content follows the viewport width and scrolls only vertically.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    threadContent_ = new QWidget;
    threadContent_->setAutoFillBackground(false);
    threadLayout_ = new QVBoxLayout(threadContent_);
    threadLayout_->setContentsMargins(16, 16, 16, 16);
    threadLayout_->setSpacing(10);
    // Keeps messages stacked at the top when the thread is shorter than the area.
    threadLayout_->setAlignment(Qt::AlignTop);
    intro_ = makeLabel(
        QStringLiteral("Have a question, bug report, or feature idea? Send a note below and our reply will "
                       "show up in this thread."),
        StudioTheme::font(12.5), StudioTheme::inkMuted(), threadContent_);
    intro_->setWordWrap(true);
    intro_->setAlignment(Qt::AlignCenter);
    intro_->setContentsMargins(0, 20, 0, 20);
    threadLayout_->addWidget(intro_);
    scroll_->setWidget(threadContent_);
    threadContent_->setAutoFillBackground(false);  // setWidget turns it on
    scroll_->verticalScrollBar()->setStyleSheet(scrollBarStyle());
    layout->addWidget(scroll_);

    layout->addWidget(new Rule(this));
    layout->addWidget(buildComposer());

    // Thread signals rebuild the bubbles, while error and sending signals only restyle the
    // composer.
    connect(client_, &SupportFeedbackClient::messagesChanged, this, &SupportSheetView::rebuildThread);
    connect(client_, &SupportFeedbackClient::isLoadingChanged, this, &SupportSheetView::rebuildThread);
    connect(client_, &SupportFeedbackClient::errorMessageChanged, this, &SupportSheetView::refreshComposer);
    connect(client_, &SupportFeedbackClient::isSendingChanged, this, &SupportSheetView::refreshComposer);
    // Run once now so the intro, the composer state and the height are set before any signal
    // arrives.
    rebuildThread();
    refreshComposer();
}

SupportSheetView::~SupportSheetView() {
    // A send in flight is not cancelled: its client outlives the sheet until the send has ended.
    if (client_->isSending()) {
        // Detached so that Qt's child deletion does not destroy it along with the sheet.
        client_->setParent(nullptr);
        SupportFeedbackClient* client = client_;
        // The connection's context is the client itself, so it lasts as long as the client;
        // deleteLater fires on the first change that ends sending.
        connect(client, &SupportFeedbackClient::isSendingChanged, client, [client] {
            if (!client->isSending()) client->deleteLater();
        });
    }
}

QWidget* SupportSheetView::buildHeader() {
    auto* header = new Header(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(makeLabel(QStringLiteral("Contact Support"), StudioTheme::font(16, Weight::semibold),
                                StudioTheme::inkPrimary(), header));
    QLabel* subtitle =
        makeLabel(QStringLiteral("Direct 2-way thread with Pelliwick founder — replies appear right here."),
                  StudioTheme::font(12), StudioTheme::inkMuted(), header);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    // Stretch 1 gives the titles all the spare width, leaving both buttons at their natural size
    // on the right.
    row->addLayout(titles, 1);

    refresh_ = new StudioButton(header);
    StudioButton::Face refresh;
    refresh.leading = StudioButton::Symbol{StudioSymbol::arrowClockwise, 12, Weight::medium};
    refresh.ink = StudioTheme::inkSecondary();
    refresh.fillTop = refresh.fillBottom = StudioTheme::controlBg();
    refresh.radius = 6;
    refresh.paddingH = 0;
    refresh.height = 28;
    refresh_->setFace(refresh);
    // 28 x 28 to match the face height, making an icon-only square.
    refresh_->setFixedSize(28, 28);
    refresh_->setToolTip(QStringLiteral("Check for replies"));
    refresh_->setAccessibleName(QStringLiteral("Check for replies"));
    connect(refresh_, &StudioButton::clicked, this, [this] { fetchThread(); });
    row->addWidget(refresh_);

    done_ = new StudioButton(header);
    StudioButton::Face done;
    done.text = QStringLiteral("Done");
    done.textSize = 12.5;
    done.textWeight = Weight::medium;
    done.ink = StudioTheme::inkSecondary();
    done.fillTop = done.fillBottom = StudioTheme::controlBg();
    done.radius = 6;
    done.paddingH = 10;
    done.height = 28;
    done_->setFace(done);
    // Done only emits dismissRequested; the presenter connects that to rejecting the dialog.
    connect(done_, &StudioButton::clicked, this, &SupportSheetView::dismissRequested);
    row->addWidget(done_);
    return header;
}

QWidget* SupportSheetView::buildComposer() {
    auto* composer = new QWidget(this);
    auto* column = new QVBoxLayout(composer);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // chips_ and allSupportTopics share indices, so chip i stands for topic i; refreshComposer
    // sets the faces later.
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const SupportTopic topic = allSupportTopics[i];
        chips_[i] = new StudioButton(composer);
        chips_[i]->setAccessibleName(label(topic));
        // Picking a chip only stores the topic and restyles the chips; nothing is sent.
        connect(chips_[i], &StudioButton::clicked, this, [this, topic] {
            topic_ = topic;
            refreshComposer();
        });
        chips->addWidget(chips_[i]);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    auto* emailFrame = new FieldFrame(7, composer);
    emailFrame->setFixedHeight(32);
    auto* emailLayout = new QHBoxLayout(emailFrame);
    emailLayout->setContentsMargins(10, 0, 10, 0);
    replyEmail_ = new QLineEdit(emailFrame);
    replyEmail_->setFrame(false);
    replyEmail_->setFont(StudioTheme::font(12.5));
    replyEmail_->setPlaceholderText(QStringLiteral("Optional reply email (for email copy)"));
    setInk(replyEmail_, StudioTheme::inkPrimary());
    hideBackground(replyEmail_);
    emailLayout->addWidget(replyEmail_);
    column->addWidget(emailFrame);

    auto* editorFrame = new FieldFrame(8, composer);
    editorFrame->setFixedHeight(82);
    auto* editorLayout = new QVBoxLayout(editorFrame);
    editorLayout->setContentsMargins(8, 8, 8, 8);
    editor_ = new QPlainTextEdit(editorFrame);
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setTabChangesFocus(true);  // Tab goes on to the send button; the message has no tabs
    editor_->setFont(StudioTheme::font(12.5));
    // Zero document margin, so text lines up with the frame's own padding of 8.
    editor_->document()->setDocumentMargin(0);
    setInk(editor_, StudioTheme::inkPrimary());
    hideBackground(editor_);
    // The viewport paints the text area, so it too must not fill, or it would cover the frame.
    editor_->viewport()->setAutoFillBackground(false);
    editorLayout->addWidget(editor_);
    column->addWidget(editorFrame);
    // Every keystroke reruns refreshComposer, so Send is enabled as soon as the trimmed draft is
    // non-empty.
    connect(editor_, &QPlainTextEdit::textChanged, this, &SupportSheetView::refreshComposer);

    // Starts empty; refreshComposer sets its text and hides it when there is no error.
    error_ = makeLabel(QString(), StudioTheme::font(11.5), QColor::fromRgbF(1.0, 0.45, 0.45), composer);
    error_->setWordWrap(true);
    column->addWidget(error_);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    threadId_ = makeLabel(QString(), StudioTheme::font(10.5, Weight::regular, true), StudioTheme::inkMuted(),
                          composer);
    bottom->addWidget(threadId_);
    bottom->addStretch(1);
    send_ = new StudioButton(composer);
    connect(send_, &StudioButton::clicked, this, &SupportSheetView::sendDraft);
    bottom->addWidget(send_);
    column->addLayout(bottom);
    return composer;
}

StudioButton* SupportSheetView::topicChip(SupportTopic topic) const {
    // The topic's enum value is the index into chips_, matching the order used to build them.
    return chips_[static_cast<std::size_t>(topic)];
}

QList<SupportMessageBubble*> SupportSheetView::bubbles() const {
    // The search is recursive, so it finds bubbles nested inside their rows.
    return threadContent_->findChildren<SupportMessageBubble*>();
}

void SupportSheetView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show fetches; hiding and showing the sheet again does not fetch again.
    if (fetchedOnShow_) return;
    fetchedOnShow_ = true;
    refreshThreadLabel();
    fetchThread();
}

void SupportSheetView::fetchThread() {
    // The client may outlive the sheet (a send still running), so the sheet is looked for again.
    QPointer<SupportSheetView> sheet(this);
    // The callback only relabels the thread; the bubbles follow from the client's change signals.
    client_->refreshThread([sheet] {
        if (sheet) sheet->refreshThreadLabel();
    });
}

void SupportSheetView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), StudioTheme::surfaceBg()); }

void SupportSheetView::rebuildThread() {
    // Rows are rebuilt from the client's list; the intro shows only for an empty thread that is
    // not loading.
    for (QWidget* row : threadContent_->findChildren<QWidget*>(QStringLiteral("supportMessageRow"),
                                                               Qt::FindDirectChildrenOnly)) {
        // Taken out of the layout before deletion; deleting the row also deletes its bubble. The
        // lookup by object name never matches the intro label.
        threadLayout_->removeWidget(row);
        delete row;
    }
    const auto& messages = client_->messages();
    // Bubbles are as wide as their text, up to the row less its 48 of free space (the scroll bar's
    // room is always kept so nothing moves when it appears).
    const int rowWidth = sheetWidth - threadLayout_->contentsMargins().left() -
                         threadLayout_->contentsMargins().right() -
                         scroll_->verticalScrollBar()->sizeHint().width();
    for (const SupportMessage& message : messages) {
        // If the scroll bar reports 8, for example, rows are 480 - 32 - 8 = 440 wide and bubbles
        // at most 392.
        QWidget* row = makeSupportMessageRow(message, rowWidth - 48, threadContent_);
        row->setObjectName(QStringLiteral("supportMessageRow"));
        threadLayout_->addWidget(row);
    }
    // While loading, an empty list hides the intro, so the intro does not flash before the
    // messages arrive.
    intro_->setVisible(messages.empty() && !client_->isLoading());
    fitThreadHeight();
}

void SupportSheetView::fitThreadHeight() {
    // Activated first so that the rows just added are counted when the layout is measured.
    threadLayout_->activate();
    const int width = sheetWidth;
    // Wrapping text makes the height depend on the width, so the layout is asked for that width
    // when it supports it.
    const int content = threadLayout_->hasHeightForWidth() ? threadLayout_->heightForWidth(width)
                                                           : threadContent_->sizeHint().height();
    // 120 of content gives 180; 400 gives 260 and a scroll bar.
    scroll_->setFixedHeight(std::clamp(content, kThreadMinHeight, kThreadMaxHeight));
    fitHeight();
}

void SupportSheetView::fitHeight() {
    // The sheet is 480 wide and exactly as high as its content at that width.
    QLayout* column = layout();
    column->activate();
    // The dialog's fixed-size layout takes up this height, so the window grows and shrinks with
    // the sheet.
    setFixedHeight(column->hasHeightForWidth() ? column->heightForWidth(sheetWidth)
                                               : column->sizeHint().height());
}

void SupportSheetView::refreshComposer() {
    // Every chip's face is rebuilt on each call; only the selected topic gets the indigo fill,
    // white semibold ink and light border.
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const SupportTopic topic = allSupportTopics[i];
        const bool selected = topic == topic_;
        StudioButton::Face chip;
        chip.text = label(topic);
        chip.textSize = 11;
        chip.textWeight = selected ? Weight::semibold : Weight::medium;
        chip.ink = selected ? QColor(Qt::white) : StudioTheme::inkSecondary();
        chip.fillTop = chip.fillBottom = selected ? StudioTheme::indigo() : StudioTheme::elevatedBg();
        chip.border = selected ? StudioTheme::indigoLight() : StudioTheme::hairline();
        chip.radius = 6;
        chip.paddingH = 9;
        chip.height = 26;
        chips_[i]->setFace(chip);
    }

    const auto& error = client_->errorMessage();
    error_->setText(error.value_or(QString()));
    // Compared with the old visibility so the sheet is refitted only when the error line appears
    // or disappears, not on every keystroke.
    const bool resized = error_->isVisibleTo(this) != error.has_value();
    error_->setVisible(error.has_value());
    if (resized) fitHeight();

    StudioButton::Face send;
    send.text = client_->isSending() ? QStringLiteral("Sending…") : QStringLiteral("Send Message");
    send.textSize = 12.5;
    send.textWeight = Weight::semibold;
    send.ink = Qt::white;
    send.fillTop = send.fillBottom = StudioTheme::indigo();
    send.radius = 7;
    send.paddingH = 14;
    send.height = 30;
    send_->setFace(send);
    // Disabled while a send is running, so a second click cannot start another send, and disabled
    // for a blank draft.
    send_->setEnabled(!client_->isSending() && !draftTrimmed(editor_).isEmpty());
}

void SupportSheetView::refreshThreadLabel() {
    // Shows at most the first 8 characters of the thread ID; a shorter ID is shown whole.
    threadId_->setText(QStringLiteral("Thread: ") + client_->threadID().left(8));
}

void SupportSheetView::sendDraft() {
    QPointer<SupportSheetView> sheet(this);
    // The untrimmed text is sent. The editor is cleared only if the sheet still exists and the
    // send was accepted, so a rejected send keeps the draft.
    client_->sendMessage(topic_, editor_->toPlainText(), replyEmail_->text(), true, [sheet](bool accepted) {
        if (sheet && accepted) sheet->editor_->clear();
    });
}

}  // namespace lumaquill
