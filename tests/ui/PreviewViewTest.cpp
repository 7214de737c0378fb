#include <QSignalSpy>
#include <algorithm>

#include "engine/render/SpringCompositor.h"
#include "ui/BackgroundInspector.h"
#include "ui/CinemaStage.h"
#include "ui/IndigoToggleRow.h"
#include "ui/InspectorCard.h"
#include "ui/PreviewRenderer.h"
#include "ui/PreviewView.h"
#include "ui/StudioTheme.h"
#include "ui/StudioWorkspaceView.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

// The time of the demo's deepest zoom.
double deepestZoomTime(const StudioViewModel& studio) {
    const auto& baked = studio.bakedTimeline();
    const auto deepest = std::max_element(baked.begin(), baked.end(),
                                          [](const auto& a, const auto& b) { return a.zoom < b.zoom; });
    return deepest == baked.end() ? 0.0 : deepest->time;
}

PreviewInputs inputsOf(const StudioViewModel& studio) {
    PreviewInputs inputs;
    inputs.compositor = studio.compositor();
    inputs.sourceTexture = studio.sourceTexture();
    inputs.camera = studio.currentCameraState();
    inputs.settings = studio.zoomSettings();
    inputs.splitCompare = shaderValue(studio.compareMode());
    return inputs;
}

class PreviewInWorkspace : public ::testing::Test {
protected:
    void SetUp() override {
        studio = test::makeStudio();
        if (!studio->compositor()) GTEST_SKIP() << "no compositor on this machine";
        view = std::make_unique<StudioWorkspaceView>(*studio);
        view->resize(1440, 900);
        view->show();
        preview = view->stage()->preview();
        presented = std::make_unique<QSignalSpy>(preview, &PreviewView::framePresented);
        ASSERT_TRUE(test::waitUntil([&] { return presented->count() >= 1; }));
        settle();
    }

    // Waits until no frame is drawing or waiting: the count stays put for a while.
    void settle() {
        std::uint64_t last = preview->renderCount();
        for (int quiet = 0; quiet < 10;) {
            QTest::qWait(20);
            const std::uint64_t now = preview->renderCount();
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
        presented->clear();
    }

    std::unique_ptr<StudioViewModel> studio;
    std::unique_ptr<StudioWorkspaceView> view;
    PreviewView* preview = nullptr;
    std::unique_ptr<QSignalSpy> presented;
};

TEST_F(PreviewInWorkspace, OneFramePerPlayheadChangeAndNoneWhileIdle) {
    const std::uint64_t start = preview->renderCount();
    const double times[] = {2.0, 4.6, 9.25, 14.4};
    for (double t : times) {
        const int before = presented->count();
        studio->scrub(t);
        ASSERT_TRUE(test::waitUntil([&] { return presented->count() > before; }));
    }
    EXPECT_EQ(preview->renderCount(), start + std::size(times));

    // Idle: nothing is drawn.
    QTest::qWait(400);
    EXPECT_EQ(preview->renderCount(), start + std::size(times));
    EXPECT_EQ(presented->count(), static_cast<int>(std::size(times)));
}

TEST_F(PreviewInWorkspace, ABatchOfChangesDrawsOneFrame) {
    const std::uint64_t start = preview->renderCount();
    // A preset writes the settings three times and rebuilds the timeline: one frame.
    studio->applyPreset(QStringLiteral("Tight Zoom"));
    studio->scrub(3.0);
    settle();
    EXPECT_EQ(preview->renderCount(), start + 1);

    // Changes that do not alter the frame draw nothing.
    studio->setStatusLabel(QStringLiteral("Loaded 3.0s"));
    studio->setInspectorTab(InspectorTab::dubs);
    settle();
    EXPECT_EQ(preview->renderCount(), start + 1);
}

// An edit made while the preview is paused shows in the very next frame drawn after it: inside a
// zoom of the demo, "Auto-Zoom Clicks" off draws the camera at rest, on again draws the zoom.
TEST_F(PreviewInWorkspace, APausedPreviewShowsAnEditInTheNextFrame) {
    studio->scrub(deepestZoomTime(*studio));
    settle();
    ASSERT_GT(studio->currentCameraState().zoom, 1.2f);
    const QImage zoomed = preview->displayedImage();
    auto* page = static_cast<BackgroundInspector*>(view->inspector()->page(InspectorTab::background));
    ASSERT_NE(page, nullptr);

    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        const std::uint64_t before = preview->renderCount();
        QTest::mouseClick(page->autoZoomRow(), Qt::LeftButton);
        ASSERT_EQ(studio->zoomSettings().enabled, on);
        settle();
        EXPECT_EQ(preview->renderCount(), before + 1);  // one frame, and it is the right one
        EXPECT_EQ(studio->currentCameraState().zoom > 1.2f, on);
        const QImage shown = preview->displayedImage();
        if (on) {
            EXPECT_EQ(shown, zoomed);
        } else {
            EXPECT_NE(shown, zoomed);
            // The camera at rest, as the compositor draws it directly.
            const std::optional<QImage> rest =
                studio->compositor()->renderImage(*studio->sourceTexture(), shown.width(), shown.height(),
                                                  studio->currentCameraState(), studio->zoomSettings(), 0);
            ASSERT_TRUE(rest);
            EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32),
                      rest->convertToFormat(QImage::Format_RGB32));
        }
    }
}

TEST_F(PreviewInWorkspace, FramesAreDrawnAtTheWidgetsPixelSize) {
    const QImage& frame = preview->displayedImage();
    const double ratio = preview->devicePixelRatioF();
    EXPECT_EQ(frame.width(), std::lround(preview->width() * ratio));
    EXPECT_EQ(frame.height(), std::lround(preview->height() * ratio));

    view->resize(1180, 740);
    ASSERT_TRUE(test::waitUntil(
        [&] { return preview->displayedImage().width() == std::lround(preview->width() * ratio); }));
    EXPECT_EQ(preview->displayedImage().height(), std::lround(preview->height() * ratio));

    // The demo frame, not the clear colour, fills the middle of the preview.
    const QColor middle = preview->displayedImage().pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_NE(middle.rgb(), StudioTheme::previewClear().rgb());
}

TEST(PreviewRenderer, KeepsOnlyTheNewestWaitingRequest) {
    auto studio = test::makeStudio();
    if (!studio->compositor()) GTEST_SKIP() << "no compositor on this machine";
    PreviewRenderer renderer;
    std::vector<std::uint64_t> delivered;
    QObject::connect(&renderer, &PreviewRenderer::frameReady, [&](const QImage& image, std::uint64_t serial) {
        EXPECT_EQ(image.size(), QSize(1440, 900));
        delivered.push_back(serial);
    });
    // Twenty playhead positions asked for faster than frames can be drawn.
    for (std::uint64_t serial = 1; serial <= 20; ++serial) {
        PreviewRenderer::Request request;
        request.compositor = studio->compositor();
        request.source = studio->sourceTexture();
        request.camera = studio->bakedTimeline()[serial * 40];
        request.settings = studio->zoomSettings();
        request.pixelSize = QSize(1440, 900);
        request.serial = serial;
        renderer.request(request);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !delivered.empty() && delivered.back() == 20; }));
    QTest::qWait(100);
    EXPECT_EQ(delivered.back(), 20u);
    EXPECT_LT(renderer.renderCount(), 20u);
    EXPECT_EQ(renderer.renderCount(), delivered.size());
}

TEST(PreviewView, StaticFallbackShowsA1440x900StillPerUpdate) {
    auto studio = test::makeStudio();
    if (!studio->compositor()) GTEST_SKIP() << "no compositor on this machine";
    PreviewView view(true);
    view.resize(720, 450);
    view.setInputs(inputsOf(*studio));
    ASSERT_TRUE(test::waitUntil([&] { return !view.displayedImage().isNull(); }));
    EXPECT_EQ(view.displayedImage().size(), QSize(1440, 900));
    EXPECT_EQ(view.displayedImage().devicePixelRatio(), 2.0);
    EXPECT_EQ(view.renderCount(), 1u);
    view.setInputs(inputsOf(*studio));
    ASSERT_TRUE(test::waitUntil([&] { return view.renderCount() == 2; }));
}

TEST(PreviewView, DrawsNothingWithoutACompositorPictureOrCamera) {
    auto studio = test::makeStudio();
    for (int missing = 0; missing < 3; ++missing) {
        for (bool still : {false, true}) {
            PreviewView view(still);
            view.resize(400, 250);
            view.show();
            PreviewInputs inputs = inputsOf(*studio);
            if (missing == 0) inputs.compositor.reset();
            if (missing == 1) inputs.sourceTexture.reset();
            if (missing == 2 && !still)
                inputs.camera.reset();  // a still without a camera uses the resting one
            if (missing == 2 && still) continue;
            view.setInputs(inputs);
            QTest::qWait(150);
            EXPECT_EQ(view.renderCount(), 0u) << missing << still;
            EXPECT_TRUE(view.displayedImage().isNull());
        }
    }
}

}  // namespace
}  // namespace lumaquill

namespace lumaquill {
namespace {

// The caption band over the stage: the project's caption of the active language at the playhead,
// nothing where there is none (the demo's own line is not shown). The playhead stays put, so the
// frame under the band stays the same.
TEST(StageCaption, ShowsTheProjectsCaptionAtThePlayheadOnly) {
    auto studio = test::makeStudio();
    CinemaStage stage(*studio, true);
    stage.resize(800, 500);
    stage.show();
    const auto band = [&] {
        QApplication::processEvents();
        const QRect frame = stage.previewRect().toAlignedRect();
        return stage.grab(QRect(frame.center().x() - 60, frame.bottom() - 34, 120, 16)).toImage();
    };
    studio->setCurrentTime(5.0);
    const QImage none = band();  // the demo has no captions
    studio->setCaptions({{"en", {{4.5, 5.5, "Hello there"}}}, {"ja", {{4.5, 5.5, "こんにちは"}}}});
    const QImage english = band();
    EXPECT_NE(english, none);
    studio->setCaptions({{"en", {{5.5, 6.5, "Hello there"}}}, {"ja", {{4.5, 5.5, "こんにちは"}}}});
    EXPECT_EQ(band(), none);  // not yet at the playhead
    studio->edit(edits::SetActiveLanguage{QStringLiteral("ja")});
    const QImage japanese = band();
    EXPECT_NE(japanese, none);
    EXPECT_NE(japanese, english);
    studio->edit(edits::SetActiveLanguage{QStringLiteral("de")});
    EXPECT_EQ(band(), none);
    studio->edit(edits::SetActiveLanguage{QStringLiteral("ja")});
    studio->edit(edits::SetShowCaptions{false});
    EXPECT_EQ(band(), none);
    studio->edit(edits::SetShowCaptions{true});
    EXPECT_EQ(band(), japanese);
}

}  // namespace
}  // namespace lumaquill
