#include "app/StudioWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>

#include "studio/StudioViewModel.h"
#include "ui/StudioCommands.h"
#include "ui/StudioTheme.h"
#include "ui/StudioWorkspaceView.h"

namespace lumaquill {

StudioWindow::StudioWindow(StudioViewModel& studio, QWidget* parent) : QMainWindow(parent), studio_(studio) {
    setWindowTitle(QStringLiteral("Lumaquill"));
    workspace_ = new StudioWorkspaceView(studio_, false, this);
    setCentralWidget(workspace_);
    buildMenus();
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);

    connect(&studio_, &StudioViewModel::isPlayingChanged, this, &StudioWindow::refreshTitles);
    connect(&studio_, &StudioViewModel::isRecordingChanged, this, &StudioWindow::refreshTitles);
    refreshTitles();
}

void StudioWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setStyleSheet(StudioTheme::menuStyleSheet());

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    import_ = file->addAction(QStringLiteral("Import Video…"), workspace_, &StudioWorkspaceView::openImportVideoPanel);
    import_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* studioMenu = bar->addMenu(QStringLiteral("&Studio"));
    play_ = studioMenu->addAction(QStringLiteral("Play"), &studio_, &StudioViewModel::togglePlayback);
    play_->setShortcut(QKeySequence(Qt::Key_Space));
    const auto addCommand = [&](const QString& title, StudioCommand command, QKeySequence shortcut) {
        QAction* action = studioMenu->addAction(title, this, [this, command] { runCommand(studio_, command); });
        action->setShortcut(shortcut);
        action->setEnabled(isAvailable(command));
        return action;
    };
    record_ = addCommand(QStringLiteral("Start Recording"), StudioCommand::toggleRecording,
                         QKeySequence(Qt::CTRL | Qt::Key_R));
    studioMenu->addSeparator();
    export_ = addCommand(QStringLiteral("Export MP4…"), StudioCommand::exportMP4, QKeySequence(Qt::CTRL | Qt::Key_E));
    export4K_ = addCommand(QStringLiteral("Export 4K UHD MP4…"), StudioCommand::export4KMP4,
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    exportLanguages_ =
        addCommand(QStringLiteral("Export All 9 Languages…"), StudioCommand::exportAllNineLanguages, {});
    exportGuide_ = addCommand(QStringLiteral("Export Visual SOP Guide…"), StudioCommand::exportSOPGuide, {});

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    support_ = help->addAction(QStringLiteral("Contact Support / Send Feedback…"), this,
                               [this] { studio_.setShowSupportSheet(true); });

    // Shortcuts work while any part of the window has focus, menus open or not.
    for (QAction* action : {import_, play_, record_, export_, export4K_}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
}

void StudioWindow::refreshTitles() {
    play_->setText(studio_.isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    record_->setText(studio_.isRecording() ? QStringLiteral("Stop Recording") : QStringLiteral("Start Recording"));
}

}  // namespace lumaquill
