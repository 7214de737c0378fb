#pragma once

#include <QMainWindow>

class QAction;
class QDialog;
class QMenu;

namespace lumaquill {

class StudioViewModel;
class StudioWorkspaceView;

// The studio's one window, titled "<project title> — Lumaquill" with Qt's "*" mark while the
// project has unsaved changes: the workspace as its content (1440 x 900 by default, 1180 x 740 at
// least) and the menus
//   File    New (Ctrl+N), Open… (Ctrl+Shift+O), Open Recent, Import Video… (Ctrl+O),
//           Save (Ctrl+S), Save As… (Ctrl+Shift+S), Quit (Ctrl+Q)
//   Edit    Undo <what> (Ctrl+Z), Redo <what> (Ctrl+Shift+Z, Ctrl+Y), Trim Start to Playhead
//           (Ctrl+[), Trim End to Playhead (Ctrl+]), Reset Trim, Split at Playhead (Ctrl+B),
//           Speed ▸ (the deck's TimelineDeckActions)
//   View    Zoom In Timeline (Ctrl+=, Ctrl++), Zoom Out Timeline (Ctrl+-), Fit Timeline (Ctrl+0)
//           (the deck's TimelineZoomActions)
//   Studio  Play / Pause (Space), Start / Stop Recording (Ctrl+R), Export MP4… (Ctrl+E),
//           Export 4K UHD MP4… (Ctrl+Shift+E), Export All 9 Languages…, Export Visual SOP Guide…
//   Help    Open Demo Project, Contact Support / Send Feedback…, Keyboard Shortcuts
// whose items call the studio's commands; the Play and Recording titles follow isPlaying and
// isRecording, the video exports' titles the compare mode ("Export A/B Split MP4…"). An item whose command
// the studio does not offer yet is disabled. Help's item (and Presets ▸ Contact Support…) opens the support
// sheet. Closing the window with unsaved changes asks whether to save them first
// (StudioViewModel::whenChangesSettled).
class RecordingFlow;

class StudioWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int defaultWidth = 1440;
    static constexpr int defaultHeight = 900;
    static constexpr int minimumWidth = 1180;
    static constexpr int minimumHeight = 740;

    explicit StudioWindow(StudioViewModel& studio, QWidget* parent = nullptr);

    StudioWorkspaceView* workspace() const { return workspace_; }
    // Starting a recording from the menu or the toolbar: target picker, countdown, hiding.
    RecordingFlow* recordingFlow() const { return recordingFlow_; }
    QAction* newAction() const { return new_; }
    QAction* openAction() const { return open_; }
    QMenu* recentMenu() const { return recent_; }
    QAction* importAction() const { return import_; }
    QAction* saveAction() const { return save_; }
    QAction* saveAsAction() const { return saveAs_; }
    QAction* playAction() const { return play_; }
    QAction* recordAction() const { return record_; }
    QAction* exportAction() const { return export_; }
    QAction* export4KAction() const { return export4K_; }
    QAction* exportLanguagesAction() const { return exportLanguages_; }
    QAction* exportGuideAction() const { return exportGuide_; }
    QAction* exportCaptionsAction() const { return exportCaptions_; }
    QAction* supportAction() const { return support_; }
    QAction* openDemoAction() const { return demo_; }
    QAction* shortcutsAction() const { return shortcuts_; }
    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }
    QAction* trimStartAction() const { return trimStart_; }
    QAction* trimEndAction() const { return trimEnd_; }
    QAction* splitAction() const { return split_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildEditMenu(QMenu* edit);
    void buildViewMenu(QMenu* view);
    void buildRecentMenu();
    void refreshTitles();
    void refreshWindowTitle();

    StudioViewModel& studio_;
    StudioWorkspaceView* workspace_ = nullptr;
    RecordingFlow* recordingFlow_ = nullptr;
    QAction* new_ = nullptr;
    QAction* open_ = nullptr;
    QMenu* recent_ = nullptr;
    QAction* import_ = nullptr;
    QAction* save_ = nullptr;
    QAction* saveAs_ = nullptr;
    QAction* play_ = nullptr;
    QAction* record_ = nullptr;
    QAction* export_ = nullptr;
    QAction* export4K_ = nullptr;
    QAction* exportLanguages_ = nullptr;
    QAction* exportGuide_ = nullptr;
    QAction* exportCaptions_ = nullptr;
    QAction* support_ = nullptr;
    QAction* demo_ = nullptr;
    QAction* shortcuts_ = nullptr;
    QDialog* shortcutsDialog_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* trimStart_ = nullptr;
    QAction* trimEnd_ = nullptr;
    QAction* resetTrim_ = nullptr;
    QAction* split_ = nullptr;
    bool closeAgreed_ = false;  // the user settled the unsaved changes; the next close goes through
};

}  // namespace lumaquill
