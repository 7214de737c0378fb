/*
 * Keeps a window-modal support dialog in step with the studio's showSupportSheet flag. sync
 * creates the dialog when the flag is true and tears it down when it is false. Any way of closing
 * the dialog writes false back, which runs sync again.
 */
#include "ui/SupportSheetPresenter.h"

#include <QDialog>
#include <QVBoxLayout>

#include "studio/StudioViewModel.h"
#include "ui/StudioTheme.h"
#include "ui/SupportSheetView.h"

namespace lumaquill {

SupportSheetPresenter::SupportSheetPresenter(StudioViewModel& studio, QWidget* host)
    : QObject(host), studio_(studio), host_(host) {
    connect(&studio_, &StudioViewModel::showSupportSheetChanged, this, &SupportSheetPresenter::sync);
    sync();
}

// The dialog is parented to the host's window, not to this object, so it is deleted here; a null
// QPointer makes the delete do nothing.
SupportSheetPresenter::~SupportSheetPresenter() { delete dialog_.data(); }

SupportSheetView* SupportSheetPresenter::sheet() const {
    return dialog_ ? dialog_->findChild<SupportSheetView*>() : nullptr;
}

void SupportSheetPresenter::sync() {
    if (!studio_.showSupportSheet()) {
        if (dialog_) {
            dialog_->hide();
            // deleteLater rather than delete, since sync can run from inside the dialog's own
            // finished signal.
            dialog_->deleteLater();
            dialog_.clear();
        }
        return;
    }
    // A repeated true leaves the open sheet and its draft alone.
    if (dialog_) return;

    dialog_ = new QDialog(host_->window());
    dialog_->setWindowTitle(QStringLiteral("Contact Support"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setPalette(StudioTheme::darkPalette());
    auto* layout = new QVBoxLayout(dialog_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* sheet = new SupportSheetView(dialog_);
    layout->addWidget(sheet);
    connect(sheet, &SupportSheetView::dismissRequested, dialog_, &QDialog::reject);
    // Every way of closing (Done, Escape, the window's close button) ends here.
    connect(dialog_, &QDialog::finished, this, [this] { studio_.setShowSupportSheet(false); });
    dialog_->show();
}

}  // namespace lumaquill
