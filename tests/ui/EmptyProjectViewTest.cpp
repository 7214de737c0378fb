#include <QAction>
#include <QFileDialog>
#include <QMainWindow>

#include "ui/CinemaStage.h"
#include "ui/EmptyProjectView.h"
#include "ui/PreviewView.h"
#include "ui/StudioActions.h"
#include "ui/StudioButton.h"
#include "ui/StudioWorkspaceView.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

class EmptyProject : public ::testing::Test {
protected:
    void SetUp() override {
        studio = test::makeStudio();
        window.resize(1440, 900);
        view = new StudioWorkspaceView(*studio);
        window.setCentralWidget(view);
        window.show();
        studio->newProject();
    }

    bool emptyStateShown() const { return view->stage()->emptyState()->isVisibleTo(view->stage()); }

    // The window below needs the application before it is made.
    const bool applicationReady = (test::ensureApplication(), true);
    std::unique_ptr<StudioViewModel> studio;
    QMainWindow window;
    StudioWorkspaceView* view = nullptr;
};

TEST_F(EmptyProject, ThePreviewOffersToRecordOrImport) {
    ASSERT_TRUE(emptyStateShown());
    EmptyProjectView* empty = view->stage()->emptyState();
    EXPECT_EQ(empty->geometry(), view->stage()->preview()->geometry());  // in the preview's frame
    EXPECT_EQ(empty->recordButton()->face().text, QStringLiteral("Record"));
    EXPECT_EQ(empty->importButton()->face().text, QStringLiteral("Import Video…"));
    // Both buttons lie inside the frame, side by side.
    EXPECT_TRUE(empty->rect().contains(empty->recordButton()->geometry()));
    EXPECT_TRUE(empty->rect().contains(empty->importButton()->geometry()));
    EXPECT_LT(empty->recordButton()->geometry().right(), empty->importButton()->geometry().left());

    // Record is the studio's record action: it goes where the action goes.
    QAction* record = StudioActions::of(*studio).action(StudioAction::toggleRecording);
    EXPECT_TRUE(empty->recordButton()->isEnabled());
    studio->setIsExporting(true);
    EXPECT_FALSE(empty->recordButton()->isEnabled());
    EXPECT_EQ(empty->recordButton()->toolTip(), record->toolTip());
    studio->setIsExporting(false);

    // Import opens the import panel over the window.
    QTest::mouseClick(empty->importButton(), Qt::LeftButton);
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        return (panel = window.findChild<QFileDialog*>(QStringLiteral("importVideoPanel"))) != nullptr;
    }));
    panel->reject();

    // The demo replaces the empty state.
    studio->openDemoProject();
    EXPECT_FALSE(emptyStateShown());
    studio->newProject();
    EXPECT_TRUE(emptyStateShown());
}

TEST_F(EmptyProject, ExportsAndEngineActionsWaitForATakeAndSayWhy) {
    using A = StudioAction;
    const QString reason = QStringLiteral("Import or record a video first");
    const struct {
        A action;
        bool enabled;
    } cases[] = {
        {A::toggleRecording, true},         {A::exportMP4, false},           {A::export4KMP4, false},
        {A::exportAllNineLanguages, false}, {A::exportSOPGuide, false},      {A::runLocalAudioClean, false},
        {A::generateActiveDub, false},      {A::generateAllNineDubs, false},
    };
    StudioActions& actions = StudioActions::of(*studio);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        EXPECT_EQ(actions.action(c.action)->isEnabled(), c.enabled);
        const StudioActions::Availability availability = StudioActions::availability(c.action, *studio);
        EXPECT_EQ(availability.enabled, c.enabled);
        // (Without a compositor the video exports give that reason first.)
        if (!c.enabled && studio->compositor()) EXPECT_EQ(availability.reason, reason);
    }
    // A project with a picture (the demo) can be exported again.
    studio->openDemoProject();
    EXPECT_TRUE(StudioActions::availability(A::exportSOPGuide, *studio).enabled);
    EXPECT_TRUE(actions.action(A::runLocalAudioClean)->isEnabled());
}

}  // namespace
}  // namespace lumaquill
