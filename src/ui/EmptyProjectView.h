#pragma once

#include <QWidget>

namespace lumaquill {

class StudioButton;
class StudioViewModel;

// What the stage shows for a project with nothing in it yet (File > New): on the preview's dark
// rounded frame, a heading, one line of help and two buttons, "Record" (the studio's record
// action: enabled with it, its reason as tooltip) and "Import Video…" (importRequested). It keeps
// nothing of its own; the stage shows it while the studio's project is empty. Main thread only.
class EmptyProjectView : public QWidget {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 14;

    explicit EmptyProjectView(StudioViewModel& studio, QWidget* parent = nullptr);

    StudioButton* recordButton() const { return record_; }
    StudioButton* importButton() const { return import_; }

signals:
    void importRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    // The heading and help line's box, above the buttons.
    QRectF textRect() const;

    StudioButton* record_ = nullptr;
    StudioButton* import_ = nullptr;
};

}  // namespace lumaquill
