#include "ui/StudioWorkspaceView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "studio/StudioViewModel.h"
#include "ui/AudioInspector.h"
#include "ui/BackgroundInspector.h"
#include "ui/CinemaStage.h"
#include "ui/DubsInspector.h"
#include "ui/EmptyProjectView.h"
#include "ui/ImportVideoPanel.h"
#include "ui/InspectorCard.h"
#include "ui/StudioTheme.h"
#include "ui/SupportSheetPresenter.h"
#include "ui/TimelineDeck.h"
#include "ui/TopToolbar.h"

namespace lumaquill {

namespace {

QRect pixelAligned(const QRectF& rect) {
    return QRect(static_cast<int>(std::lround(rect.x())), static_cast<int>(std::lround(rect.y())),
                 static_cast<int>(std::lround(rect.width())), static_cast<int>(std::lround(rect.height())));
}

}  // namespace

StudioWorkspaceView::StudioWorkspaceView(StudioViewModel& studio, bool staticSnapshotMode, QWidget* parent)
    : QWidget(parent), studio_(studio), snapshot_(staticSnapshotMode) {
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAcceptDrops(!snapshot_);

    toolbar_ = new TopToolbar(studio_, snapshot_, this);
    stage_ = new CinemaStage(studio_, snapshot_, this);
    inspector_ = new InspectorCard(studio_, snapshot_, this);
    inspector_->setPage(InspectorTab::background, new BackgroundInspector(studio_));
    inspector_->setPage(InspectorTab::audio, new AudioInspector(studio_, snapshot_));
    inspector_->setPage(InspectorTab::dubs, new DubsInspector(studio_, snapshot_));
    deck_ = new TimelineDeck(studio_, this);

    connect(toolbar_, &TopToolbar::importVideoRequested, this, &StudioWorkspaceView::openImportVideoPanel);
    connect(stage_->emptyState(), &EmptyProjectView::importRequested, this,
            &StudioWorkspaceView::openImportVideoPanel);

    const auto toolbarSignals = {
        &StudioViewModel::projectTitleChanged, &StudioViewModel::statusLabelChanged,
        &StudioViewModel::compareModeChanged,  &StudioViewModel::isRecordingChanged,
        &StudioViewModel::isExportingChanged,  &StudioViewModel::aspectPresetChanged};
    for (auto signal : toolbarSignals) connect(&studio_, signal, toolbar_, &TopToolbar::refresh);
    connect(&studio_, &StudioViewModel::exportProgressChanged, toolbar_, &TopToolbar::refresh);

    const auto stageSignals = {&StudioViewModel::compareModeChanged, &StudioViewModel::showCaptionsChanged,
                               &StudioViewModel::activeLanguageIDChanged,
                               &StudioViewModel::dubLanguagesChanged, &StudioViewModel::aspectPresetChanged};
    for (auto signal : stageSignals) connect(&studio_, signal, stage_, &CinemaStage::refresh);
    connect(&studio_, &StudioViewModel::inspectorTabChanged, inspector_, &InspectorCard::refresh);
    // The support sheet comes and goes with the studio's showSupportSheet (not in snapshots).
    if (!snapshot_) new SupportSheetPresenter(studio_, this);

    // The window opens with the keyboard on the timeline (its keys move the playhead); Tab goes
    // round the controls from the toolbar, in the order they were made above.
    deck_->setFocus(Qt::OtherFocusReason);
    relayout();
}

StudioWorkspaceLayout StudioWorkspaceView::currentLayout() const {
    return StudioWorkspaceLayout::compute(QSizeF(size()), aspectRatio(studio_.aspectPreset()));
}

void StudioWorkspaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void StudioWorkspaceView::relayout() {
    const StudioWorkspaceLayout layout = currentLayout();
    toolbar_->setGeometry(pixelAligned(layout.toolbar));
    stage_->setGeometry(pixelAligned(layout.stage));
    inspector_->setGeometry(pixelAligned(layout.inspector));
    // The deck's lanes are a little taller than its frame; they overflow it evenly at both ends.
    // Below them the deck keeps room for its scroll bar, in the padding under the frame.
    const double overflow = TimelineDeckGeometry::contentHeight - layout.deck.height();
    deck_->setGeometry(pixelAligned(
        layout.deck.adjusted(0, -overflow / 2, 0, overflow / 2 + TimelineDeckGeometry::scrollBarSpace)));
}

void StudioWorkspaceView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), StudioTheme::canvasBg());
}

void StudioWorkspaceView::openImportVideoPanel() { lumaquill::openImportVideoPanel(studio_, window()); }

void StudioWorkspaceView::dragEnterEvent(QDragEnterEvent* event) {
    // Anything that offers files is taken; what it is, is decided on the drop.
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void StudioWorkspaceView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void StudioWorkspaceView::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QUrl first = urls.first();
    if (!first.isLocalFile() || !isImportableMovieName(first.toLocalFile())) return;
    const std::string path = QFile::encodeName(first.toLocalFile()).toStdString();
    // The import starts once the drag has finished delivering.
    QPointer<StudioViewModel> studio(&studio_);
    QMetaObject::invokeMethod(
        &studio_,
        [studio, path] {
            if (studio) studio->importVideo(path);
        },
        Qt::QueuedConnection);
}

}  // namespace lumaquill
