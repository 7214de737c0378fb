#include "ui/ImportVideoPanel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "studio/DialogFolders.h"
#include "studio/StudioViewModel.h"

namespace lumaquill {

bool isImportableMovieName(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QLatin1String("mov") || suffix == QLatin1String("mp4") || suffix == QLatin1String("m4v");
}

QFileDialog* openImportVideoPanel(StudioViewModel& studio, QWidget* parent) {
    auto* panel = new QFileDialog(parent, QStringLiteral("Import Video"));
    panel->setAttribute(Qt::WA_DeleteOnClose, true);
    panel->setObjectName(QStringLiteral("importVideoPanel"));
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    // Name filters match case-sensitively on Linux, so both cases are listed.
    panel->setNameFilters({QStringLiteral("Movies (*.mov *.mp4 *.m4v *.MOV *.MP4 *.M4V)")});
    panel->setWindowModality(Qt::WindowModal);
    panel->setDirectory(DialogFolders::startFolder(DialogFolders::Kind::movieToImport));
    QPointer<StudioViewModel> target(&studio);
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [target](const QString& file) {
        if (!target || file.isEmpty()) return;
        // A studio that keeps no preferences (a test's) leaves the remembered folder alone too.
        if (target->persistSettings())
            DialogFolders::remember(DialogFolders::Kind::movieToImport, file, false);
        // Returns to the event loop first, so the panel closes before the import begins.
        QMetaObject::invokeMethod(
            target,
            [target, file] {
                if (target) target->importVideo(QFile::encodeName(file).toStdString());
            },
            Qt::QueuedConnection);
    });
    panel->open();
    return panel;
}

}  // namespace lumaquill
