/*
 * Drives a recording from the menu to the take. begin() settles unsaved changes, listTargets()
 * asks the recorder for its targets on a background task, and choose() shows the picker. When the
 * picker is accepted, the flow either starts the countdown overlay or calls startRecording
 * directly. While recording, the flow grabs the stop and pause global shortcuts and hides the
 * window, then releases and restores both when recording ends. answered_ tells startRecording
 * whether the target listing was started (startAnswered) or begin() went no further
 * (toggleRecording).
 */
#include "ui/RecordingFlow.h"

#include <xcb/xcb.h>

#include <QAction>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <exception>
#include <memory>

#include "studio/MainThread.h"
#include "studio/StudioRecordingSession.h"
#include "studio/StudioViewModel.h"
#include "ui/GlobalShortcut.h"
#include "ui/RecordCountdown.h"
#include "ui/RecordTargetPicker.h"

namespace lumaquill {

namespace {

// A window's place on the X11 screen, asked through Qt's own connection; none elsewhere.
std::optional<QRect> x11WindowArea(std::uint32_t window) {
    // Only an X11 application exposes this native interface; elsewhere the function returns none.
    auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!native || !native->connection()) return std::nullopt;
    xcb_connection_t* connection = native->connection();
    // The root window of the connection's first screen is the reference for the translated origin.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // xcb replies are allocated with malloc, so they are owned by unique_ptr with std::free.
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0),
                                        nullptr),
        &std::free);
    if (!geometry || !origin) return std::nullopt;
    // The origin is the window's corner translated into root coordinates, and the size comes from
    // its geometry.
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

}  // namespace

RecordingFlow::RecordingFlow(StudioViewModel& studio, QWidget& window, RecordingPreferences preferences)
    : QObject(&window), studio_(studio), window_(window), preferences_(std::move(preferences)) {
    // The overlay has no parent so it is a window of its own; the destructor deletes it.
    overlay_ = new RecordCountdown();
    connect(overlay_, &RecordCountdown::finished, this, &RecordingFlow::startRecording);
    stop_ = new GlobalShortcut(preferences_.stopShortcut(), this);
    connect(stop_, &GlobalShortcut::activated, this, [this] {
        // The stop key only stops a recording; it is ignored when nothing is recording.
        if (studio_.isRecording()) studio_.toggleRecording();
    });
    pauseKey_ = new GlobalShortcut(preferences_.pauseShortcut(), this);
    connect(pauseKey_, &GlobalShortcut::activated, this, &RecordingFlow::togglePause);

    pause_ = new QAction(QStringLiteral("Pause Recording"), this);
    connect(pause_, &QAction::triggered, this, &RecordingFlow::togglePause);
    countdown_ = new QAction(QStringLiteral("Countdown Before Recording"), this);
    countdown_->setCheckable(true);
    countdown_->setChecked(preferences_.countdown());
    // Every toggle is written straight to the preferences.
    connect(countdown_, &QAction::toggled, this, [this](bool on) { preferences_.setCountdown(on); });

    connect(&studio_, &StudioViewModel::isRecordingChanged, this, &RecordingFlow::recordingChanged);
    connect(&studio_.recordingSession(), &StudioRecordingSession::pausedChanged, this,
            &RecordingFlow::refreshPauseAction);
    // Sets the action's initial text and enabled state before any recording signal arrives.
    refreshPauseAction();
}

RecordingFlow::~RecordingFlow() { delete overlay_; }

void RecordingFlow::begin() {
    // Ignored while a listing, an open picker, a running countdown or a recording is in progress,
    // so one begin() leads to at most one take.
    if (listing_ || picker_ || overlay_->remaining() > 0 || studio_.isRecording()) return;
    const std::shared_ptr<ScreenRecorderInterface> recorder = studio_.recorder();
    // Without a recorder there is no picker or countdown, and recording is toggled at once.
    if (!recorder) {
        studio_.toggleRecording();
        return;
    }
    // A take replaces the project's data: unsaved changes are settled before choosing a target,
    // not after the countdown.
    answered_ = false;
    if (studio_.hasUnsavedChanges()) {
        // The guarded pointer turns the callback into a no-op if the flow is gone before the
        // changes settle.
        studio_.whenChangesSettled([flow = QPointer<RecordingFlow>(this)] {
            if (!flow) return;
            flow->listTargets();
        });
        return;
    }
    listTargets();
}

void RecordingFlow::listTargets() {
    const std::shared_ptr<ScreenRecorderInterface> recorder = studio_.recorder();
    if (!recorder) return;
    answered_ = true;
    listing_ = true;
    runInBackground(
        this,
        [recorder]() -> std::vector<CaptureTargetInfo> {
            try {
                return recorder->listTargets();
            } catch (const std::exception&) {
                // The exception ends as an empty list, which choose() treats as "start without a
                // picker".
                return {};  // the recorder chooses, and its start says what is wrong
            }
        },
        [](RecordingFlow& flow, std::future<std::vector<CaptureTargetInfo>> listed) {
            // listing_ is cleared before choose, so once the picker closes, begin() is accepted
            // again.
            flow.listing_ = false;
            flow.choose(listed.get());
        });
}

void RecordingFlow::startRecording() {
    if (studio_.isRecording()) return;
    if (answered_)
        studio_.recordingSession().startAnswered();
    else
        studio_.toggleRecording();
}

void RecordingFlow::choose(std::vector<CaptureTargetInfo> targets) {
    // With no targets, recording starts without asking.
    if (targets.empty()) {
        startRecording();
        return;
    }
    studio_.setAvailableTargets(targets);
    picker_ = new RecordTargetPicker(targets, preferences_.lastTarget(), &window_);
    // The picker deletes itself when it closes.
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    // The picker pointer is captured when the connection is made; the lambda runs on accepted,
    // before the close deletes the dialog.
    connect(picker_, &QDialog::accepted, this, [this, picker = picker_.data()] {
        const std::optional<CaptureTargetInfo> target = picker->chosen();
        // With no selection, accepting starts nothing.
        if (!target) return;
        const QString id = QString::fromStdString(target->id);
        preferences_.setLastTarget(id);
        studio_.setSelectedTargetID(id);
        if (countdown_->isChecked())
            overlay_->start(areaOf(*target));
        else
            startRecording();
    });
    // open() returns at once; the answer arrives only through the accepted connection.
    picker_->open();
    emit pickerShown(picker_);
}

QRect RecordingFlow::areaOf(const CaptureTargetInfo& target) {
    if (target.windowID) {
        // An X11 window covers its own area. An empty or unreadable area falls through to the
        // screens.
        if (std::optional<QRect> area = x11WindowArea(*target.windowID); area && !area->isEmpty())
            return *area;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (target.isDisplay) {
        for (QScreen* screen : screens) {
            // Here a display matches only by its physical pixel size.
            if (screen->geometry().size() * screen->devicePixelRatio() == QSize(target.width, target.height))
                return screen->geometry();
        }
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1280 x 720 area at the origin is used.
    return primary ? primary->geometry() : QRect(0, 0, 1280, 720);
}

void RecordingFlow::togglePause() {
    StudioRecordingSession& session = studio_.recordingSession();
    if (session.isPaused())
        session.resume();
    else
        session.pause();
}

void RecordingFlow::recordingChanged() {
    if (studio_.isRecording()) {
        // The global shortcuts are held only while recording.
        stop_->grab();
        pauseKey_->grab();
        // hidden_ records that the flow hid the window itself, so a window already hidden by the
        // user is not shown again afterwards.
        if (window_.isVisible()) {
            window_.hide();
            hidden_ = true;
        }
    } else {
        stop_->release();
        pauseKey_->release();
        if (hidden_) {
            window_.show();
            window_.raise();
            window_.activateWindow();
            hidden_ = false;
        }
    }
    refreshPauseAction();
}

void RecordingFlow::refreshPauseAction() {
    const bool paused = studio_.recordingSession().isPaused();
    pause_->setText(paused ? QStringLiteral("Resume Recording") : QStringLiteral("Pause Recording"));
    // Pausing is offered only during a recording.
    pause_->setEnabled(studio_.isRecording());
}

}  // namespace lumaquill
