/*
 * Builds the studio's main window: the workspace view as central widget, a RecordingFlow, and the
 * File, Edit, View, Studio and Help menus, whose actions call into the StudioViewModel, the
 * studio's shared StudioActions and the timeline deck's action sets. The constructor must create
 * the workspace and the recording flow before buildMenus, because the Edit, View and Studio menus
 * take actions from them. It must also build the menus before refreshTitles, which retitles the
 * Play, Record and Export actions. Signals from the view model keep those titles, the window title
 * and the Open Recent list current, and closeEvent holds a close back until the view model reports
 * the unsaved changes settled.
 */
#include "app/StudioWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMenuBar>
#include <QPointer>
#include <QUndoStack>
#include <memory>

#include "studio/StudioViewModel.h"
#include "ui/KeyboardShortcuts.h"
#include "ui/RecordingFlow.h"
#include "ui/StudioActions.h"
#include "ui/StudioTheme.h"
#include "ui/StudioWorkspaceView.h"
#include "ui/TimelineDeck.h"
#include "ui/TimelineDeckActions.h"
#include "ui/TimelineZoomActions.h"

namespace lumaquill {

StudioWindow::StudioWindow(StudioViewModel& studio, QWidget* parent) : QMainWindow(parent), studio_(studio) {
    // Replaced by refreshWindowTitle at the end of the constructor, which adds the project title.
    setWindowTitle(QStringLiteral("Lumaquill"));
    workspace_ = new StudioWorkspaceView(studio_, false, this);
    setCentralWidget(workspace_);
    recordingFlow_ = new RecordingFlow(studio_, *this);
    // The starter holds a QPointer, so once the flow is destroyed a call through StudioActions
    // does nothing instead of reaching a deleted object.
    StudioActions::of(studio_).setRecordingStarter([flow = QPointer<RecordingFlow>(recordingFlow_)] {
        if (flow) flow->begin();
    });
    // Must follow the two lines that create workspace_ and recordingFlow_: the Edit and View menus
    // take the deck's actions from workspace_, and the Studio menu adds the flow's pause and
    // countdown actions.
    buildMenus();
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);

    // Each of these three changes can alter a menu title; refreshTitles rewrites all of them at
    // once.
    connect(&studio_, &StudioViewModel::isPlayingChanged, this, &StudioWindow::refreshTitles);
    connect(&studio_, &StudioViewModel::isRecordingChanged, this, &StudioWindow::refreshTitles);
    connect(&studio_, &StudioViewModel::compareModeChanged, this, &StudioWindow::refreshTitles);
    connect(&studio_, &StudioViewModel::projectTitleChanged, this, &StudioWindow::refreshWindowTitle);
    connect(&studio_, &StudioViewModel::hasUnsavedChangesChanged, this, &StudioWindow::refreshWindowTitle);
    // Run once here because the connections only fire on later changes; it needs play_, record_,
    // export_ and export4K_ from buildMenus.
    refreshTitles();
    refreshWindowTitle();
}

void StudioWindow::refreshWindowTitle() {
    // "[*]" is where Qt shows the unsaved-changes mark ("*") while the window is modified.
    setWindowTitle(studio_.projectTitle() + QStringLiteral("[*] — Lumaquill"));
    // For example, a project titled "Demo" shows as "Demo* — Lumaquill" while modified and as
    // "Demo — Lumaquill" otherwise.
    setWindowModified(studio_.hasUnsavedChanges());
}

void StudioWindow::closeEvent(QCloseEvent* event) {
    // A close goes through at once when the changes were already settled (closeAgreed_ set by the
    // callback below) or when there is nothing to save.
    if (closeAgreed_ || !studio_.hasUnsavedChanges()) {
        closeAgreed_ = false;  // a window shown again asks again
        // Nothing unsaved is left behind on purpose: no recovery copy either.
        studio_.discardRecovery();
        event->accept();
        return;
    }
    // Don't Save settles at once and this close goes through; Save settles once the save has
    // succeeded, and the window closes then.
    auto asking = std::make_shared<bool>(true);
    auto settledAtOnce = std::make_shared<bool>(false);
    studio_.whenChangesSettled([window = QPointer<StudioWindow>(this), asking, settledAtOnce] {
        if (*asking) {
            *settledAtOnce = true;
        } else if (window) {
            // Set before close() so the closeEvent it causes takes the early path instead of
            // asking a second time.
            window->closeAgreed_ = true;
            window->close();
        }
    });
    *asking = false;
    // From here on, a callback that runs later takes the branch that closes the window again.
    if (*settledAtOnce) {
        studio_.discardRecovery();
        event->accept();
    } else {
        // Ignoring keeps the window open while the question or the save is pending; it closes only
        // if the callback fires later.
        event->ignore();
    }
}

void StudioWindow::buildRecentMenu() {
    // Rebuilt from scratch on each call, so stale entries disappear; it runs when the submenu is
    // about to show and whenever the recent list changes.
    recent_->clear();
    const QStringList folders = studio_.recentProjects();
    for (const QString& folder : folders) {
        // Each entry captures its own folder by value, so triggering it opens that folder even if
        // the list has changed since.
        recent_->addAction(folder, this, [this, folder] {
            // Opening waits until the current project's unsaved changes are settled;
            // QFile::encodeName turns the folder name into the local file-system bytes that
            // openProjectAt takes.
            studio_.whenChangesSettled([studio = QPointer<StudioViewModel>(&studio_), folder] {
                if (studio) studio->openProjectAt(QFile::encodeName(folder).toStdString());
            });
        });
    }
    // With no recent projects the submenu is disabled rather than shown empty.
    recent_->setEnabled(!folders.isEmpty());
}

void StudioWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setStyleSheet(StudioTheme::menuStyleSheet());

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    new_ = file->addAction(QStringLiteral("New"), &studio_, &StudioViewModel::newProject);
    new_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    open_ = file->addAction(QStringLiteral("Open…"), &studio_, &StudioViewModel::openProject);
    // Ctrl+O belongs to Import Video below, so Open takes Ctrl+Shift+O.
    open_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    recent_ = file->addMenu(QStringLiteral("Open Recent"));
    connect(recent_, &QMenu::aboutToShow, this, &StudioWindow::buildRecentMenu);
    // Filled once now so the submenu's enabled state is right before it is first opened.
    buildRecentMenu();
    connect(&studio_, &StudioViewModel::recentProjectsChanged, this, &StudioWindow::buildRecentMenu);
    file->addSeparator();
    import_ = file->addAction(QStringLiteral("Import Video…"), workspace_,
                              &StudioWorkspaceView::openImportVideoPanel);
    import_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addSeparator();
    save_ = file->addAction(QStringLiteral("Save"), &studio_, &StudioViewModel::saveProject);
    save_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveAs_ = file->addAction(QStringLiteral("Save As…"), &studio_, &StudioViewModel::saveProjectAs);
    saveAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    // Quit goes through QWidget::close and therefore through closeEvent's unsaved-changes check.
    QAction* quit = file->addAction(QStringLiteral("Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Must run before the shortcut loop at the end, which also registers undo_, redo_, trimStart_,
    // trimEnd_ and split_, all created in buildEditMenu.
    buildEditMenu(bar->addMenu(QStringLiteral("&Edit")));
    buildViewMenu(bar->addMenu(QStringLiteral("&View")));

    QMenu* studioMenu = bar->addMenu(QStringLiteral("&Studio"));
    play_ = studioMenu->addAction(QStringLiteral("Play"), &studio_, &StudioViewModel::togglePlayback);
    play_->setShortcut(QKeySequence(Qt::Key_Space));
    // The studio's shared actions: the toolbar and the inspector trigger the same ones.
    const auto addCommand = [&](const QString& title, StudioAction which, QKeySequence shortcut) {
        // Setting the text and shortcut here changes that one shared QAction, so they show
        // wherever else it is used.
        QAction* action = StudioActions::of(studio_).action(which);
        action->setText(title);
        action->setShortcut(shortcut);
        studioMenu->addAction(action);
        return action;
    };
    record_ = addCommand(QStringLiteral("Start Recording"), StudioAction::toggleRecording,
                         QKeySequence(Qt::CTRL | Qt::Key_R));
    // The flow's own actions, not among the shared StudioActions and not in the window-wide
    // shortcut loop.
    studioMenu->addAction(recordingFlow_->pauseAction());
    studioMenu->addAction(recordingFlow_->countdownAction());
    studioMenu->addSeparator();
    export_ = addCommand(QStringLiteral("Export MP4…"), StudioAction::exportMP4,
                         QKeySequence(Qt::CTRL | Qt::Key_E));
    export4K_ = addCommand(QStringLiteral("Export 4K UHD MP4…"), StudioAction::export4KMP4,
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    // Export As… gets no shortcut and no member pointer.
    addCommand(QStringLiteral("Export As…"), StudioAction::exportAs, {});
    exportLanguages_ =
        addCommand(QStringLiteral("Export All 9 Languages…"), StudioAction::exportAllNineLanguages, {});
    exportGuide_ = addCommand(QStringLiteral("Export Visual SOP Guide…"), StudioAction::exportSOPGuide, {});
    exportCaptions_ = addCommand(QStringLiteral("Export Captions…"), StudioAction::exportCaptions, {});

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    demo_ = help->addAction(QStringLiteral("Open Demo Project"), &studio_, &StudioViewModel::openDemoProject);
    support_ = help->addAction(QStringLiteral("Contact Support / Send Feedback…"), this,
                               [this] { studio_.setShowSupportSheet(true); });
    shortcuts_ = help->addAction(QStringLiteral("Keyboard Shortcuts"), this, [this] {
        // Created on first use as a child of the window and kept; later triggers only show it
        // again and raise it above other windows.
        if (!shortcutsDialog_) {
            shortcutsDialog_ = new KeyboardShortcutsDialog(this);
        }
        shortcutsDialog_->show();
        shortcutsDialog_->raise();
    });

    // Shortcuts work while any part of the window has focus, menus open or not.
    for (QAction* action : {new_, open_, import_, save_, saveAs_, play_, record_, export_, export4K_, undo_,
                            redo_, trimStart_, trimEnd_, split_}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
}

void StudioWindow::buildEditMenu(QMenu* edit) {
    // The stack's own actions: enabled while there is a step, titled after it ("Undo Zoom Depth").
    undo_ = studio_.undoStack().createUndoAction(this, QStringLiteral("Undo"));
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = studio_.undoStack().createRedoAction(this, QStringLiteral("Redo"));
    // Redo has two shortcuts; setShortcuts makes the first one the shortcut displayed in the menu.
    redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(undo_);
    edit->addAction(redo_);
    edit->addSeparator();
    trimStart_ = edit->addAction(QStringLiteral("Trim Start to Playhead"), this,
                                 [this] { studio_.edit(edits::TrimStartTo{studio_.currentTime()}); });
    trimStart_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    trimEnd_ = edit->addAction(QStringLiteral("Trim End to Playhead"), this,
                               [this] { studio_.edit(edits::TrimEndTo{studio_.currentTime()}); });
    trimEnd_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    resetTrim_ =
        edit->addAction(QStringLiteral("Reset Trim"), this, [this] { studio_.edit(edits::ResetTrim{}); });
    // Reset Trim stays disabled while the trim cuts nothing; the call right after the connect sets
    // the state for the current trim.
    const auto refreshTrim = [this] { resetTrim_->setEnabled(!studio_.trim().trimsNothing()); };
    connect(&studio_, &StudioViewModel::trimChanged, this, refreshTrim);
    refreshTrim();
    // The deck's commands: they act on its playhead and selection.
    edit->addSeparator();
    // split_ is kept so buildMenus can give it a window-wide shortcut; the speed submenu and the
    // zoom commands are added as the deck supplies them.
    TimelineDeckActions& deck = workspace_->timelineDeck()->actions();
    split_ = deck.splitAction();
    edit->addAction(split_);
    edit->addMenu(deck.speedMenu());
    edit->addSeparator();
    deck.addZoomCommands(*edit);
}

void StudioWindow::buildViewMenu(QMenu* view) {
    // The deck's zoom: its actions carry window-wide shortcuts of their own.
    TimelineZoomActions& zoom = workspace_->timelineDeck()->zoomActions();
    // Added to the window as well as the menu, so their shortcuts fire without the View menu open;
    // their shortcut context is not changed here.
    for (QAction* action : {zoom.zoomInAction(), zoom.zoomOutAction(), zoom.fitAction()}) {
        view->addAction(action);
        addAction(action);
    }
}

void StudioWindow::refreshTitles() {
    // Titles follow the current state; for example, while playing, the Space item reads "Pause".
    play_->setText(studio_.isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    record_->setText(studio_.isRecording() ? QStringLiteral("Stop Recording")
                                           : QStringLiteral("Start Recording"));
    // The video exports say which picture they write (the compare mode's).
    export_->setText(exportCommandTitle(studio_.compareMode(), false));
    // The same title function, with true selecting the 4K command's title.
    export4K_->setText(exportCommandTitle(studio_.compareMode(), true));
}

}  // namespace lumaquill
