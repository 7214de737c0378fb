#pragma once

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace lumaquill {

class StudioViewModel;
class SupportSheetView;

// Shows a new support sheet, window-modal over `host`'s window, while the studio's
// showSupportSheet is true; "Done", Escape or closing the sheet's window set it back to false,
// and the sheet (with its draft) is discarded.
class SupportSheetPresenter : public QObject {
    Q_OBJECT

public:
    SupportSheetPresenter(StudioViewModel& studio, QWidget* host);
    ~SupportSheetPresenter() override;

    // The sheet on screen, or null.
    SupportSheetView* sheet() const;

private:
    void sync();

    StudioViewModel& studio_;
    QWidget* host_;
    QPointer<QDialog> dialog_;
};

}  // namespace lumaquill
