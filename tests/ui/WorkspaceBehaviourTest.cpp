/*
 * Drives a StudioWorkspaceView bound to a demo-project studio through clicks, drags, drops and
 * studio setters, checking that the view model's state and the toolbar, inspector and preview
 * controls stay in step in both directions. Most tests use a fixture that builds a fresh studio
 * and a shown 1440 x 900 view. The drop test instead builds an unshown studio and view for each
 * case, so one case's import cannot leak into the next. Two tests call the free functions
 * exportProgressText and exportCommandTitle directly, and one checks the snapshot variant of the
 * view.
 */
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <limits>
#include <optional>

#include "engine/model/AspectPreset.h"
#include "ui/CinemaStage.h"
#include "ui/InspectorCard.h"
#include "ui/PreviewView.h"
#include "ui/StudioActions.h"
#include "ui/StudioButton.h"
#include "ui/StudioWorkspaceView.h"
#include "ui/TopToolbar.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

class WorkspaceBehaviour : public ::testing::Test {
protected:
    // makeStudio creates the QApplication before any widget exists, so it has to run first.
    // Showing the view lets the geometry and isVisibleTo checks see laid-out widgets.
    void SetUp() override {
        studio = test::makeStudio();
        view = std::make_unique<StudioWorkspaceView>(*studio);
        view->resize(1440, 900);
        view->show();
    }

    // Members are destroyed in reverse order, so the view, which is built from *studio, goes
    // before the studio.
    std::unique_ptr<StudioViewModel> studio;
    std::unique_ptr<StudioWorkspaceView> view;
};

// Clicks go through each segment's own mouse handling, covering segment to studio. The inner loop
// covers the reverse: every segment's face is redrawn from the studio's new mode.
TEST_F(WorkspaceBehaviour, CompareSegmentsSetTheMode) {
    for (PreviewCompareMode mode :
         {PreviewCompareMode::split, PreviewCompareMode::original, PreviewCompareMode::quilled}) {
        StudioButton* segment = view->toolbar()->compareSegment(mode);
        QTest::mouseClick(segment, Qt::LeftButton);
        EXPECT_EQ(studio->compareMode(), mode);
        // The selected segment is drawn semibold on the control colour, the others are clear.
        for (PreviewCompareMode other : allPreviewCompareModes) {
            const auto& face = view->toolbar()->compareSegment(other)->face();
            // Each comparison holds exactly when `other` is the selected segment and fails for the
            // rest, so only one face may carry the selected look.
            EXPECT_EQ(face.fillTop == StudioTheme::controlBg(), other == mode);
            EXPECT_EQ(face.textWeight == StudioTheme::Weight::semibold, other == mode);
        }
    }
}

TEST_F(WorkspaceBehaviour, InspectorTabsSetTheTab) {
    for (InspectorTab tab : {InspectorTab::dubs, InspectorTab::audio, InspectorTab::background}) {
        QTest::mouseClick(view->inspector()->tab(tab), Qt::LeftButton);
        EXPECT_EQ(studio->inspectorTab(), tab);
    }
    // A page given to the card shows only while its tab is selected.
    auto* page = new QWidget;
    view->inspector()->setPage(InspectorTab::audio, page);
    // The last tab clicked above was background, so the freshly given audio page must start
    // hidden. isVisibleTo is measured against the card, not the window.
    EXPECT_FALSE(page->isVisibleTo(view->inspector()));
    studio->setInspectorTab(InspectorTab::audio);
    EXPECT_TRUE(page->isVisibleTo(view->inspector()));
}

TEST_F(WorkspaceBehaviour, RecordButtonFollowsTheRecordingState) {
    StudioButton* record = view->toolbar()->recordButton();
    EXPECT_EQ(record->face().text, QStringLiteral("Record"));
    EXPECT_EQ(record->face().dot, StudioTheme::crimson());
    studio->setIsRecording(true);
    EXPECT_EQ(record->face().text, QStringLiteral("Stop 0:00"));  // the time recorded so far
    EXPECT_EQ(record->face().dot, QColor(Qt::white));
    EXPECT_EQ(record->face().fillTop, StudioTheme::crimson());
    studio->setIsRecording(false);
    EXPECT_TRUE(record->isEnabled());
    // While an export runs the button is disabled, says why, and a click does nothing.
    studio->setIsExporting(true);
    EXPECT_FALSE(record->isEnabled());
    EXPECT_EQ(record->toolTip(), QStringLiteral("An export is running"));
    // The spy starts counting only now, so a count of 0 means the click on the disabled button
    // emitted nothing.
    QSignalSpy recording(studio.get(), &StudioViewModel::isRecordingChanged);
    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_EQ(recording.count(), 0);
    studio->setIsExporting(false);
    EXPECT_TRUE(record->isEnabled());
}

// Which of the studio's actions each state allows: every control bound to an action (menu bar,
// toolbar, inspector buttons) follows the same table.
TEST_F(WorkspaceBehaviour, ActionsAreEnabledByTheStudiosState) {
    using A = StudioAction;
    // Each case names a state for the trace, sets the three studio flags and lists the only
    // actions that must be enabled; every action left out must be disabled.
    struct Case {
        const char* state;
        bool exporting, recording, engine;
        std::vector<A> enabled;
    };
    // cancelExport appears only while exporting, and recording leaves toggleRecording alone
    // enabled.
    const Case cases[] = {
        {"idle",
         false,
         false,
         false,
         {A::toggleRecording, A::exportMP4, A::export4KMP4, A::exportAs, A::exportAllNineLanguages,
          A::exportSOPGuide, A::exportCaptions, A::runLocalAudioClean, A::transcribeVoice,
          A::generateActiveDub, A::generateAllNineDubs}},
        {"exporting",
         true,
         false,
         false,
         {A::exportSOPGuide, A::exportCaptions, A::cancelExport, A::runLocalAudioClean, A::transcribeVoice,
          A::generateActiveDub, A::generateAllNineDubs}},
        {"recording", false, true, false, {A::toggleRecording}},
        {"engine working",
         false,
         false,
         true,
         {A::toggleRecording, A::exportMP4, A::export4KMP4, A::exportAs, A::exportAllNineLanguages,
          A::exportSOPGuide, A::exportCaptions}},
    };
    // The same StudioActions object is kept across all cases, so each state change must update
    // these very QAction objects.
    StudioActions& actions = StudioActions::of(*studio);
    ASSERT_EQ(&actions, &StudioActions::of(*studio));  // one set per studio
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // All three flags are set in every case, so a case never inherits a flag from the one
        // before it.
        studio->setIsExporting(c.exporting);
        studio->setIsRecording(c.recording);
        studio->setIsProcessingAI(c.engine);
        for (A which : allStudioActions) {
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), which) != c.enabled.end();
            EXPECT_EQ(actions.action(which)->isEnabled(), expected) << static_cast<int>(which);
            // An action is enabled exactly when its tooltip is empty; a disabled action must give
            // a reason. The int cast makes a failure name the action by its number.
            EXPECT_EQ(actions.action(which)->toolTip().isEmpty(), expected) << static_cast<int>(which);
        }
        // The controls that stand for an action follow it.
        EXPECT_EQ(view->toolbar()->recordButton()->isEnabled(),
                  actions.action(A::toggleRecording)->isEnabled());
        // Menu positions 0, 2 and 5 are exportMP4, exportAs and exportSOPGuide, the order checked
        // in ExportMenuTitlesFollowTheAspectPreset; position 3 is a separator.
        const QList<QAction*> items = view->toolbar()->exportMenu()->actions();
        EXPECT_EQ(items[0]->isEnabled(), actions.action(A::exportMP4)->isEnabled());
        EXPECT_EQ(items[2]->isEnabled(), actions.action(A::exportAs)->isEnabled());
        EXPECT_EQ(items[5]->isEnabled(), actions.action(A::exportSOPGuide)->isEnabled());
    }
}

TEST_F(WorkspaceBehaviour, DroppedMoviesImportOnlyTheFirstAndOnlyMovies) {
    const struct {
        QList<QUrl> urls;
        QString imported;  // the file whose import the drop started; empty for none
    } cases[] = {
        {{QUrl::fromLocalFile("/tmp/shots/CLIP.MOV")}, QStringLiteral("CLIP.MOV")},
        {{QUrl::fromLocalFile("/tmp/shots/poster.png")}, QString()},
        {{QUrl::fromLocalFile("/tmp/shots/take.m4v")}, QStringLiteral("take.m4v")},
        {{QUrl::fromLocalFile("/tmp/notes.txt"), QUrl::fromLocalFile("/tmp/second.mp4")}, QString()},
        {{QUrl::fromLocalFile("/tmp/first.mp4"), QUrl::fromLocalFile("/tmp/second.mov")},
         QStringLiteral("first.mp4")},
        {{QUrl(QStringLiteral("https://example.com/clip.mov"))}, QString()},
    };
    // The events go straight to the view through sendEvent, so no real drag session or shown
    // window is needed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urls.first().toString().toStdString());
        auto fresh = test::makeStudio();
        StudioWorkspaceView target(*fresh);
        target.resize(1440, 900);
        QSignalSpy failed(fresh.get(), &StudioViewModel::importFailed);
        QMimeData data;
        data.setUrls(c.urls);
        // Entering is accepted for every case, even the png and the web URL, so the choice of what
        // to import happens at the drop.
        QDragEnterEvent enter(QPoint(700, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(700, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &drop);
        // Runs posted work from the drop before the status is read.
        QCoreApplication::processEvents();
        // Refused drops must not start loading. The cases show the rule: only the first URL counts
        // (notes.txt followed by second.mp4 imports nothing), the extension matches in any case
        // (CLIP.MOV), and a remote URL is never imported.
        if (c.imported.isEmpty()) {
            EXPECT_NE(fresh->statusLabel(), QStringLiteral("Loading video…"));
            continue;
        }
        // None of these files exists: the import that started is refused, naming its file.
        EXPECT_TRUE(failed.count() > 0 || failed.wait(10000));
        EXPECT_TRUE(fresh->statusLabel().startsWith(c.imported + QStringLiteral(" is not a movie")))
            << fresh->statusLabel().toStdString();
        // The refused import leaves the demo project's title in place.
        EXPECT_EQ(fresh->projectTitle(), QStringLiteral("Launch.pelliwick"));
    }
}

TEST_F(WorkspaceBehaviour, ADragWithoutFilesIsRefused) {
    QMimeData data;
    data.setText(QStringLiteral("just text"));
    QDragEnterEvent enter(QPoint(700, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The event is marked refused before sending, so the check passes only if the view leaves it
    // that way.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// In split mode a press at the left edge stores 0.12 rather than 0, and x = w - 1 stores 0.88. The
// middle is stored unclamped, as the integer w / 2 divided by w. In the other modes a press stores
// nothing.
TEST_F(WorkspaceBehaviour, SplitDragStoresTheClampedPositionOnlyInSplitMode) {
    PreviewView* preview = view->stage()->preview();
    const int w = preview->width(), y = preview->height() / 2;
    // zoomSegmentsChanged must stay silent: moving the split line is not a timeline edit.
    QSignalSpy rebuilt(studio.get(), &StudioViewModel::zoomSegmentsChanged);

    studio->setCompareMode(PreviewCompareMode::split);
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(0, y));
    EXPECT_DOUBLE_EQ(studio->zoomSettings().splitPosition, 0.12);
    QTest::mouseMove(preview, QPoint(w / 2, y));
    EXPECT_NEAR(studio->zoomSettings().splitPosition, (w / 2) / static_cast<double>(w), 1e-9);
    QTest::mouseMove(preview, QPoint(w - 1, y));
    EXPECT_DOUBLE_EQ(studio->zoomSettings().splitPosition, 0.88);
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, QPoint(w - 1, y));
    EXPECT_EQ(rebuilt.count(), 0);  // the timeline is not rebuilt

    for (PreviewCompareMode mode : {PreviewCompareMode::quilled, PreviewCompareMode::original}) {
        studio->setCompareMode(mode);
        QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(0, y));
        QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, QPoint(0, y));
        // Still 0.88 from the split drag, although each press was at x = 0.
        EXPECT_DOUBLE_EQ(studio->zoomSettings().splitPosition, 0.88);
    }
}

TEST_F(WorkspaceBehaviour, StatusTextAppearsOnlyWhenThereIsOne) {
    TopToolbar* bar = view->toolbar();
    // With no status text the status takes no room at all.
    EXPECT_TRUE(bar->statusRect().isEmpty());
    studio->setStatusLabel(QStringLiteral("Loaded 12.4s"));
    const QRectF status = bar->statusRect();
    ASSERT_FALSE(status.isEmpty());
    // Right-aligned 4 before the presets control's 10 of spacing.
    EXPECT_NEAR(status.right(), bar->presetsButton()->x() - 10 - 4, 0.5);
    // The status also starts right of the compare picker, so it sits between the picker and the
    // presets control.
    EXPECT_GT(status.left(), bar->compareSegment(PreviewCompareMode::original)->geometry().right());
    studio->setStatusLabel(QString());
    EXPECT_TRUE(bar->statusRect().isEmpty());

    // A long status (a failed save's reason) is elided before the title, never drawn over it.
    studio->setStatusLabel(QStringLiteral("Save failed: No space left on device: ") +
                           QString(300, QLatin1Char('x')));
    ASSERT_FALSE(bar->titleRect().isEmpty());
    ASSERT_FALSE(bar->statusRect().isEmpty());
    EXPECT_GT(bar->statusRect().left(), bar->titleRect().right());
}

TEST_F(WorkspaceBehaviour, ExportMenuTitlesFollowTheAspectPreset) {
    QMenu* menu = view->toolbar()->exportMenu();
    ASSERT_NE(menu, nullptr);
    const struct {
        AspectPreset preset;
        const char* mp4;
        const char* uhd;
    } cases[] = {
        {AspectPreset::mac16x10, "Export MP4 (16:10 · 60fps)", "Export 4K UHD MP4 (16:10)"},
        {AspectPreset::vertical9x16, "Export MP4 (9:16 · 60fps)", "Export 4K UHD MP4 (9:16)"},
        {AspectPreset::square1x1, "Export MP4 (1:1 · 60fps)", "Export 4K UHD MP4 (1:1)"},
    };
    for (const auto& c : cases) {
        studio->setAspectPreset(c.preset);
        const QList<QAction*> actions = menu->actions();
        // Six entries whatever the preset, with a separator at index 3, so the indexes used
        // elsewhere stay valid.
        ASSERT_EQ(actions.size(), 6);
        EXPECT_EQ(actions[0]->text(), QString::fromUtf8(c.mp4));
        EXPECT_EQ(actions[1]->text(), QString::fromUtf8(c.uhd));
        EXPECT_EQ(actions[2]->text(), QStringLiteral("Export As…"));
        EXPECT_TRUE(actions[3]->isSeparator());
        EXPECT_EQ(actions[4]->text(), QStringLiteral("Export All 9 Languages (Batch)"));
        EXPECT_EQ(actions[5]->text(), QStringLiteral("Export Visual SOP Guide (HTML + MD)"));
    }
}

TEST_F(WorkspaceBehaviour, PresetsMenuAppliesPresets) {
    QMenu* menu = view->toolbar()->presetsMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Import Video…", "-", "Default Studio", "Tight Zoom", "Minimal Dark",
                                   "Clean Light", "-", "Contact Support…"}));
    // Index 3 because index 0 is Import Video, index 1 a separator and index 2 Default Studio.
    menu->actions()[3]->trigger();  // "Tight Zoom"
    EXPECT_EQ(studio->zoomSettings().backdrop, BackdropStyle::sonomaViolet);
    EXPECT_DOUBLE_EQ(studio->zoomSettings().maxZoom, 2.15);
}

TEST_F(WorkspaceBehaviour, ExportLabelReadsExportingWhileAnExportRunsAndStaysUsable) {
    StudioButton* button = view->toolbar()->exportButton();
    EXPECT_EQ(button->face().text, QStringLiteral("Export"));
    studio->setIsExporting(true);
    EXPECT_EQ(button->face().text, QStringLiteral("Exporting 0%"));
    studio->setExportProgress(0.427);
    // 42.7 % is shown as 42: the percentage is cut down, not rounded.
    EXPECT_EQ(button->face().text, QStringLiteral("Exporting 42%"));  // the time left follows later
    // Unlike record, the export button stays enabled while its own export runs.
    EXPECT_TRUE(button->isEnabled());
    // Progress and cancel appear while the export runs.
    EXPECT_TRUE(button->face().progress.has_value());
    EXPECT_TRUE(view->toolbar()->cancelExportButton()->isVisibleTo(view->toolbar()));
    EXPECT_TRUE(view->toolbar()->cancelExportButton()->isEnabled());
    studio->setIsExporting(false);
    EXPECT_EQ(button->face().text, QStringLiteral("Export"));
    EXPECT_FALSE(view->toolbar()->cancelExportButton()->isVisibleTo(view->toolbar()));
}

TEST(ExportProgressText, PercentAndTimeLeft) {
    const struct {
        double progress;
        std::optional<double> left;
        const char* text;
    } cases[] = {
        {0.0, std::nullopt, "Exporting 0%"},
        {0.999, std::nullopt, "Exporting 99%"},
        {1.0, std::nullopt, "Exporting 100%"},
        {0.5, 12.2, "Exporting 50% · 0:13 left"},
        {0.1, 125.0, "Exporting 10% · 2:05 left"},
        {0.3, 0.0, "Exporting 30% · 0:00 left"},
        {0.3, std::numeric_limits<double>::infinity(), "Exporting 30%"},
        {-0.2, std::nullopt, "Exporting 0%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exportProgressText(c.progress, c.left), QString::fromUtf8(c.text)) << c.progress;
    }
}

// In a compare mode the export writes that picture, and its button and menu say so.
TEST_F(WorkspaceBehaviour, ExportTitlesNameTheCompareModesPicture) {
    // Each compare mode gives the expected button text, the first two export menu titles and
    // exportCommandTitle's result; quilled keeps the plain titles.
    const struct {
        PreviewCompareMode mode;
        const char* button;
        const char* mp4;
        const char* uhd;
        const char* command;
    } cases[] = {
        {PreviewCompareMode::split, "Export A/B Split MP4…", "Export A/B Split MP4 (16:10 · 60fps)",
         "Export A/B Split 4K UHD MP4 (16:10)", "Export A/B Split MP4…"},
        {PreviewCompareMode::original, "Export Original MP4…", "Export Original MP4 (16:10 · 60fps)",
         "Export Original 4K UHD MP4 (16:10)", "Export Original MP4…"},
        {PreviewCompareMode::quilled, "Export", "Export MP4 (16:10 · 60fps)", "Export 4K UHD MP4 (16:10)",
         "Export MP4…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QTest::mouseClick(view->toolbar()->compareSegment(c.mode), Qt::LeftButton);
        EXPECT_EQ(view->toolbar()->exportButton()->face().text, QString::fromUtf8(c.button));
        const QList<QAction*> items = view->toolbar()->exportMenu()->actions();
        EXPECT_EQ(items[0]->text(), QString::fromUtf8(c.mp4));
        EXPECT_EQ(items[1]->text(), QString::fromUtf8(c.uhd));
        EXPECT_EQ(exportCommandTitle(c.mode, false), QString::fromUtf8(c.command));
        // The longer title still fits the bar: the buttons do not overlap.
        EXPECT_LE(view->toolbar()->recordButton()->geometry().right(),
                  view->toolbar()->exportButton()->geometry().left());
    }
}

TEST(WorkspaceSnapshot, SnapshotModeSubstitutions) {
    auto studio = test::makeStudio();
    StudioWorkspaceView snapshot(*studio, true);
    snapshot.resize(1440, 900);
    EXPECT_EQ(snapshot.toolbar()->presetsMenu(), nullptr);
    EXPECT_EQ(snapshot.toolbar()->exportMenu(), nullptr);
    // The picker moves right of the three window dots (4 + 3 x 11 + 2 x 7, then 10) by 12.
    EXPECT_EQ(snapshot.toolbar()->compareSegment(PreviewCompareMode::quilled)->x(), 16 + 51 + 10 + 12 + 3);
    studio->setIsExporting(true);
    // In snapshot mode the label stays "Export" even while an export runs.
    EXPECT_EQ(snapshot.toolbar()->exportButton()->face().text, QStringLiteral("Export"));
    EXPECT_FALSE(snapshot.acceptDrops());
    // The rendered preview image stands in for the live view.
    EXPECT_FALSE(snapshot.stage()->preview()->isVisibleTo(snapshot.stage()));
}

}  // namespace
}  // namespace lumaquill
